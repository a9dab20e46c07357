/*
 * Downloads a batch of translation files and presents them to one listener as a single download.
 * Add collects items, StartAll hands each one to the downloader as its own listener, and each item
 * writes its body to its target file and reports back through OnItemFinished. That method turns
 * the results into equal progress steps and remembers the first failure for the final report.
 */
#include "LanguageDownloadList.h"

#include <unistd.h>

#include "utf.h"

namespace instlogic {

namespace {
constexpr uint32_t kLanguageTimeoutMs = 8000;
}

class LanguageDownloadList::Item : public DownloadListener {
 public:
  Item(LanguageDownloadList& list, const CQvsStringW& path, uint16_t language, const CQvsStringW& digest, const CQvsStringW& url)
      : list(list), path(path), language(language), digest(digest), url(url) {}

  // Can be called repeatedly: an open file is kept. OnSizeKnown ignores a failure here because
  // OnData tries again and reports it.
  bool OpenFile() { return file.IsOpen() || file.Create(list.m_hal, path); }
  void OnSizeKnown(DownloadRequest&, uint64_t) override { OpenFile(); }
  void OnStarted(DownloadRequest&) override {}
  // Closing makes the next OpenFile call Create again, so the repeated body does not continue
  // behind the bytes already written.
  void OnRestart(DownloadRequest&) override { file.Close(); }
  bool OnData(DownloadRequest&, const uint8_t* bytes, size_t count) override {
    // A body without a Content-Length still needs its file.
    if (!OpenFile()) return false;
    // HalFile takes a 32-bit count, so the block is written in parts of at most 1 MiB: 2.5 MiB
    // goes out as 1, 1 and 0.5. A short write ends the transfer.
    for (size_t done = 0; done < count;) {
      const uint32_t part = static_cast<uint32_t>(std::min<size_t>(count - done, 1u << 20));
      if (file.Write(bytes + done, part) != static_cast<int32_t>(part)) return false;
      done += part;
    }
    return true;
  }
  void OnFinished(DownloadRequest&, int result, bool*) override {
    // The file is closed before it is removed or reported, so the listener does not hear of a file
    // this item still holds open.
    file.Close();
    // A file whose record names no digest cannot be checked, and is never kept.
    if (result == kDownloadOk && digest.IsEmpty()) result = kDownloadBadBody;
    if (result != kDownloadOk) ::unlink(platform::text::Utf16ToUtf8(path.View()).c_str());
    list.OnItemFinished(*this, result);
  }

  LanguageDownloadList& list;
  CQvsStringW path;
  uint16_t language;
  CQvsStringW digest;
  CQvsStringW url;
  std::shared_ptr<DownloadRequest> request;
  HalFile file;
};

LanguageDownloadList::LanguageDownloadList(const Ref<HalAccess>& hal, HttpDownloader& downloader, DownloadListener* listener)
    : m_hal(hal), m_downloader(downloader), m_listener(listener) {}

LanguageDownloadList::~LanguageDownloadList() { CancelAll(); }

void LanguageDownloadList::Add(const CQvsStringW& targetPath, uint16_t languageId, const CQvsStringW& digest, const CQvsStringW& url) {
  m_items.push_back(std::make_unique<Item>(*this, targetPath, languageId, digest, url));
}

void LanguageDownloadList::Clear() {
  // The downloader was given raw pointers to the items, so the requests are canceled before the
  // items are destroyed.
  CancelAll();
  m_items.clear();
  m_firstFailure = 0;
}

void LanguageDownloadList::StartAll() {
  for (size_t i = 0; i < m_items.size(); ++i) {
    Item& item = *m_items[i];
    m_downloader.Enqueue(item.url, item.digest, kLanguageTimeoutMs, &item, &item.request);
    // The total is announced once, with the first request: three files make 30720 units.
    if (i == 0 && m_listener) m_listener->OnSizeKnown(*item.request, m_items.size() * kUnitsPerFile);
  }
}

void LanguageDownloadList::CancelAll() {
  for (const auto& item : m_items) {
    // An item that was added but not started has no request yet.
    if (item->request) m_downloader.Cancel(item->request);
  }
}

void LanguageDownloadList::OnItemFinished(Item& item, int result) {
  // Zero means no failure so far, so later failures do not replace the first one.
  if (result != kDownloadOk && m_firstFailure == 0) m_firstFailure = result;
  if (!m_listener) return;
  if (result == kDownloadOk) m_listener->OnData(*item.request, nullptr, kUnitsPerFile);
  if (&item == m_items.back().get()) {
    // The end is reported with the last item; an earlier failure is not lost by a later success.
    bool retry = false;
    m_listener->OnFinished(*item.request, result != kDownloadOk ? result : m_firstFailure, &retry);
  }
}

}  // namespace instlogic
