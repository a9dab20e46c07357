/*
 * Supplies the base behaviour that implementations of the system interface inherit unless they
 * override it. Optional operations report failure, a folder walk is built from path operations,
 * and the device type is remembered between calls. The typed registry helpers stack up: they
 * convert between values and little-endian bytes, pass these to QueryRegistryValue or
 * SetRegistryValue, and those open or create the key, do one operation and close it. An
 * implementation therefore gets the helpers by providing just the basic key operations.
 */
#include "HalAccess.h"

#include <cstring>

// --- Defaults for what an implementation may not offer ---

bool HalAccess::GetLockingProcesses(const CQvsStringW&, std::vector<LockingProcessInfo>* processes) {
  if (processes) processes->clear();
  return false;
}

bool HalAccess::RmStartSession(uint32_t* session) {
  if (session) *session = 0;
  return false;
}

bool HalAccess::RmRegisterResources(uint32_t, uint32_t, const RmProcessId*) { return false; }
bool HalAccess::RmShutdownApps(uint32_t) { return false; }
bool HalAccess::RmRestartApps(uint32_t) { return false; }
bool HalAccess::RmEndSession(uint32_t) { return false; }

bool HalAccess::CheckAccess(const CQvsStringW&, uint32_t* grantedMask) {
  if (grantedMask) *grantedMask = 0;
  return false;
}

namespace {

// A folder walked by path through the operations of a HalAccess.
class PathFolderHandle : public HalFolderHandle {
 public:
  // The handle keeps a reference to the HalAccess, which must outlive it and the handles that
  // Enter makes from it.
  PathFolderHandle(HalAccess& hal, CQvsStringW path) : hal_(hal), path_(std::move(path)) {}

  bool List(std::vector<HalFolderEntry>* entries) override {
    entries->clear();
    std::shared_ptr<FolderIterator> it;
    bool folder = false;
    // No iterator can mean an empty folder as well as an unreadable path. Exists settles it: an
    // existing folder gives success with an empty list.
    if (!hal_.CreateFolderIterator(path_, &it) || !it) return hal_.Exists(path_, &folder) && folder;
    // The iterator already stands on the first entry, so the entry is read before Next is called.
    do {
      const CQvsStringW name = it->GetName();
      // Following "." or ".." would lead a walk back into the same folder or out of the tree.
      if (name.IsEmpty() || name == CQvsStringW(u".") || name == CQvsStringW(u"..")) continue;
      HalFolderEntry entry;
      entry.name = name;
      entry.size = it->GetSize();
      entry.isFolder = it->IsFolder();
      entries->push_back(std::move(entry));
    } while (it->Next());
    return true;
  }
  std::unique_ptr<HalFolderHandle> Enter(const HalFolderEntry& entry) override {
    bool folder = false;
    const CQvsStringW path = Join(entry);
    // The entry may have vanished or changed kind since it was listed, so it is looked up again.
    if (!hal_.Exists(path, &folder) || !folder) return nullptr;
    return std::make_unique<PathFolderHandle>(hal_, path);
  }
  bool DeleteFile(const HalFolderEntry& entry) override { return hal_.DeleteFile(Join(entry)); }
  bool RemoveFolder(const HalFolderEntry& entry) override { return hal_.RemoveDirectory(Join(entry)); }

 private:
  CQvsStringW Join(const HalFolderEntry& entry) const {
    if (path_.IsEmpty()) return entry.name;
    const char16_t last = path_.GetAt(path_.GetLength() - 1);
    // A separator is added only when the folder does not end in one: "C:\data" and "x" give
    // "C:\data\x", while "/" and "x" give "/x".
    return last == u'/' || last == u'\\' ? path_ + entry.name : path_ + u"\\" + entry.name;
  }

  HalAccess& hal_;
  CQvsStringW path_;
};

}  // namespace

