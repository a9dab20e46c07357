/*
 * Repeats the file dialog until the user cancels or picks a name the chosen file type accepts:
 * DoModal hands the path and filter index to IsAcceptable, which tests the last path component
 * against the 8.3 rules only for a filter whose text contains "cfg".
 */
#include "u_file_dialog.h"

#include "app_messages.h"
#include "message_types.h"

namespace office {
namespace {

bool IsWhite(char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n'; }

}  // namespace

bool IsValidFileName(std::u16string_view name) {
  while (!name.empty() && IsWhite(name.front())) name.remove_prefix(1);
  while (!name.empty() && IsWhite(name.back())) name.remove_suffix(1);
  if (name.empty() || name.size() > 260) return false;
  return name.find_first_of(u"*?:\\<>\"/|") == std::u16string_view::npos;
}

bool IsDos83FileName(std::u16string_view name) {
  if (!IsValidFileName(name)) return false;
  const std::size_t dot = name.find(u'.');
  if (dot == std::u16string_view::npos || dot == 0) return name.size() <= 8;
  // The first dot splits the name: "job1.cfg" gives a base of 4 and an extension of 3 characters
  // and passes, while "longname1.cfg" fails with a base of 9.
  std::u16string_view base = name.substr(0, dot), extension = name.substr(dot + 1);
  while (!base.empty() && IsWhite(base.front())) base.remove_prefix(1);
  while (!extension.empty() && IsWhite(extension.back())) extension.remove_suffix(1);
  return !base.empty() && base.size() <= 8 && !extension.empty() && extension.size() <= 3;
}

bool UFileDialog::IsAcceptable(const std::u16string& path, std::uint32_t filterIndex) const {
  const auto filters = platform::framework::SplitFilter(m_ofn.lpstrFilter);
  // The index counts from 1, so filter 1 is filters[0]; 0 or an index past the list restricts
  // nothing.
  if (filterIndex == 0 || filterIndex > filters.size()) return true;
  if (filters[filterIndex - 1].first.find(u"cfg") == std::u16string::npos) return true;
  const std::size_t slash = path.find_last_of(u"/\\");
  return IsDos83FileName(slash == std::u16string::npos ? path : path.substr(slash + 1));
}

int UFileDialog::DoModal() {
  for (;;) {
    const int answer = CFileDialog::DoModal();
    if (answer != platform::ui::kIdOk || IsAcceptable(GetPathName(), m_ofn.nFilterIndex)) return answer;
    TellUser(u"Kestrad 5 file name must be in 8.3 format. Re-enter the file name.");
  }
}

}  // namespace office
