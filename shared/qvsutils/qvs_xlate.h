// Translation of user-visible texts.
//
// Every user-visible text is written in English and passed through Xlate, which looks it up in
// the process-wide translation table that LoadTranslateFile fills from a translation file.
//
// Translation file: UTF-16LE text holding entries "[English][translation]"; everything outside
// the brackets is skipped. Brackets inside a text come in balanced pairs; line breaks inside a
// text are written as the two characters "\r" and "\n". An English text may carry a context
// suffix ("Open@@menu"), which is part of the key and is removed when no translation exists.
#pragma once

#include "qvs_safefmt.h"
#include "qvs_string.h"

// Replaces the loaded table with one read from the file at `path`. True when the file held at
// least one entry; otherwise texts stay untranslated.
bool LoadTranslateFile(const qvs_text::CQvsStringW& path);

// Frees the table; texts are shown untranslated until the next load.
void UnloadTranslateFile();

// The translation of the text, else the text itself less a context suffix; "" for null or "".
// Any number of threads may translate at once, but not while a file is loaded or unloaded.
qvs_text::CQvsStringW Xlate(const char16_t* text);

namespace qvs_text::detail {
// Translates `format` and fills its placeholders; a translation whose placeholders are broken
// gives way to the English text (and is recorded as a failed check).
CQvsStringW XlateFormatImpl(const char16_t* format, int count, const char16_t* const* args);
}  // namespace qvs_text::detail

// Xlate of the format, with its placeholders "{1}", "{2}" ... filled by the given texts (strings
// or char16_t pointers), which are not translated.
template <typename A1, typename... Args>
qvs_text::CQvsStringW XlateFormat(const char16_t* format, const A1& a1, const Args&... args) {
  const char16_t* texts[] = {qvs_text::detail::SafeFmtText(a1), qvs_text::detail::SafeFmtText(args)...};
  return qvs_text::detail::XlateFormatImpl(format, static_cast<int>(1 + sizeof...(Args)), texts);
}
