/*
 * Answers requests that arrive as a kind number and a block of UTF-16LE text. HandleCopyData
 * decodes the block, then either asks the geodetic calculator and encodes its answer, or fills a
 * copy of the active job's settings field by field. The copy goes back to the job only when it
 * differs, so a list that repeats the current values leaves the job unmodified.
 */
#include "copy_data.h"

#include <limits>

#include "job_settings.h"
#include "kdrx_doc.h"
#include "survey_doc.h"

namespace office::automation {

std::u16string CopyDataText(std::span<const std::uint8_t> block) {
  std::u16string text;
  for (std::size_t k = 0; k + 1 < block.size(); k += 2) {
    const char16_t c = static_cast<char16_t>(block[k] | (block[k + 1] << 8));
    if (c == u'\0') break;
    text.push_back(c);
  }
  return text;
}

std::vector<std::uint8_t> CopyDataBlock(std::u16string_view text) {
  std::vector<std::uint8_t> block;
  block.reserve((text.size() + 1) * 2);
  for (char16_t c : text) {
    block.push_back(static_cast<std::uint8_t>(c & 0xff));
    block.push_back(static_cast<std::uint8_t>(c >> 8));
  }
  block.insert(block.end(), {0, 0});
  return block;
}

std::int32_t ReadDecimal(std::u16string_view text) {
  std::size_t k = 0;
  while (k < text.size() && (text[k] == u' ' || (text[k] >= u'\t' && text[k] <= u'\r'))) ++k;
  bool negative = false;
  if (k < text.size() && (text[k] == u'+' || text[k] == u'-')) negative = text[k++] == u'-';
  long long value = 0;
  // This is 2147483648, one more than the largest 32-bit integer, so that a minus sign can still
  // give the smallest one. Capping after each digit also keeps the 64-bit product from
  // overflowing, however many digits follow.
  constexpr long long kLimit = static_cast<long long>(std::numeric_limits<std::int32_t>::max()) + 1;
  for (; k < text.size() && text[k] >= u'0' && text[k] <= u'9'; ++k) {
    value = value * 10 + (text[k] - u'0');
    if (value > kLimit) value = kLimit;  // saturates; the sign decides below
  }
  if (negative) return static_cast<std::int32_t>(-value);
  return value >= kLimit ? std::numeric_limits<std::int32_t>::max() : static_cast<std::int32_t>(value);
}

namespace {

// Bits above the low 16 are dropped and the rest is read as signed: 65535 becomes -1.
std::int16_t Low16(std::int32_t value) { return static_cast<std::int16_t>(static_cast<std::uint16_t>(value & 0xffff)); }

// Stores field `number` (1 to 15) of a kind-3 list.
void StoreField(int number, std::u16string_view text, kdx::UJobSettings& settings) {
  if (number <= 10) {
    kdx::UCoordinateSystem& system = settings.m_System[number <= 5 ? 0 : 1];
    // Both systems repeat one pattern of five: field 8 gives (8 - 1) % 5 = 2, the integer value of
    // m_System[1].
    switch ((number - 1) % 5) {
      case 0: system.projection1 = text; break;
      case 1: system.projection2 = text; break;
      case 2: system.value = ReadDecimal(text); break;
      case 3: system.ellipsoid = text; break;
      default: system.geoid = text; break;
    }
    return;
  }
  const std::int32_t value = ReadDecimal(text);
  switch (number) {
    case 11: settings.m_bSwitch[1] = value != 0; break;
    case 12: settings.m_bSwitch[0] = value != 0; break;
    case 13: settings.m_nLengthUnit = Low16(value); break;
    case 14: settings.m_nLengthUnitOption = Low16(value); break;
    default: settings.m_bSwitch[2] = value != 0; break;
  }
}

}  // namespace

int ApplyJobCoordinateList(std::u16string_view list, kdx::UJobSettings& settings) {
  int stored = 0;
  std::size_t p = 0;
  for (int number = 1; number <= 15; ++number) {
    const std::size_t comma = list.find(u',', p);
    // For the list "a,,7,x" field 1 is stored, field 2 is skipped, field 3 stores 7, and x ends
    // the loop for want of a comma, so the answer is 2.
    if (comma == std::u16string_view::npos) break;
    if (comma == p) {
      if (number > 10) break;  // among the trailing settings an empty field ends the list
    } else {
      StoreField(number, list.substr(p, comma - p), settings);
      ++stored;
    }
    p = comma + 1;
  }
  return stored;
}

CopyDataReply HandleCopyData(AutomationHost& host, std::uint64_t kind, std::span<const std::uint8_t> block) {
  CopyDataReply reply;
  if (kind == kCopyDataGeodeticRequest) {
    std::u16string answer;
    int value = 0;
    // The answer goes back whatever the calculator answers: empty when it left it empty.
    kdx::USurveyDoc::GetGeodeticParameters(CopyDataText(block), answer, value);
    reply.handled = true;
    reply.kind = kCopyDataGeodeticAnswer;
    reply.data = CopyDataBlock(answer);
    return reply;
  }
  if (kind != kCopyDataJobCoordinates) return reply;
  KdrxDoc* job = host.ActiveJob();
  if (!job || !job->GetSurveyDocument()) return reply;
  kdx::UJobSettings settings = job->GetJobSettings();
  const int stored = ApplyJobCoordinateList(CopyDataText(block), settings);
  // This counts stored fields, not changes: a list equal to the current settings is handled too.
  reply.handled = stored > 0;
  if (!(settings == job->GetJobSettings())) {
    job->UpdateJobSettings(settings);
    job->SetModifiedFlag(true);
  }
  return reply;
}

}  // namespace office::automation
