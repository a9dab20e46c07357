// Writing and reading a compound file of 2,000 streams, 100 MB in all, in direct and in
// transacted mode. Streams are written in 8 KB pieces, as a document saver writes them.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

#include "storage.h"
#include "utf.h"

using namespace platform::storage;

namespace {

constexpr int kStreams = 2000;
constexpr size_t kTotal = 100u << 20;
// The division rounds down: 104,857,600 / 2000 gives 52,428 bytes per stream, so the streams
// together hold 104,856,000 bytes, slightly less than kTotal.
constexpr size_t kStreamSize = kTotal / kStreams;
constexpr size_t kPiece = 8192;
constexpr uint32_t kChild = STGM_READWRITE | STGM_SHARE_EXCLUSIVE;

// The process id keeps benchmarks running at the same time apart, and the suffix does so for the
// two modes.
std::u16string BenchPath(bool transacted) {
  const auto path = std::filesystem::temp_directory_path() /
                    ("storage_bench_" + std::to_string(getpid()) + (transacted ? "_tx" : "_direct") + ".cfb");
  return platform::text::Utf8ToUtf16(path.string());
}

std::u16string StreamName(int i) { return platform::text::Utf8ToUtf16("stream " + std::to_string(i)); }

// 20 storages of 100 streams each.
void WriteFile(const std::u16string& path, bool transacted, const std::vector<char>& data) {
  StoragePtr root;
  // Only the root is opened transacted; the storages and streams below it use kChild in both
  // modes.
  const uint32_t mode = STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE | (transacted ? STGM_TRANSACTED : 0);
  if (Failed(StgCreateDocfile(path.c_str(), mode, &root))) abort();
  StoragePtr folder;
  for (int i = 0; i < kStreams; ++i) {
    // A new storage starts at every hundredth stream and takes the place of the previous one in
    // `folder`. Stream 250, for example, is "stream 250" inside the storage "stream 2".
    if (i % 100 == 0 && Failed(root->CreateStorage(StreamName(i / 100), kChild, &folder))) abort();
    StreamPtr stream;
    if (Failed(folder->CreateStream(StreamName(i), kChild, &stream))) abort();
    for (size_t done = 0; done < kStreamSize; done += kPiece) {
      // The last piece is shorter: six pieces of 8192 bytes make 49,152, which leaves 3276 for the
      // seventh.
      const uint32_t n = static_cast<uint32_t>(std::min(kPiece, kStreamSize - done));
      if (Failed(stream->Write(data.data() + done, n, nullptr))) abort();
    }
  }
  // In transacted mode the changes stay pending until the root is committed, so without this call
  // the new streams would be lost.
  if (Failed(root->Commit(STGC_DEFAULT))) abort();
}

void BM_WriteCompoundFile(benchmark::State& state) {
  const bool transacted = state.range(0) != 0;
  const std::u16string path = BenchPath(transacted);
  std::vector<char> data(kStreamSize);
  // Since 131 is odd, the pattern runs through all 256 byte values before it repeats.
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i * 131);
  for (auto _ : state) WriteFile(path, transacted, data);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kTotal));
  state.SetLabel(transacted ? "transacted" : "direct");
  std::filesystem::remove(platform::text::Utf16ToUtf8(path));
}
// Each iteration moves about 100 MB, so the count is fixed at three. Wall-clock time makes waiting
// for the disk count, which CPU time would leave out.
BENCHMARK(BM_WriteCompoundFile)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_ReadCompoundFile(benchmark::State& state) {
  const bool transacted = state.range(0) != 0;
  const std::u16string path = BenchPath(transacted);
  std::vector<char> data(kStreamSize);
  // The input is written before the timed loop, in the same mode in which it is then read.
  WriteFile(path, transacted, data);
  std::vector<char> buffer(kPiece);
  for (auto _ : state) {
    StoragePtr root;
    const uint32_t mode = STGM_READ | STGM_SHARE_DENY_WRITE | (transacted ? STGM_TRANSACTED : 0);
    if (Failed(StgOpenStorage(path.c_str(), mode, &root))) abort();
    StoragePtr folder;
    size_t total = 0;
    for (int i = 0; i < kStreams; ++i) {
      // Storage and stream names must follow the same scheme as in WriteFile, or opening fails and
      // the process aborts.
      if (i % 100 == 0 && Failed(root->OpenStorage(StreamName(i / 100), STGM_READ | STGM_SHARE_EXCLUSIVE, &folder))) abort();
      StreamPtr stream;
      if (Failed(folder->OpenStream(StreamName(i), STGM_READ | STGM_SHARE_EXCLUSIVE, &stream))) abort();
      // Reading goes on until a call fails or delivers nothing. The loop doesn't tell these two
      // apart; a stream cut short by a failure is caught by the total below.
      uint32_t got = 0;
      while (Succeeded(stream->Read(buffer.data(), kPiece, &got)) && got > 0) total += got;
    }
    // Compared with the product and not with kTotal, because the rounded stream size makes the
    // real sum 1600 bytes smaller.
    if (total != kStreams * kStreamSize) abort();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kTotal));
  state.SetLabel(transacted ? "transacted" : "direct");
  std::filesystem::remove(platform::text::Utf16ToUtf8(path));
}
BENCHMARK(BM_ReadCompoundFile)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
