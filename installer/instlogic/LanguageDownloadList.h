// The translation files the bulletin offers that are not on the computer yet: all started at
// once on the downloader, each body written straight into its target file. Progress moves in
// equal steps of 10240 units per file; a failed or canceled file, or one whose record names no
// digest, leaves nothing behind.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "HalFile.h"
#include "HttpDownloader.h"

namespace instlogic {

class LanguageDownloadList {
 public:
  static constexpr uint64_t kUnitsPerFile = 10240;

  // `listener` hears the total (size known, with the first request), a data step of 10240 units
  // (no bytes) per finished file, and finished once, with the last item's request.
  LanguageDownloadList(const Ref<HalAccess>& hal, HttpDownloader& downloader, DownloadListener* listener);
  ~LanguageDownloadList();

  void Add(const CQvsStringW& targetPath, uint16_t languageId, const CQvsStringW& digest, const CQvsStringW& url);
  int GetCount() const { return static_cast<int>(m_items.size()); }
  void Clear();
  void StartAll();
  void CancelAll();

 private:
  class Item;
  void OnItemFinished(Item& item, int result);

  Ref<HalAccess> m_hal;
  HttpDownloader& m_downloader;
  DownloadListener* m_listener;
  std::vector<std::unique_ptr<Item>> m_items;
  int m_firstFailure = 0;
};

}  // namespace instlogic
