/*
 * Copies string-table texts from one process-wide, replaceable source into the caller's buffer,
 * cutting them to fit.
 */
#include "qvs_resources.h"

#include <algorithm>
#include <cstring>

namespace {
IQvsStringResources* g_stringResources = nullptr;
}  // namespace

void SetQvsStringResources(IQvsStringResources* source) { g_stringResources = source; }

IQvsStringResources* GetQvsStringResources() { return g_stringResources; }

int QvsLoadStringResource(unsigned int id, char16_t* buffer, int bufferSize) {
  if (buffer == nullptr || bufferSize <= 0) return 0;
  std::u16string_view text;
  if (g_stringResources == nullptr || !g_stringResources->FindString(id, &text)) {
    buffer[0] = 0;
    return 0;
  }
  // One place is kept for the NUL: with bufferSize 4, a text of ten characters is cut to three.
  const size_t n = std::min(text.size(), static_cast<size_t>(bufferSize) - 1);
  std::memcpy(buffer, text.data(), n * sizeof(char16_t));
  buffer[n] = 0;
  return static_cast<int>(n);
}
