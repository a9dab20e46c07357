/*
 * Feeds the download cache into a run's feature selection as local sources: payloads already
 * cached are offered to the items they match by name, and finished downloads are stored and
 * offered again under their kept path.
 */
#include "RunDownloadCache.h"

#include <functional>

#include "DownloadedPayload.h"
#include "InstallLogLines.h"

namespace instlogic {

void LogCacheInfo(const CQvsStringW& type, const DownloadCache& cache) {
  WriteInstallLogLine(u"Cache type: " + type);
  WriteInstallLogLine(u"Cache download folder: " + cache.GetFolder());
}

void OfferCachedPayloads(const DesktopDownloadCache& cache, const PackageDescription& package, FeatureSelection& selection) {
  if (cache.GetCachedPayloads().empty()) return;
  std::function<void(const Ref<Feature>&)> visit = [&](const Ref<Feature>& item) {
    const CQvsStringW name = CachePayloadName(*item);
    for (const CachedPayload& payload : cache.GetCachedPayloads()) {
      // The item's name must be the tail of the cached path. An empty name is skipped because it
      // would be the tail of any path.
      if (name.IsEmpty() || payload.path.GetLength() < name.GetLength() || payload.path.Right(name.GetLength()) != name) continue;
      selection.Add(item->GetName(), kSourceLocalLzma, payload.path, payload.size);
    }
    for (int i = 0; i < item->GetChildCount(); ++i) visit(item->GetChild(i));
  };
  if (const Ref<Feature> root = package.GetFeatureRoot()) visit(root);
}

void KeepDownloads(DownloadCache& cache, const std::vector<Ref<Feature>>& features, FeatureSelection& selection) {
  for (const Ref<Feature>& f : features) {
    FeatureSource downloaded;
    if (!FindDownloadedPayload(selection, f->GetName(), &downloaded)) continue;
    // When the path comes back unchanged, the selection keeps its present source.
    const CQvsStringW kept = cache.StoreDownload(downloaded.path, *f);
    // The cached file comes first from now on (the higher of the two local kinds).
    if (kept != downloaded.path) selection.Add(f->GetName(), kSourceLocalLzmaAlt, kept, downloaded.size);
  }
}

}  // namespace instlogic