bool HalAccess::OpenFolderForWalk(const CQvsStringW& path, std::unique_ptr<HalFolderHandle>* parent,
                                  HalFolderEntry* entry) {
  CQvsStringW text = path;
  auto separator = [](char16_t c) { return c == u'/' || c == u'\\'; };
  while (text.GetLength() > 1 && separator(text.GetAt(text.GetLength() - 1))) text = text.Left(text.GetLength() - 1);
  // Trailing separators are gone by now, except that a lone "/" stays. For "C:\data\old\" the cut
  // is at 7, the name is "old" and the parent "C:\data". "/tmp" cuts at 0 and keeps "/" as its
  // parent; a bare name gets an empty parent path.
  int cut = text.GetLength() - 1;
  while (cut >= 0 && !separator(text.GetAt(cut))) --cut;
  const CQvsStringW name = text.Mid(cut + 1);
  // A path that is only a separator ends here too, since nothing follows the cut.
  if (name.IsEmpty() || name == CQvsStringW(u".") || name == CQvsStringW(u"..")) return false;
  *entry = HalFolderEntry();
  entry->name = name;
  bool folder = false;
  // A missing component does not make the call fail; it is described as a non-folder.
  entry->isFolder = Exists(text, &folder) && folder;
  *parent = std::make_unique<PathFolderHandle>(*this, cut < 0 ? CQvsStringW() : cut == 0 ? text.Left(1) : text.Left(cut));
  return true;
}

bool HalAccess::CreateSymbolicLink(const CQvsStringW&, const CQvsStringW&, bool) { return false; }

// Succeeds, unlike the other defaults, so a caller that flushes is not stopped where there is
// nothing to do.
bool HalAccess::FlushFile(HalHandle) { return true; }

bool HalAccess::MarkFileRunnable(HalHandle) { return false; }

bool HalAccess::GetShortcutFile(const ShortcutLink&, bool, CQvsStringW*, CQvsStringW*) { return false; }

bool HalAccess::WriteIniKey(const CQvsStringW&, const CQvsStringW&, const CQvsStringW&, const CQvsStringW&) {
  return false;
}

// --- Device identification cache ---

int32_t HalAccess::GetDeviceType(int32_t* type, bool refresh) {
  int32_t answer = m_deviceType;
  // Type 0 stands for not identified, so while the field stays 0 the system is asked again on
  // later calls.
  if (refresh || m_deviceType == 0) {
    m_deviceStatus = IdentifyDevice(&m_deviceType);
    answer = (m_deviceStatus == kDeviceNotFound || m_deviceStatus == kDeviceAccessDenied) ? 0 : m_deviceType;
  }
  if (type) *type = answer;
  return m_deviceStatus;
}

// --- Generic registry helpers ---

bool HalAccess::QueryRegistryValue(HalKey root, const CQvsStringW& path, int view, const CQvsStringW& name,
                                   uint32_t* type, uint8_t* data, uint32_t* size) {
  HalKey key = 0;
  // Reading does not create a missing key, whereas SetRegistryValue below does. In both, the
  // result is kept in a variable so that the key is closed after a failure too.
  if (!RegOpenKey(root, path, view, kRegModeReadOnly, &key)) return false;
  const bool ok = RegQueryValue(key, name, type, data, size);
  RegCloseKey(key);
  return ok;
}

bool HalAccess::SetRegistryValue(HalKey root, const CQvsStringW& path, int view, const CQvsStringW& name,
                                 uint32_t type, const uint8_t* data, uint32_t size) {
  HalKey key = 0;
  if (!RegCreateKey(root, path, view, &key)) return false;
  const bool ok = RegSetValue(key, name, type, data, size);
  RegCloseKey(key);
  return ok;
}

bool HalAccess::ReadRegistryDwordValue(HalKey root, const CQvsStringW& path, int view, const CQvsStringW& name,
                                       uint32_t* value) {
  if (value) *value = 0;
  uint8_t bytes[4] = {};
  uint32_t type = 0;
  uint32_t size = sizeof bytes;
  // Both type and size must fit; a value of another type is refused, not converted, and the result
  // stays 0.
  if (!QueryRegistryValue(root, path, view, name, &type, bytes, &size) || type != kRegDword || size != 4) {
    return false;
  }
  // The lowest byte comes first: 10 27 00 00 in hexadecimal gives 0x2710, which is 10000. The top
  // byte is widened to unsigned before the shift so that it cannot run into a sign bit.
  if (value) *value = bytes[0] | (bytes[1] << 8) | (bytes[2] << 16) | (static_cast<uint32_t>(bytes[3]) << 24);
  return true;
}

