// The file in which an owner keeps a suggestion dictionary between runs.
//
// Layout (integers little-endian):
//   bytes 0-3   "HSDW"
//   bytes 4-7   n, the number of usage records
//   n x 6 bytes one record each: the word hash (4 bytes), then the rank (2 bytes)
//   the rest    the word text in UTF-8: each word followed by "\n" (SuggestionDict::SaveWords)
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "suggestion_dict.h"

// The file's bytes for the records and the word text.
std::string EncodeSuggestionFile(const std::vector<UsageRecord>& records, std::u16string_view text);

// Splits a file's bytes into records and word text. False (outputs cleared) for a wrong header,
// a record count that does not fit the bytes, or text that is not valid UTF-8.
bool DecodeSuggestionFile(std::string_view bytes, std::vector<UsageRecord>& records, std::u16string& text);

// Writes the dictionary's words and ranking to `path` (UTF-8 path) through a temporary sibling,
// so that a failed write leaves the old file whole. False when the file could not be written.
bool SaveSuggestionFile(const SuggestionDict& dict, const std::string& path);

// Loads the file into the dictionary (LoadWords, then Rebuild). False, and the dictionary
// unchanged, when the file is missing, larger than 16 MiB or not of the layout above.
bool LoadSuggestionFile(SuggestionDict& dict, const std::string& path);
