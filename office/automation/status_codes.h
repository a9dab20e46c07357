// The 16-bit answers of the automation methods.
#pragma once

#include <cstdint>

namespace office::automation {

inline constexpr std::int16_t kStatusOk = 0;
inline constexpr std::int16_t kStatusFailed = -1000;         // the operation failed
inline constexpr std::int16_t kStatusNoJob = -1011;          // no active survey document
inline constexpr std::int16_t kStatusNotFound = -1012;       // no such object
inline constexpr std::int16_t kStatusBadArgument = -1013;    // a string is missing or too short
inline constexpr std::int16_t kStatusNotAdded = -1014;       // not added or changed
inline constexpr std::int16_t kStatusNotDeleted = -1015;     // not deleted
inline constexpr std::int16_t kStatusNoMore = -1016;         // enumeration ended or not open
inline constexpr std::int16_t kStatusViewBusy = -1017;       // an interactive command runs
inline constexpr std::int16_t kStatusInvalid = -1018;        // forbidden character, or invalid request
// A value outside its range (a thickness, a scale factor) is an invalid request.
inline constexpr std::int16_t kStatusOutOfRange = kStatusInvalid;
inline constexpr std::int16_t kStatusFirstCalculator = -1020;
inline constexpr std::int16_t kStatusSecondCalculator = -1021;

}  // namespace office::automation
