// Any byte string opened as a compound file: the whole tree is walked and every stream read,
// then the file is changed in transacted mode (streams seeked, written, resized and copied,
// elements renamed, copied and destroyed, a stream created) and committed; what was committed
// must open again and hold the created stream. Errors are fine; crashes, hangs and leaks are
// findings.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "storage.h"

using namespace platform::storage;

namespace {

constexpr uint32_t kRead = STGM_READ | STGM_SHARE_EXCLUSIVE;

void WalkAll(const StoragePtr& root) {
  std::vector<StoragePtr> pending{root};
  std::vector<uint8_t> buffer(4096);
  while (!pending.empty()) {
    StoragePtr storage = std::move(pending.back());
    pending.pop_back();
    std::vector<StatStg> elements;
    if (Failed(storage->EnumElements(&elements))) continue;
    for (const StatStg& e : elements) {
      if (e.type == STGTY_STORAGE) {
        StoragePtr child;
        if (Succeeded(storage->OpenStorage(e.name, kRead, &child))) pending.push_back(child);
      } else {
        StreamPtr stream;
        if (Failed(storage->OpenStream(e.name, kRead, &stream))) continue;
        uint32_t got = 0;
        while (Succeeded(stream->Read(buffer.data(), static_cast<uint32_t>(buffer.size()), &got)) && got > 0) {
        }
      }
    }
  }
}

// Seeks, reads, writes and resizes a stream, and copies part of it into a new stream.
void ChangeStream(Storage& root, const std::u16string& name, uint32_t seed) {
  StreamPtr stream;
  if (Failed(root.OpenStream(name, STGM_READWRITE | STGM_SHARE_EXCLUSIVE, &stream))) return;
  uint8_t buffer[64];
  uint64_t position = 0;
  uint32_t got = 0;
  stream->Seek(seed % 4096, STREAM_SEEK_SET, &position);
  stream->Read(buffer, sizeof buffer, &got);
  stream->Seek(-static_cast<int64_t>(seed % 97), STREAM_SEEK_CUR, &position);
  stream->Write(buffer, got, nullptr);
  stream->Seek(-static_cast<int64_t>(seed % 13), STREAM_SEEK_END, &position);
  stream->Write("end", 3, nullptr);
  StatStg stat;
  if (Succeeded(stream->Stat(&stat, STATFLAG_NONAME))) stream->SetSize(stat.size / 2 + (seed & 0x3FF));
  stream->Seek(0, STREAM_SEEK_SET, nullptr);
  StreamPtr copy;
  if (Succeeded(root.CreateStream(u"copy", STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, &copy))) {
    stream->CopyTo(*copy, seed % 10000, nullptr, nullptr);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  {
    StoragePtr root;
    if (Succeeded(StgOpenStorageOnDevice(std::make_shared<MemoryDevice>(bytes), STGM_READ, &root))) {
      WalkAll(root);
    }
  }
  StoragePtr root;
  auto device = std::make_shared<MemoryDevice>(bytes);
  if (Failed(StgOpenStorageOnDevice(device, STGM_TRANSACTED | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, &root))) {
    return 0;
  }
  uint32_t seed = 0;
  for (size_t i = 0; i < size && i < 4; ++i) seed = seed << 8 | data[size - 1 - i];
  std::vector<StatStg> elements;
  if (Succeeded(root->EnumElements(&elements))) {
    for (const StatStg& e : elements) {
      if (e.type == STGTY_STREAM) {
        ChangeStream(*root, e.name, seed);
        break;
      }
    }
    for (const StatStg& e : elements) {
      if (e.type == STGTY_STORAGE) {
        StoragePtr child, copy;
        if (Succeeded(root->OpenStorage(e.name, STGM_READWRITE | STGM_SHARE_EXCLUSIVE, &child)) &&
            Succeeded(root->CreateStorage(u"copied", STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, &copy))) {
          child->CopyTo(*copy);
        }
        break;
      }
    }
    if (elements.size() > 1) root->RenameElement(elements[1].name, u"renamed");
    if (!elements.empty()) root->DestroyElement(elements.front().name);
  }
  const std::vector<uint8_t> payload(5000, 0x5A);
  bool written = false;
  {
    StreamPtr stream;
    uint32_t count = 0;
    written = Succeeded(root->CreateStream(u"fuzz", STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, &stream)) &&
              Succeeded(stream->Write(payload.data(), static_cast<uint32_t>(payload.size()), &count)) &&
              count == payload.size();
  }
  if (Succeeded(root->Commit(STGC_DEFAULT))) {
    root.reset();
    // What we committed must open again, with the stream written before the commit.
    if (Failed(StgOpenStorageOnDevice(std::make_shared<MemoryDevice>(device->bytes()), STGM_READ, &root))) {
      __builtin_trap();
    }
    StreamPtr stream;
    std::vector<uint8_t> back(payload.size() + 1);
    uint32_t got = 0;
    if (written && (Failed(root->OpenStream(u"fuzz", kRead, &stream)) ||
                    Failed(stream->Read(back.data(), static_cast<uint32_t>(back.size()), &got)) ||
                    got != payload.size() || !std::equal(payload.begin(), payload.end(), back.begin()))) {
      __builtin_trap();
    }
    WalkAll(root);
  }
  return 0;
}
