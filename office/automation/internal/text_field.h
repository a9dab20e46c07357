// Text fields inside exchange records: fixed arrays of UTF-16 code units holding a
// zero-terminated text.
#pragma once

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>

namespace office::automation {

// True when the text holds a surrogate code unit without its partner: no character, so no
// store can keep it as it came.
bool HasUnpairedSurrogate(std::u16string_view text);

// Texts a client sends are looked at as they are read (ReadField, TextOf): one with an unpaired
// surrogate marks the call being run, which then changes nothing, writes nothing back and answers
// "invalid" (dispatch_table.cpp, call_frame.cpp). Per thread; reset before each call.
void NoteClientText(std::u16string_view text);
bool ClientTextRefused();
void ResetClientTextCheck();

// The text of a field: up to the first zero, or the whole field when it holds none; at most
// `limit` characters.
template <std::size_t N>
std::u16string ReadField(const char16_t (&field)[N], std::size_t limit = N) {
  const std::size_t max = std::min(limit, N);
  std::size_t length = 0;
  while (length < max && field[length] != 0) ++length;
  std::u16string text(field, length);
  NoteClientText(text);
  return text;
}

// Writes at most `limit` characters (N-1 by default) followed by zeros to the end of the field.
template <std::size_t N>
void WriteField(char16_t (&field)[N], std::u16string_view text, std::size_t limit = N - 1) {
  const std::size_t length = std::min({text.size(), limit, N - 1});
  std::copy_n(text.data(), length, field);
  std::fill(field + length, field + N, u'\0');
}

// Equality without regard to the case of ASCII letters.
bool EqualsIgnoringCase(std::u16string_view a, std::u16string_view b);

// Leading and trailing white space removed.
std::u16string TrimBlanks(std::u16string_view text);
// Upper-cased (ASCII and Latin-1 letters) and trimmed: how layer names arrive.
std::u16string LayerNameFromRecord(std::u16string_view text);

}  // namespace office::automation
