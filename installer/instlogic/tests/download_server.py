#!/usr/bin/env python3
"""Local HTTP(S) server for the download tests. Prints "PORT <n>" once it listens on 127.0.0.1.

Paths (n is a byte count; bodies are the bytes i % 251 for i from 0):
  /data/<n>        the body, honouring "Range: bytes=k-" with 206
  /drop/<n>        announces n bytes, sends half and closes; a ranged request is served whole
  /short/<n>       announces n bytes, sends n - 10 and closes, and ignores ranges
  /stall/<n>       announces n bytes, sends 10 and then sends nothing more
  /slow/<n>        the body in 64-byte pieces, 20 ms apart
  /late/<n>        answers only after 20 s
  /redirect/<p>    302 to /<p>
  /scheme/<url>    302 to the given absolute address
  /throttle/<n>/<r> the body at about r bytes a second, in pieces of r / 10 bytes
  /files/<path>    the file below the folder named by DOWNLOAD_SERVER_ROOT, honouring ranges; when
                   "<path>.wait" lies beside it (four lines: a folder, a file-name prefix, a
                   text, a count), the body stops before its last 200 bytes, sending one byte a
                   second, until files of that prefix below that folder hold the text that
                   many times (60 s at most); when "<path>.rate" lies beside it (a number r),
                   the body comes at about r bytes a second, in pieces of r / 10 bytes
  anything else    404
"""
import http.server
import os
import shutil
import socketserver
import ssl
import sys
import time


def body(n, start=0):
    return bytes((i % 251) for i in range(start, n))


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def head(self, status, length, extra=()):
        self.send_response(status)
        self.send_header("Content-Length", str(length))
        for k, v in extra:
            self.send_header(k, v)
        self.end_headers()

    def range_start(self):
        r = self.headers.get("Range", "")
        if r.startswith("bytes=") and r.endswith("-"):
            return int(r[6:-1])
        return 0

    def do_GET(self):
        parts = self.path.split("?")[0].split("/", 2)
        kind = parts[1] if len(parts) > 1 else ""
        arg = parts[2] if len(parts) > 2 else ""
        try:
            if kind == "data":
                n = int(arg)
                start = self.range_start()
                if start:
                    self.head(206, n - start, [("Content-Range", "bytes %d-%d/%d" % (start, n - 1, n))])
                else:
                    self.head(200, n)
                self.wfile.write(body(n, start))
            elif kind == "drop":
                n = int(arg)
                start = self.range_start()
                if start:
                    self.head(206, n - start, [("Content-Range", "bytes %d-%d/%d" % (start, n - 1, n))])
                    self.wfile.write(body(n, start))
                else:
                    self.head(200, n)
                    self.wfile.write(body(n // 2))
                    self.wfile.flush()
                    self.close_connection = True
            elif kind == "short":
                n = int(arg)
                self.head(200, n)
                self.wfile.write(body(n - 10))
                self.close_connection = True
            elif kind == "stall":
                n = int(arg)
                self.head(200, n)
                self.wfile.write(body(10))
                self.wfile.flush()
                time.sleep(20)
                self.close_connection = True
            elif kind == "late":
                time.sleep(20)
                self.head(200, int(arg))
                self.wfile.write(body(int(arg)))
            elif kind == "slow":
                n = int(arg)
                self.head(200, n)
                data = body(n)
                for i in range(0, n, 64):
                    self.wfile.write(data[i:i + 64])
                    self.wfile.flush()
                    time.sleep(0.02)
            elif kind == "throttle":
                n, rate = (int(x) for x in arg.split("/"))
                self.head(200, n)
                self.send_throttled(body(n), rate)
            elif kind == "files":
                self.send_file(arg)
            elif kind == "redirect":
                self.head(302, 0, [("Location", "/" + arg)])
            elif kind == "scheme":
                self.head(302, 0, [("Location", arg)])
            else:
                msg = b"not here"
                self.head(404, len(msg))
                self.wfile.write(msg)
        except (BrokenPipeError, ConnectionResetError, ssl.SSLError):
            self.close_connection = True


    def send_file(self, relative):
        root = os.path.realpath(os.environ.get("DOWNLOAD_SERVER_ROOT", "/nonexistent"))
        path = os.path.realpath(os.path.join(root, relative))
        if not path.startswith(root + os.sep) or not os.path.isfile(path):
            msg = b"not here"
            self.head(404, len(msg))
            self.wfile.write(msg)
            return
        size = os.path.getsize(path)
        start = min(self.range_start(), size)
        with open(path, "rb") as f:
            if start:
                self.head(206, size - start, [("Content-Range", "bytes %d-%d/%d" % (start, size - 1, size))])
                f.seek(start)
            else:
                self.head(200, size)
            if os.path.isfile(path + ".wait"):
                self.send_when_seen(f, size - start, path + ".wait")
            if os.path.isfile(path + ".rate"):
                with open(path + ".rate", encoding="utf-8") as r:
                    self.send_throttled(f.read(), int(r.read()))
            shutil.copyfileobj(f, self.wfile, 1 << 20)

    def send_throttled(self, data, rate):
        step = max(1, rate // 10)
        for i in range(0, len(data), step):
            self.wfile.write(data[i:i + step])
            self.wfile.flush()
            time.sleep(0.1)

    def send_when_seen(self, f, remaining, wait_file):
        with open(wait_file, encoding="utf-8") as w:
            folder, prefix, text, wanted = w.read().split("\n")[:4]
        head = max(0, remaining - 200)
        self.wfile.write(f.read(head))
        self.wfile.flush()
        remaining -= head
        deadline = time.monotonic() + 60
        last = time.monotonic()
        while time.monotonic() < deadline and text_count(folder, prefix, text) < int(wanted):
            if remaining > 1 and time.monotonic() - last >= 1:
                self.wfile.write(f.read(1))
                self.wfile.flush()
                remaining -= 1
                last = time.monotonic()
            time.sleep(0.02)


def text_count(folder, prefix, text):
    count = 0
    for base, _, names in os.walk(folder):
        for name in names:
            if name.startswith(prefix):
                try:
                    with open(os.path.join(base, name), encoding="utf-8", errors="replace") as f:
                        count += f.read().count(text)
                except OSError:
                    pass
    return count


class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True


def main():
    server = Server(("127.0.0.1", 0), Handler)
    if len(sys.argv) == 3:
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(sys.argv[1], sys.argv[2])
        server.socket = context.wrap_socket(server.socket, server_side=True)
    print("PORT %d" % server.server_address[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    main()