bool HalAccess::WriteRegistryDwordValue(HalKey root, const CQvsStringW& path, int view, const CQvsStringW& name,
                                        uint32_t value) {
  const uint8_t bytes[4] = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8),
                            static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 24)};
  return SetRegistryValue(root, path, view, name, kRegDword, bytes, 4);
}

namespace {

// UTF-16LE bytes of a text with its terminating NUL.
std::vector<uint8_t> TextBytes(const CQvsStringW& text) {
  std::vector<uint8_t> bytes;
  bytes.reserve((text.GetLength() + 1) * 2);
  // The loop runs one past the last character to take in the terminating NUL. "Ab" becomes the six
  // bytes 41 00 62 00 00 00.
  for (int i = 0; i <= text.GetLength(); ++i) {
    const char16_t c = text.GetAt(i);
    bytes.push_back(static_cast<uint8_t>(c));
    bytes.push_back(static_cast<uint8_t>(c >> 8));
  }
  return bytes;
}

std::u16string TextFromBytes(const std::vector<uint8_t>& bytes, uint32_t size) {
  // Rounding down drops an odd last byte. The vector must hold at least size bytes, which the
  // callers ensure by allocating more than the size first reported.
  std::u16string text(size / 2, u'\0');
  for (size_t i = 0; i < text.size(); ++i) text[i] = static_cast<char16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
  return text;
}

}  // namespace

bool HalAccess::WriteRegistryStringValue(HalKey root, const CQvsStringW& path, int view, const CQvsStringW& name,
                                         const CQvsStringW& text, bool expandable) {
  const std::vector<uint8_t> bytes = TextBytes(text);
  return SetRegistryValue(root, path, view, name, expandable ? kRegExpandSz : kRegSz, bytes.data(),
                          static_cast<uint32_t>(bytes.size()));
}

bool HalAccess::ReadRegistryStringValue(HalKey root, const CQvsStringW& path, int view, const CQvsStringW& name,
                                        CQvsStringW* text) {
  if (text) text->Empty();
  uint32_t type = 0;
  uint32_t size = 0;
  // The first query passes no buffer and learns only type and size; the second fetches the data.
  if (!QueryRegistryValue(root, path, view, name, &type, nullptr, &size)) return false;
  if (type != kRegSz && type != kRegExpandSz) return false;
  // The spare bytes keep the buffer non-empty for a value of size 0, so the second query is not
  // mistaken for another size request.
  std::vector<uint8_t> bytes(size + 2, 0);
  if (!QueryRegistryValue(root, path, view, name, &type, bytes.data(), &size)) return false;
  // The value may have been replaced between the two queries, so the type is checked again.
  if (type != kRegSz && type != kRegExpandSz) return false;
  std::u16string value = TextFromBytes(bytes, size);
  // Stored text may lack its NUL or carry data after it; without a NUL the whole value is kept.
  if (const size_t nul = value.find(u'\0'); nul != std::u16string::npos) value.resize(nul);
  if (text) *text = CQvsStringW(std::u16string_view(value));
  return true;
}

bool HalAccess::ReadRegistryMultiStringValue(HalKey root, const CQvsStringW& path, int view,
                                             const CQvsStringW& name, CQvsStringArray* texts) {
  if (texts) texts->clear();
  uint32_t type = 0;
  uint32_t size = 0;
  if (!QueryRegistryValue(root, path, view, name, &type, nullptr, &size)) return false;
  if (type != kRegMultiSz) return false;
  std::vector<uint8_t> bytes(size + 4, 0);
  if (!QueryRegistryValue(root, path, view, name, &type, bytes.data(), &size) || type != kRegMultiSz) return false;
  const std::u16string all = TextFromBytes(bytes, size);
  // For "a", NUL, "bc", NUL, NUL the ends found are 1 and 4, giving "a" and "bc". At position 5
  // the end equals the start, and this empty text closes the list.
  for (size_t start = 0; start < all.size();) {
    size_t end = all.find(u'\0', start);
    if (end == std::u16string::npos) end = all.size();  // a last text without its NUL
    if (end == start) break;
    if (texts) texts->Add(CQvsStringW(std::u16string_view(all).substr(start, end - start)));
    start = end + 1;
  }
  return true;
}
