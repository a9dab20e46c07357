// The text of a one-file payload (a licence): the archive entry of the item, its payload file
// (downloaded or cached), or the bytes of its download, decoded through a payload writer into a
// text collector. UTF-16 after a byte-order mark of either order, else UTF-8.
#pragma once

#include <cstdint>
#include <vector>

#include "DigestCheckedFile.h"
#include "InstallerController.h"

namespace instlogic {

// The item's archive entry; the length of the text (0 when it cannot be read).
int ExtractPackageItemFromArchive(InstallerController& controller, const PackageItem& item, CQvsStringW* text);
// The item's payload file, checked against the item's digest right before it is decoded; the
// length of the text, 0 on failure.
int ExtractPackageItem(InstallerController& controller, const PackageItem& item, const CQvsStringW& path, CQvsStringW* text);
// A cached payload, opened and checked against its item's digest (OpenCachedPayload).
int ExtractCheckedPackageItem(const DigestCheckedFile& file, CQvsStringW* text);
// A payload held in memory (a download already checked against the item's digest).
int ExtractPackageItemFromBytes(const std::vector<uint8_t>& payload, CQvsStringW* text);

}  // namespace instlogic
