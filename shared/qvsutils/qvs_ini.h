// Ini files in their strict format, read whole into a CQvsIniFile and written back whole.
//
// The format the reader accepts:
// - The encoding is guessed (UTF-8 or UTF-16LE by their byte-order marks, UTF-16LE without a mark
//   when the odd bytes of the first 8 are zero, else the ANSI code page).
// - Lines are separated by any run of CR and LF; a NUL at the start of a line ends the text.
// - A line starting with a space or a tab must be blank; a blank line sends the keys after it, up
//   to the next header, into the nameless section.
// - "#", ";" or "/" first: a comment.
// - "[name]": a section header (trailing white space allowed; nothing after "]"; name not empty).
// - An ASCII letter or digit first: "key=value", split at the first "="; neither is trimmed.
// - Anything else is an error, and so is any line the rules above refuse.
// Names and keys are case-sensitive and kept in ordinal order of their UTF-16 units.
//
// The writer writes the nameless section's keys first, without a header, then each section as
// "[name]", its "key=value" lines and an empty line, every line ending with CR LF. Comments and the
// order of the lines read are not kept.
#pragma once

#include <map>

#include "qvs_string.h"

// Orders texts by their UTF-16 code units.
struct QvsOrdinalLess {
  bool operator()(const qvs_text::CQvsStringW& a, const qvs_text::CQvsStringW& b) const {
    return a.View() < b.View();
  }
};

// One section: its keys and values, and its own name.
struct CQvsIniSection {
  std::map<qvs_text::CQvsStringW, qvs_text::CQvsStringW, QvsOrdinalLess> values;
  qvs_text::CQvsStringW name;
};

// An ini file in memory: section name ("" for the nameless section) -> section.
class CQvsIniFile : public std::map<qvs_text::CQvsStringW, CQvsIniSection, QvsOrdinalLess> {
 public:
  using CQvsStringW = qvs_text::CQvsStringW;

  // True and the value copied when the section and the key exist; else false, `value` unchanged.
  bool GetValue(const CQvsStringW& section, const CQvsStringW& key, CQvsStringW& value) const;
  // The value, or `defaultValue` when the section or the key is absent.
  CQvsStringW GetString(const CQvsStringW& section, const CQvsStringW& key, const CQvsStringW& defaultValue) const;
  // Creates the section when absent, then stores the value; returns the stored value.
  CQvsStringW& SetValue(const CQvsStringW& section, const CQvsStringW& key, const CQvsStringW& value);
  // Removes the key; a section left without keys goes too.
  void RemoveKey(const CQvsStringW& section, const CQvsStringW& key);

  // The file (POSIX path) whose reading into this object failed part-way; "" otherwise. Such a
  // file is never written over from this object, so a damaged file is not replaced by the part
  // of it that could be read. Cleared by a successful read and by ForgetFailedRead.
  const std::string& FailedReadPath() const { return m_failedReadPath; }
  void ForgetFailedRead() { m_failedReadPath.clear(); }

 private:
  friend bool ReadIniFileInto(const char16_t* path, CQvsIniFile& ini, int& encoding);
  std::string m_failedReadPath;
};

namespace qvs_fs {

// Reads the file into `ini` (cleared first) and stores the detected encoding code (1 ANSI,
// 2 UTF-16LE, 3 UTF-8, 0 another byte-order mark, whose rest is read as ANSI). True when the whole
// text was parsed. A missing, unreadable or empty file gives false and changes nothing. A
// malformed line gives false with the keys before it in `ini`, `encoding` unchanged, and a failed
// check in the log.
bool ReadIniFile(const char16_t* path, CQvsIniFile& ini, int& encoding);

// Replaces the file with the text of `ini` in the encoding code (2 UTF-16LE and 3 UTF-8 with their
// byte-order marks, any other code the ANSI code page). The text goes to a temporary sibling that
// is renamed over the file, so a failed write leaves the old file whole. A missing folder is
// created. False, and nothing written, when a name, key or value could not be read back (a line
// break or NUL anywhere; a key that is empty, holds "=" or starts with anything but an ASCII
// letter or digit), when `ini` came from a failed read of this same file, or on any I/O error.
bool WriteIniFile(const char16_t* path, const CQvsIniFile& ini, int encoding);

}  // namespace qvs_fs
