// Small helpers the job document's files share: the temporary folder, messages, path texts.
#pragma once

#include <string>
#include <string_view>

namespace office {

// The folder the job's working folders go in: TMPDIR or /tmp.
std::u16string JobTempFolder();

// The user's private temporary folder (owned by the user, mode 0700, never another user's or a
// link planted in the shared one): for the short-lived copies others must not read or replace
// (comparison copies, previews, extracted version-5 archives). Empty when it cannot be made.
std::u16string PrivateTempFolder();
// Shows the text to the user (through the message-box service).
void TellUser(const std::u16string& text);
// True when the file name ends in `extension` (compared without regard to case).
bool HasExtensionNoCase(std::u16string_view path, std::u16string_view extension);
// An existing regular file that we may write.
bool IsWritableFile(const std::u16string& path);

// The program's wait cursor (the installed wait-cursor hook; nothing without one) for the
// lifetime of the object.
class ScopedWaitCursor {
 public:
  ScopedWaitCursor();
  ~ScopedWaitCursor();
  ScopedWaitCursor(const ScopedWaitCursor&) = delete;
  ScopedWaitCursor& operator=(const ScopedWaitCursor&) = delete;

 private:
  bool begun_ = false;
};

}  // namespace office
