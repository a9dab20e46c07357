// The download cache of a run: made over the product's "Packages" folder, its payloads offered
// as local sources of the package items they belong to, and finished downloads moved into it.
// A cached payload is still checked against its item's digest right before it is decoded.
#pragma once

#include <memory>
#include <vector>

#include "DownloadCache.h"
#include "FeatureSelection.h"

namespace instlogic {

// "Cache type: <type>" and "Cache download folder: <folder>" in the installation log.
void LogCacheInfo(const CQvsStringW& type, const DownloadCache& cache);

// Offers each cached payload whose name is that of a package item (its path, version and
// digest) as a finished download of that item.
void OfferCachedPayloads(const DesktopDownloadCache& cache, const PackageDescription& package, FeatureSelection& selection);

// Moves each feature's finished download into the cache and makes the cached file its source.
void KeepDownloads(DownloadCache& cache, const std::vector<Ref<Feature>>& features, FeatureSelection& selection);

}  // namespace instlogic
