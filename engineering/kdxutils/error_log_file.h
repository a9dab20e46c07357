// The program's error log: a plain file that the application creates at start-up (not yet
// open), opens in the temporary folder and deletes at exit. The engineering libraries write
// their error lines to it through `g_pErrorLogFile`.
#pragma once

#include <string>
#include <string_view>

#include "files.h"

namespace kdx {

class UErrorLogFile {
 public:
  UErrorLogFile() = default;
  UErrorLogFile(const UErrorLogFile&) = delete;
  UErrorLogFile& operator=(const UErrorLogFile&) = delete;

  // Opens an existing file for writing (others may read it); false when it is missing or
  // cannot be opened. The position is the start: SeekToEnd appends.
  bool Open(std::u16string_view path);
  // Creates the file for writing, emptying one that exists.
  bool Create(std::u16string_view path);
  bool IsOpen() const { return file_.IsValid(); }
  void SeekToEnd();
  // Writes the text as UTF-8 at the position; false when closed or the write fails.
  bool Write(std::u16string_view text);
  void Close() { file_.Close(); }

 private:
  bool OpenWith(std::u16string_view path, platform::files::Disposition disposition);

  platform::files::File file_;
};

// Process-wide; set and deleted by the application object, null otherwise.
extern UErrorLogFile* g_pErrorLogFile;

}  // namespace kdx
