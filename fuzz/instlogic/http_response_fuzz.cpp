// Any bytes a web server may answer with, handed to the installer's downloader by a server on
// the loopback interface: the download ends with one outcome, the listener hears of every byte it
// is given, and a success delivers exactly the size the response announced. Addresses other than
// the loopback server's go to a dead proxy, so a redirect never leaves the machine.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

#include "HttpDownloader.h"
#include "utf.h"

namespace {

volatile uint8_t g_sink;

// Answers every connection with the current response bytes, then closes it.
class RawServer {
 public:
  RawServer() {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        ::listen(listener_, 16) != 0 || ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
      std::abort();
    port_ = ntohs(address.sin_port);
    std::thread([this] { Serve(); }).detach();
  }
  int Port() const { return port_; }
  void SetResponse(std::string bytes) {
    std::lock_guard<std::mutex> lock(mutex_);
    response_ = std::move(bytes);
  }

 private:
  void Serve() {
    for (;;) {
      const int peer = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
      if (peer < 0) continue;
      char request[4096];
      // The request is read up to its blank line (or as far as it comes in one read).
      ::recv(peer, request, sizeof request, 0);
      std::string response;
      {
        std::lock_guard<std::mutex> lock(mutex_);
        response = response_;
      }
      for (size_t sent = 0; sent < response.size();) {
        const ssize_t n = ::send(peer, response.data() + sent, response.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) break;
        sent += static_cast<size_t>(n);
      }
      ::shutdown(peer, SHUT_RDWR);
      ::close(peer);
    }
  }

  int listener_ = -1;
  int port_ = 0;
  std::mutex mutex_;
  std::string response_;
};

class Listener : public instlogic::DownloadListener {
 public:
  void OnSizeKnown(instlogic::DownloadRequest&, uint64_t size) override { announced = size; }
  void OnStarted(instlogic::DownloadRequest&) override {}
  void OnRestart(instlogic::DownloadRequest&) override { received = 0; }
  bool OnData(instlogic::DownloadRequest&, const uint8_t* bytes, size_t count) override {
    uint8_t sum = 0;
    for (size_t i = 0; i < count; ++i) sum = static_cast<uint8_t>(sum + bytes[i]);
    g_sink = sum;  // every byte handed over is read
    received += count;
    return true;
  }
  void OnFinished(instlogic::DownloadRequest&, int outcome, bool* retry) override {
    *retry = false;
    std::lock_guard<std::mutex> lock(mutex);
    result = outcome;
    finished = true;
    done.notify_all();
  }
  void Wait() {
    std::unique_lock<std::mutex> lock(mutex);
    done.wait(lock, [this] { return finished; });
  }

  std::mutex mutex;
  std::condition_variable done;
  bool finished = false;
  int result = -1;
  uint64_t announced = UINT64_MAX;
  uint64_t received = 0;
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  ::setenv("http_proxy", "http://127.0.0.1:9", 1);
  ::setenv("https_proxy", "http://127.0.0.1:9", 1);
  ::setenv("no_proxy", "127.0.0.1", 1);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static RawServer* server = new RawServer;
  static instlogic::HttpDownloader* downloader = new instlogic::HttpDownloader;
  server->SetResponse(std::string(reinterpret_cast<const char*>(data), size));
  const std::u16string url = u"http://127.0.0.1:" + platform::text::U16(std::to_string(server->Port())) + u"/file.bin";
  Listener listener;
  std::shared_ptr<instlogic::DownloadRequest> request;
  downloader->Enqueue(CQvsStringW(url.c_str()), CQvsStringW(), 2000, &listener, &request);
  listener.Wait();
  if (listener.result == instlogic::kDownloadOk && listener.announced != UINT64_MAX &&
      listener.announced != listener.received)
    std::abort();
  return 0;
}
