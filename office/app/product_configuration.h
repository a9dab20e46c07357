// The product configuration "Halcyra-Devedu.xml" beside the program: the pictures of the
// start-up dialog (the product's splash, key -10, and the progress animation, key -9).
#pragma once

#include <map>
#include <string>

namespace office {

inline constexpr int kSplashPictureKey = -10;
inline constexpr int kProgressPictureKey = -9;

// Reads "<programFolder>Halcyra-Devedu.xml" (programFolder ends with a separator) into
// `pictures` (key -> program folder + the row's "File"). False, after telling the user
// (outside exporter mode; the log otherwise), when the file cannot be loaded.
bool ReadProductConfiguration(const std::u16string& programFolder, std::map<int, std::u16string>& pictures);

}  // namespace office
