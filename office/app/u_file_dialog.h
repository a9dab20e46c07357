// UFileDialog: the file dialog of the program's open/save prompt. Besides the caller's settings it
// keeps one rule: a file saved under a file type whose text mentions "cfg" (the version-5 job
// configuration files) must have an 8.3 name; otherwise the user is told and asked again.
#pragma once

#include <string>
#include <string_view>

#include "file_dialog.h"

namespace office {

// A usable file name: not empty once trimmed, at most 260 characters, none of * ? : \ < > " / |.
bool IsValidFileName(std::u16string_view name);
// An 8.3 name: valid, and with a dot after the first character at most 8 characters before the
// first dot (leading blanks trimmed) and 1 to 3 after it (trailing blanks trimmed); without a dot,
// or with a leading dot, at most 8 characters in all.
bool IsDos83FileName(std::u16string_view name);

class UFileDialog : public platform::framework::CFileDialog {
 public:
  using CFileDialog::CFileDialog;
  // kIdOk or kIdCancel; asks again while a "cfg" file type gets a name that is not 8.3.
  int DoModal();
  // True when the name may be accepted under the file type of 1-based index `filterIndex`.
  bool IsAcceptable(const std::u16string& path, std::uint32_t filterIndex) const;
};

}  // namespace office
