// Features installed from a finished download: the local file is one LZMA-alone stream of the
// feature's payload, checked against the feature's digest through the descriptor it is then
// decoded from.
#pragma once

#include "ArchiveEntrySink.h"
#include "DigestCheckedFile.h"
#include "FeatureSelection.h"

namespace instlogic {

// The finished download of the feature (a local LZMA file), if the selection holds one.
bool FindDownloadedPayload(const FeatureSelection& selection, const CQvsStringW& name, FeatureSource* source);

// Opens the file, checks its SHA-1 against `digest` (an empty digest is refused) and decodes it
// into the sink. False when the check or the decoding fails.
bool DecodeDownloadedPayload(const CQvsStringW& path, const CQvsStringW& digest, ArchiveEntrySink& sink);
// Decodes a payload file already checked against its digest, through its descriptor.
bool DecodeCheckedPayload(const DigestCheckedFile& file, ArchiveEntrySink& sink);

}  // namespace instlogic
