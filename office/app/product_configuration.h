// The product configuration "Halcyra-Devedu.xml" beside the program: the pictures of the
// start-up dialog (the product's splash, key -10, and the progress animation, key -9), and
// which product variant the program runs as.
#pragma once

#include <map>
#include <string>

#include "update_check.h"

namespace office {

inline constexpr int kSplashPictureKey = -10;
inline constexpr int kProgressPictureKey = -9;

// Reads "<programFolder>Halcyra-Devedu.xml" (programFolder ends with a separator) into
// `pictures` (key -> program folder + the row's "File"). False, after telling the user
// (outside exporter mode; the log otherwise), when the file cannot be loaded.
bool ReadProductConfiguration(const std::u16string& programFolder, std::map<int, std::u16string>& pictures);

// The product variant the configuration names: true for the maker-branded product, when the
// root's child "Product" (any letter case) has the attribute "MakerBranded" with the value "1"
// or "true". A missing or unreadable file, or no such element, is the other product. Nothing is
// shown to the user (the picture rows above are the start-up dialog's to report).
bool ReadProductVariant(const std::u16string& programFolder);

// The installed release as the configuration's "ProgramInfo" element gives it (attributes
// "Product", "Company", "Date" (d.m.yyyy), "Build" and "UpdateUrl"); empty texts when the file or
// the element is missing. Nothing is shown to the user.
kdx::ProgramInfo ReadProgramInfo(const std::u16string& programFolder);

}  // namespace office
