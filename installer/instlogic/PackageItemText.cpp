#include "PackageItemText.h"

#include "DownloadedPayload.h"
#include "EntryDecoders.h"

namespace instlogic {

namespace {

// Decodes through a writer without target paths; the collector keeps the first file and refuses
// the rest, so a refusal after it still leaves the text.
template <typename Decode>
int CollectText(CQvsStringW* text, Decode decode) {
  text->Empty();
  PayloadTextCollector collector(text);
  PayloadWriter writer(nullptr, collector, nullptr);
  writer.DisableTargetPaths();
  decode(writer);
  collector.Close();
  return text->GetLength();
}

}  // namespace

int ExtractPackageItemFromArchive(InstallerController& controller, const PackageItem& item, CQvsStringW* text) {
  return CollectText(text, [&](PayloadWriter& writer) { controller.GetArchive().ReadEntry(item.GetName(), writer); });
}

int ExtractPackageItem(InstallerController&, const PackageItem& item, const CQvsStringW& path, CQvsStringW* text) {
  return CollectText(text, [&](PayloadWriter& writer) { DecodeDownloadedPayload(path, item.GetDigest(), writer); });
}

int ExtractCheckedPackageItem(const DigestCheckedFile& file, CQvsStringW* text) {
  return CollectText(text, [&](PayloadWriter& writer) { DecodeCheckedPayload(file, writer); });
}

int ExtractPackageItemFromBytes(const std::vector<uint8_t>& payload, CQvsStringW* text) {
  return CollectText(text, [&](PayloadWriter& writer) { LzmaDecompressToSink(payload, 0, writer); });
}

}  // namespace instlogic
