// The copy-data channel: another program of the same user sends the running program a request
// kind and a block of bytes and gets its answer back on the same call (the bus method
// org.halcyra.kestrad.CopyData.Send on the factory's object, see README.md). Blocks carry
// UTF-16LE text.
//
//   kind 1  a geodetic-parameters request; answered with kind 2 and the calculator's answer text
//   kind 3  a list of 15 comma-terminated fields that set the coordinate systems, the switches
//           and the length unit of the active job's settings (table at ApplyJobCoordinateList)
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "automation_host.h"

namespace kdx {
class UJobSettings;
}

namespace office::automation {

inline constexpr std::uint64_t kCopyDataGeodeticRequest = 1;
inline constexpr std::uint64_t kCopyDataGeodeticAnswer = 2;
inline constexpr std::uint64_t kCopyDataJobCoordinates = 3;

// The text of a received block: its UTF-16LE characters up to the first NUL, never more than the
// block holds (an odd last byte is not read).
std::u16string CopyDataText(std::span<const std::uint8_t> block);
// The block that carries `text`: UTF-16LE with a NUL after it.
std::vector<std::uint8_t> CopyDataBlock(std::u16string_view text);

// A decimal integer read as the C run-time's _wtoi reads it: leading blanks, an optional sign and
// the digits up to the first other character; no digits read as 0, and a value beyond 32 bits as
// the nearest 32-bit limit.
std::int32_t ReadDecimal(std::u16string_view text);

// Stores a kind-3 list in `settings`. Each field ends with a comma; in order they set:
//   1-5    the job's own (CAD) system: projection texts 1 and 2, integer value, ellipsoid, geoid
//   6-10   the source system, the same five
//   11     the second switch, 12 the first switch (not 0 means on)
//   13     the length unit, 14 the 16-bit setting after it (low 16 bits kept)
//   15     the third switch
// An empty field among 1-10 keeps its setting; a missing comma ends the list there. Among 11-15
// an empty or unterminated field ends the list, and it and the later ones keep their values.
// Answers the number of settings stored.
int ApplyJobCoordinateList(std::u16string_view list, kdx::UJobSettings& settings);

struct CopyDataReply {
  // Kind 1: answered. Kind 3: settings of an active job were stored. Other kinds: false.
  bool handled = false;
  std::uint64_t kind = 0;  // kCopyDataGeodeticAnswer for a kind-1 request, else 0
  std::vector<std::uint8_t> data;
};

// Handles one request against the host's active job. A kind-3 list that changes the settings
// marks the job modified.
CopyDataReply HandleCopyData(AutomationHost& host, std::uint64_t kind, std::span<const std::uint8_t> block);

}  // namespace office::automation
