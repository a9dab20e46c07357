// Any bytes given to the update bulletin reader are read without reading outside the input, and
// every address the reader accepts is an absolute http(s) address.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "BulletinAddress.h"
#include "UpdateBulletin.h"

namespace {

void CheckAddress(const CQvsStringW& url) {
  if (!url.IsEmpty() && !IsWebAddress(url)) std::abort();
}

void CheckFeatures(const BulletinFeatureContainer& container) {
  for (const auto& f : container.features) CheckAddress(f->GetUrl());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<uint8_t> bytes(data, data + size);
  UpdateBulletin bulletin;
  const bool sorted = size > 0 && (data[0] & 1) != 0;
  UpdateBulletin::LoadXml(bytes, bulletin, CQvsStringW(u"https://updates.test/p/bulletin.xml"), sorted);
  for (const auto& entry : bulletin.entries) {
    for (const auto& r : entry->fullInstallers) CheckAddress(r.url);
    CheckFeatures(*entry);
    for (const auto& project : entry->mergeProjects) CheckFeatures(*project);
    int index = 0;
    bool matches = false;
    entry->FindBestRevision(0, 0, 5, &index, &matches);
  }
  for (const auto& r : bulletin.emptyInstallers) CheckAddress(r->url);
  for (const auto& r : bulletin.languages) CheckAddress(r->url);
  bulletin.FindMatchingInstaller(0, 0, 1000);
  return 0;
}
