#!/usr/bin/env python3
"""Writes an installer archive in its "setup.hjires" form, without the installer's own code.

Usage: write_package.py <description.json> <archive>

The description lists the entries in order:
  [{"name": "Data", "kind": 1, "text": "<?xml ...>"},
   {"name": "Feature/Core", "kind": 1, "tree": [{"folder": "<TARGETDIR>", "children": [
        {"file": "readme.txt", "text": "..."}, {"folder": "bin", "flags": 0, "children": []}]}]}]
"kind" is 0 (stored), 1 (LZMA-alone) or 2 (zlib); "text" is stored as UTF-8 bytes, "path" names a
file whose bytes are stored; "tree" is a payload: a directory of folders and files, then the file
data in directory order.

The layout: the data area (every entry's stored bytes back to back), the directory (one record
per entry) and a 48-byte trailer, all little-endian. Checksums are Adler-32 sums with the byte sum
in the high half and the sum of sums in the low half.
"""
import json
import lzma
import struct
import sys
import zlib

MAGIC = 0x1CA9999E


def checksum(data):
    standard = zlib.adler32(data)  # sum of sums high, byte sum low
    return ((standard & 0xFFFF) << 16) | (standard >> 16)


def name_bytes(name):
    encoded = name.encode("utf-16-le")
    return struct.pack("<H", len(encoded) // 2) + encoded


def payload(tree):
    """The payload stream of a tree, and the total size of its files."""
    directory = bytearray()
    data = bytearray()

    def entry(node):
        if "file" in node:
            content = node.get("text", "").encode("utf-8")
            directory.extend(struct.pack("<I", 1) + name_bytes(node["file"]) +
                             struct.pack("<IQ", node.get("flags", 0), len(content)))
            data.extend(content)
        else:
            children = node.get("children", [])
            directory.extend(struct.pack("<I", 0) + name_bytes(node["folder"]) +
                             struct.pack("<II", node.get("flags", 0), len(children)))
            for child in children:
                entry(child)

    for node in tree:
        entry(node)
    head = struct.pack("<I", len(tree))
    size = 8 + len(head) + len(directory)
    return struct.pack("<Q", size) + head + bytes(directory) + bytes(data), len(data)


def main():
    with open(sys.argv[1], encoding="utf-8") as source:
        entries = json.load(source)
    data_area = bytearray()
    directory = bytearray()
    for item in entries:
        if "tree" in item:
            content, content_size = payload(item["tree"])
        elif "path" in item:
            with open(item["path"], "rb") as source:
                content = source.read()
            content_size = len(content)
        else:
            content = item.get("text", "").encode("utf-8")
            content_size = len(content)
        kind = item.get("kind", 1)
        if kind == 1:
            stored = lzma.compress(content, format=lzma.FORMAT_ALONE)
        elif kind == 2:
            stored = zlib.compress(content)
        else:
            stored = content
        directory.extend(name_bytes(item["name"]) +
                         struct.pack("<IQQQI", kind, len(data_area), len(stored), content_size, checksum(stored)))
        data_area.extend(stored)
    data_start = 0
    directory_offset = data_start + len(data_area)
    head = struct.pack("<IIQQQQ", MAGIC, len(entries), data_start, len(data_area), directory_offset, len(directory))
    trailer = head + struct.pack("<II", checksum(bytes(directory) + head), MAGIC)
    with open(sys.argv[2], "wb") as archive:
        archive.write(bytes(data_area) + bytes(directory) + trailer)


if __name__ == "__main__":
    main()
