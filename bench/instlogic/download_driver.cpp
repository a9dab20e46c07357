// The download benchmark's driver: fetches one address into a file with the installer's HTTP
// downloader, as a whole process, so that it is timed exactly as `curl -o` is. With a digest the
// installer's download session does the work instead: the body and the finished file are both
// checked against the digest, as for a feature package.
// Usage: bench_download_driver <address> <file> [<digest> <size>]
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>

#include "DownloadSession.h"
#include "HalAccessLocal.h"
#include "HttpDownloader.h"
#include "utf.h"

namespace {

CQvsStringW W(const char* text) { return CQvsStringW(std::u16string_view(platform::text::Utf8ToUtf16(text))); }

// Writes the body straight to the file.
class FileListener : public instlogic::DownloadListener {
 public:
  explicit FileListener(const char* path) : m_file(std::fopen(path, "wb")) {}
  ~FileListener() override {
    if (m_file) std::fclose(m_file);
  }
  void OnSizeKnown(instlogic::DownloadRequest&, uint64_t) override {}
  void OnStarted(instlogic::DownloadRequest&) override {}
  void OnRestart(instlogic::DownloadRequest&) override {
    if (m_file) std::rewind(m_file);
  }
  bool OnData(instlogic::DownloadRequest&, const uint8_t* bytes, size_t count) override {
    return m_file && std::fwrite(bytes, 1, count, m_file) == count;
  }
  void OnFinished(instlogic::DownloadRequest&, int code, bool*) override {
    std::lock_guard<std::mutex> lock(m_lock);
    m_result = code;
    m_done = true;
    m_changed.notify_all();
  }
  int Wait() {
    std::unique_lock<std::mutex> lock(m_lock);
    m_changed.wait(lock, [this] { return m_done; });
    return m_result;
  }

 private:
  std::FILE* m_file;
  std::mutex m_lock;
  std::condition_variable m_changed;
  bool m_done = false;
  int m_result = -1;
};

class QuietSink : public instlogic::DownloadProgressSink {
 public:
  void OnTotalSize(uint64_t) override {}
  void OnItemProgress(const CQvsStringW&, uint64_t) override {}
  void OnRate(uint64_t, uint64_t) override {}
  void OnTransferFailed(const CQvsStringW&, int) override {}
  void OnFeatureReady(const Ref<Feature>&, const CQvsStringW&) override {}
  void OnAllDone(bool) override {}
  bool AskRetry(const CQvsStringW&, int) override { return false; }
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3 && argc != 5) {
    std::fprintf(stderr, "usage: %s <address> <file> [<digest> <size>]\n", argv[0]);
    return 2;
  }
  instlogic::HttpDownloader downloader;
  if (argc == 3) {
    FileListener listener(argv[2]);
    std::shared_ptr<instlogic::DownloadRequest> request;
    downloader.Enqueue(W(argv[1]), CQvsStringW(), 10000, &listener, &request);
    return listener.Wait() == instlogic::kDownloadOk ? 0 : 1;
  }
  const std::filesystem::path file = std::filesystem::absolute(argv[2]);
  auto feature = std::make_shared<Feature>();
  feature->SetName(W("payload"));
  feature->SetDigest(W(argv[3]));
  const Ref<HalAccess> hal = std::make_shared<HalAccessWin32>();
  instlogic::DownloadSession session(downloader, hal, W(file.parent_path().c_str()));
  session.AddTransfer(feature, W(argv[1]), std::stoull(argv[4]), W(file.c_str()));
  QuietSink sink;
  session.Start(&sink);
  return session.WaitAll() ? 0 : 1;
}
