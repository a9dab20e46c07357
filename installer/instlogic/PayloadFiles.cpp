/*
 * Collects a payload's files in memory instead of on disk, by acting as the output of a
 * PayloadWriter, and takes catalogue paths apart.
 */
#include "PayloadFiles.h"

namespace instlogic {

bool PayloadFiles::CreateFile(const ContentNode&, const CQvsStringW& path) {
  // Map elements do not move when others are added, so the pointer stays good until Close. A
  // repeated path replaces the earlier content.
  m_current = &m_files[std::u16string(path.View())];
  m_current->clear();
  return true;
}

bool PayloadFiles::Write(uint32_t count, const uint8_t* bytes) {
  if (!m_current) return false;
  m_current->append(reinterpret_cast<const char*>(bytes), count);
  return true;
}

bool PayloadFiles::Close() {
  m_current = nullptr;
  return true;
}

bool ReadPayloadEntry(InstallerController& controller, const CQvsStringW& entry, PayloadFiles* files) {
  ResourceArchive& archive = controller.GetArchive();
  if (archive.FindEntry(entry) < 0) return true;
  PayloadWriter writer(nullptr, *files, controller.GetHalIn());
  // The writer has no target, so it would fail at the first folder without this.
  writer.DisableTargetPaths();
  return archive.ReadEntry(entry, writer) && writer.End();
}

bool SplitCatalogPath(const std::u16string& path, const char16_t* top, std::u16string* folder, CQvsStringW* file) {
  CQvsStringW text{std::u16string_view(path)};
  text.Replace(u'\\', u'/');
  const int first = text.Find(u'/');
  const int last = text.ReverseFind(u'/');
  // For top "cat", "cat/a/b/f.xml" gives folder "a/b" and file "f.xml"; "cat/f.xml" has one
  // separator and is refused.
  if (first < 0 || last <= first || text.Left(first).CompareNoCase(top) != 0) return false;
  *folder = std::u16string(text.Mid(first + 1, last - first - 1).View());
  *file = text.Mid(last + 1);
  return true;
}

}  // namespace instlogic
