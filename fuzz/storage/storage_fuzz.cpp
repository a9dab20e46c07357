// Any byte string opened as a compound file: the whole tree is walked and every stream read,
// then the file is changed and committed in transacted mode. Errors are fine; crashes, hangs and
// leaks are findings.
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
  std::vector<StatStg> elements;
  if (Succeeded(root->EnumElements(&elements)) && !elements.empty()) {
    root->DestroyElement(elements.front().name);
  }
  StreamPtr stream;
  if (Succeeded(root->CreateStream(u"fuzz", STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, &stream))) {
    const std::vector<uint8_t> payload(5000, 0x5A);
    stream->Write(payload.data(), static_cast<uint32_t>(payload.size()), nullptr);
  }
  if (Succeeded(root->Commit(STGC_DEFAULT))) {
    root.reset();
    stream.reset();
    // What we committed must open again.
    if (Failed(StgOpenStorageOnDevice(std::make_shared<MemoryDevice>(device->bytes()), STGM_READ, &root))) {
      __builtin_trap();
    }
    WalkAll(root);
  }
  return 0;
}
