/*
 * Turns a payload stream, arriving in blocks of any size, into calls on an output. Write gathers
 * the directory until it is complete; ParseDirectory and ParseEntry then build the feature's
 * folder tree and a flat entry list, and HandleEntries cuts the following data into files and
 * record texts along that list. The position is kept in m_current and m_received, so a block may
 * end anywhere. After the last entry BuildRecords reads the records into the same feature. A pass
 * is Begin, Write calls, then End; PrepareResume comes between a failed pass and the next.
 */
#include "PayloadWriter.h"

#include <algorithm>
#include <cstring>

#include "FeatureRecordsHandler.h"
#include "InstallerVariables.h"
#include "InstallLogLines.h"
#include "PathHelpers.h"
#include "RegistryModel.h"
#include "XmlReader.h"
#include "qvs_encoding.h"

namespace instlogic {

namespace {

// A directory larger than this is refused before anything is buffered: real payload
// directories are a few hundred kilobytes.
constexpr uint64_t kMaxDirectorySize = 64ull << 20;
constexpr int kMaxDepth = 256;

const char16_t* const kRecordNames[4] = {u"__REGISTRY__", u"__ENV_VARS__", u"__FILE_ASSOCIATIONS__",
                                         u"__FEATURE_SCRIPTS__"};

bool IsSeparator(char16_t c) { return c == u'/' || c == u'\\'; }

// Appends the parts of `text` to `path` with "/"; empty parts are dropped, any other part must
// be placeable.
bool AppendParts(const CQvsStringW& text, CQvsStringW* path) {
  // The loop also runs for the position just past the end, which yields an empty part and is
  // dropped. "a//b/" therefore appends "a" and "b", giving "a/b" on an empty path.
  int start = 0;
  const int length = text.GetLength();
  while (start <= length) {
    int end = start;
    while (end < length && !IsSeparator(text.GetAt(end))) ++end;
    const CQvsStringW part = text.Mid(start, end - start);
    if (!part.IsEmpty()) {
      if (!IsPlaceableName(part)) return false;
      if (!path->IsEmpty() && !IsSeparator(path->GetAt(path->GetLength() - 1))) *path += u'/';
      *path += part;
    }
    start = end + 1;
  }
  return true;
}

// A top-level folder name: a variable in angle brackets, optionally followed by a relative
// path, or a plain folder name.
bool IsTopLevelName(const CQvsStringW& name) {
  if (name.IsEmpty()) return false;
  if (name.GetAt(0) == u'<') {
    const int close = name.Find(u'>');
    // "<>" has its bracket at index 1 and is refused; the shortest accepted variable is one
    // character long, as in "<A>".
    if (close < 2) return false;
    // Only the check is wanted here; the joined path is thrown away.
    CQvsStringW discard(u"x");
    return AppendParts(name.Mid(close + 1), &discard);
  }
  return IsPlaceableName(name);
}

}  // namespace

// Both the parser and the path building rely on this test. Refusing separators and ".." means that
// one name adds exactly one level and never climbs.
bool IsPlaceableName(const CQvsStringW& name) {
  if (name.IsEmpty() || name == CQvsStringW(u".") || name == CQvsStringW(u"..")) return false;
  for (char16_t c : name.View()) {
    if (c < 0x20 || c == 0x7F || c == u'/' || c == u'\\' || c == u':') return false;
  }
  return true;
}

bool InstallTarget::GetItemTargetPath(const CQvsStringW& top, const CQvsStringW& rest, CQvsStringW* path) const {
  path->Empty();
  CQvsStringW result;
  CQvsStringW below;
  if (!top.IsEmpty() && top.GetAt(0) == u'<') {
    const int close = top.Find(u'>');
    // The resolver gets the name with its brackets. A missing resolver or an empty folder counts
    // as failure, since the parts would otherwise be joined to nothing and end up outside the
    // target.
    if (close < 2 || !m_resolver || !m_resolver(top.Left(close + 1), &result) || result.IsEmpty()) return false;
    below = top.Mid(close + 1);
  } else {
    // A plain top-level name stands for a folder of that name in the target folder.
    if (!m_resolver || !m_resolver(u"<TARGETDIR>", &result) || result.IsEmpty()) return false;
    below = top;
  }
  // The root comes from the target itself; everything below it must stay below it.
  result = NormalizeSeparators(result);
  while (result.GetLength() > 1 && IsSeparator(result.GetAt(result.GetLength() - 1))) result.Delete(result.GetLength() - 1);
  // For top "<A>/bin" and rest "x/f.dll" this adds "bin", "x" and "f.dll" to the folder resolved
  // for "<A>". On a refusal *path stays empty, because the result is copied out last.
  if (!AppendParts(below, &result) || !AppendParts(rest, &result)) return false;
  *path = result;
  return true;
}

// Reads little-endian values in order from a buffer it does not own. Reads go through Take, so
// running past the end surfaces as one exception type that Write turns into a failure.
class DirectoryReader {
 public:
  DirectoryReader(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}
  const uint8_t* Take(size_t count) {
    // m_pos never exceeds m_size, so the subtraction cannot wrap; adding count to m_pos instead
    // could overflow.
    if (count > m_size - m_pos) throw PayloadFormatError("payload directory ends early");
    const uint8_t* at = m_data + m_pos;
    m_pos += count;
    return at;
  }
  uint16_t U16() {
    const uint8_t* p = Take(2);
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
  }
  uint32_t U32() {
    const uint8_t* p = Take(4);
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
  }
  uint64_t U64() {
    const uint64_t low = U32();
    return low | (static_cast<uint64_t>(U32()) << 32);
  }
  // The length counts UTF-16 units, not bytes: a length of 3 takes 6 bytes after the length field.
  CQvsStringW Name() {
    const uint16_t length = U16();
    const uint8_t* p = Take(2u * length);
    std::u16string text(length, u'\0');
    for (uint16_t i = 0; i < length; ++i) text[i] = static_cast<char16_t>(p[2 * i] | (p[2 * i + 1] << 8));
    return CQvsStringW(text.c_str(), static_cast<int>(text.size()));
  }

 private:
  const uint8_t* m_data;
  size_t m_size;
  size_t m_pos = 0;
};

PayloadWriter::PayloadWriter(const InstallTarget* target, PayloadOutput& output, Ref<HalAccess> hal)
    : m_target(target), m_output(output), m_hal(std::move(hal)), m_feature(std::make_shared<Feature>()) {}

// Rewinds the position but leaves m_skip and m_written alone, as they carry the result of
// PrepareResume into the next pass.
void PayloadWriter::Begin(uint64_t total) {
  m_total = total;
  m_parsed = false;
  m_current = 0;
  m_received = 0;
  m_started = false;
}

bool PayloadWriter::Fail(const char16_t* why) {
  m_error = why;
  WriteInstallLogBanner(m_error);
  return false;
}

bool PayloadWriter::Write(uint32_t count, const uint8_t* bytes) {
  if (!m_parsed) {
    // The directory is gathered until its size field and then all of it is at hand.
    const uint8_t* from = bytes;
    size_t left = count;
    // The size field itself may be split over several blocks, so its 8 bytes are completed first.
    // They stay in m_directory because the announced size includes them.
    if (m_directory.size() < 8) {
      const size_t take = std::min<size_t>(8 - m_directory.size(), left);
      m_directory.insert(m_directory.end(), from, from + take);
      from += take;
      left -= take;
      if (m_directory.size() < 8) return true;
      m_directorySize = 0;
      for (int i = 7; i >= 0; --i) m_directorySize = (m_directorySize << 8) | m_directory[static_cast<size_t>(i)];
      // 12 is the smallest possible directory: the 8-byte size and the 4-byte top-level count. The
      // upper limit also makes the cast to size_t below lossless.
      if (m_directorySize < 12 || m_directorySize > kMaxDirectorySize) return Fail(u"The payload directory size is not valid");
    }
    const size_t need = static_cast<size_t>(m_directorySize) - m_directory.size();
    const size_t take = std::min(need, left);
    m_directory.insert(m_directory.end(), from, from + take);
    from += take;
    left -= take;
    if (m_directory.size() < m_directorySize) return true;
    try {
      ParseDirectory(m_directory.data(), m_directory.size());
    } catch (const PayloadFormatError&) {
      m_entries.clear();
      return Fail(u"The payload directory is damaged");
    }
    // The block that completes the directory may already hold file data. This call is also needed
    // when nothing is left over, since leading folders and empty files are created without waiting
    // for data.
    return HandleEntries(from, left);
  }
  return HandleEntries(bytes, count);
}

void PayloadWriter::ParseDirectory(const uint8_t* bytes, size_t size) {
  m_parsed = true;
  m_entries.clear();
  m_fileDataSize = 0;
  DirectoryReader reader(bytes, size);
  reader.Take(8);
  const uint32_t topCount = reader.U32();
  // A false, huge count cannot run on for long: each entry consumes bytes, and the reader throws
  // at the end of the buffer.
  for (uint32_t i = 0; i < topCount; ++i) ParseEntry(reader, nullptr, CQvsStringW(), CQvsStringW(), 0);
  // The directory must be used up exactly: anything else means a damaged size or count.
  try {
    // Here the exception is the good outcome: failing to take one more byte proves that the
    // directory was used up.
    reader.Take(1);
  } catch (const PayloadFormatError&) {
    return;
  }
  throw PayloadFormatError("bytes after the payload directory");
}

void PayloadWriter::ParseEntry(DirectoryReader& reader, const Ref<FolderNode>& parent, const CQvsStringW& top,
                               const CQvsStringW& rest, int depth) {
  // The recursion follows the nesting in the stream, so the limit protects the stack. Top-level
  // entries have depth 0.
  if (depth > kMaxDepth) throw PayloadFormatError("payload directory nested too deep");
  const uint32_t isFile = reader.U32();
  const CQvsStringW name = reader.Name();
  const uint32_t flags = reader.U32();
  if (isFile) {
    const uint64_t size = reader.U64();
    // A file needs a parent folder, as its path is made of that folder's top and rest; a file at
    // the top level is refused.
    if (!parent || !IsPlaceableName(name)) throw PayloadFormatError("payload file name refused");
    // Testing against the remaining room keeps the sum from wrapping.
    if (size > ~uint64_t{0} - m_fileDataSize) throw PayloadFormatError("payload sizes overflow");
    m_fileDataSize += size;
    auto file = std::make_shared<FileNode>(name);
    file->SetFlags(static_cast<int>(flags));
    parent->AddChild(file);
    m_entries.push_back({1, file, size, top, rest.IsEmpty() ? name : rest + u"/" + name});
    return;
  }
  const uint32_t children = reader.U32();
  if (!parent) {
    if (children == 1) {
      for (int k = 0; k < 4; ++k) {
        if (name.CompareNoCase(kRecordNames[k]) != 0) continue;
        // These reads step over the single child's file marker, name and flags; only its size
        // matters. Kinds become 2 to 5 in the order of kRecordNames. No node joins the tree, and
        // the size is not added to m_fileDataSize.
        reader.U32();
        reader.Name();
        reader.U32();
        const uint64_t size = reader.U64();
        m_entries.push_back({static_cast<uint32_t>(k + 2), nullptr, size, CQvsStringW(), CQvsStringW()});
        return;
      }
    }
    if (!IsTopLevelName(name)) throw PayloadFormatError("payload folder name refused");
  } else if (!IsPlaceableName(name)) {
    throw PayloadFormatError("payload folder name refused");
  }
  auto folder = std::make_shared<FolderNode>(name);
  folder->SetFlags(static_cast<int>(flags));
  if (parent) parent->AddChild(folder);
  else m_feature->AddRootFolder(folder);
  const CQvsStringW folderTop = parent ? top : name;
  // The top folder has an empty rest, its child "bin" gets "bin", and a folder "x" in that gets
  // "bin/x", while top is handed down unchanged. The folder is listed before its children so that
  // it exists when they are created.
  const CQvsStringW folderRest = !parent ? CQvsStringW() : rest.IsEmpty() ? name : rest + u"/" + name;
  m_entries.push_back({0, folder, 0, folderTop, folderRest});
  for (uint32_t i = 0; i < children; ++i) ParseEntry(reader, folder, folderTop, folderRest, depth + 1);
}

bool PayloadWriter::HandleEntries(const uint8_t* bytes, size_t size) {
  size_t pos = 0;
  while (m_current < m_entries.size()) {
    EntryRecord& e = m_entries[m_current];
    // Skipped entries still consume their bytes from the stream, otherwise the data of later files
    // would be misaligned, but nothing reaches the output.
    const bool skipped = m_current < m_skip;
    if (!m_started && !skipped) {
      if (e.kind <= 1) {
        // An empty file does not wait, since no byte will ever come for it.
        if (e.kind == 1 && e.size > 0 && pos == size) return true;  // wait for the file's first byte
        if (m_targetPaths) {
          if (!m_target || !m_target->GetItemTargetPath(e.top, e.rest, &m_currentPath)) {
            return Fail(u"A payload path would leave its folder");
          }
        } else {
          m_currentPath = e.rest.IsEmpty() ? e.top : e.top + u"/" + e.rest;
        }
        if (e.kind == 0) {
          const bool ok = m_output.CreateFolder(*e.node, m_currentPath);
          LogCreateFolder(m_currentPath, ok);
          if (!ok) return false;
        } else {
          const bool ok = m_output.CreateFile(*e.node, m_currentPath);
          LogCreateFile(m_currentPath, ok);
          if (!ok) return false;
          m_sum.Reset();
        }
      }
      m_started = true;
    }
    // With an entry of 10 bytes, 4 received and 3 left in the block, 3 are taken and the function
    // returns to wait for the last 3. Folders have size 0 and finish in the same round.
    const uint64_t want = e.size - m_received;
    const size_t take = static_cast<size_t>(std::min<uint64_t>(want, size - pos));
    if (take && !skipped) {
      if (e.kind == 1) {
        if (!m_output.Write(static_cast<uint32_t>(take), bytes + pos)) {
          LogWriteFailure();
          return false;
        }
        m_sum.Update(static_cast<uint32_t>(take), bytes + pos);
      } else if (e.kind >= 2) {
        m_records[e.kind - 2].insert(m_records[e.kind - 2].end(), bytes + pos, bytes + pos + take);
      }
    }
    pos += take;
    m_received += take;
    if (m_received < e.size) return true;  // the block is used up
    if (e.kind == 1 && !skipped) {
      m_written.push_back({m_currentPath, e.size, m_sum.Finish()});
      if (!m_output.Close()) {
        LogCloseFailure();
        return false;
      }
    }
    ++m_current;
    m_received = 0;
    m_started = false;
    // Records are read as soon as the last entry is complete, so a payload ending in a folder or
    // empty file gets here as well.
    if (m_current == m_entries.size() && !BuildRecords()) return Fail(u"The payload's records cannot be read");
  }
  if (pos != size) return Fail(u"The payload holds more data than its directory announces");
  return true;
}

bool PayloadWriter::BuildRecords() {
  // Record 0 goes to the registry model, the other three through one kind of XML handler. An empty
  // record is skipped, not treated as an error.
  if (!m_records[0].empty() && !m_feature->GetRegistryModel()->LoadXml(m_records[0])) return false;
  for (int k = 1; k < 4; ++k) {
    if (m_records[k].empty()) continue;
    FeatureRecordsXmlHandler handler(m_feature.get());
    XmlReader reader;
    if (!reader.SetInput(m_records[k].data(), m_records[k].size()) || !reader.Parse(handler)) return false;
  }
  return true;
}

bool PayloadWriter::End() { return m_parsed && m_current == m_entries.size(); }

void PayloadWriter::PrepareResume(uint64_t* bytesToRedo) {
  *bytesToRedo = 0;
  CQvsStringArray paths;
  for (const WrittenFileRecord& w : m_written) paths.Add(w.path);
  std::vector<FileChecksumRecord> sums;
  // Checksums are matched to m_written by position, so a list of another length is useless.
  // Without a usable list nothing is skipped and all files written so far count as bytes to redo.
  const bool checked = m_hal && m_hal->GetFilesChecksums(paths, &sums) && sums.size() == m_written.size();
  size_t matched = 0;
  size_t stop = 0;
  if (checked) {
    // File entries and written files run in the same order, so they are compared in step and the
    // first difference ends the match. If files of 10, 20 and 30 bytes were written and the second
    // differs, one is kept, the next pass starts with the second, and 50 bytes plus those received
    // for the unfinished entry must be redone.
    for (stop = 0; stop < m_entries.size(); ++stop) {
      const EntryRecord& e = m_entries[stop];
      if (e.kind != 1) continue;
      if (matched >= m_written.size()) break;
      const WrittenFileRecord& w = m_written[matched];
      const FileChecksumRecord& s = sums[matched];
      const bool same = e.size == 0 || (w.size == e.size && e.size < (uint64_t{1} << 32) && s.size == w.size &&
                                        s.checksum == w.checksum);
      if (!same) break;
      ++matched;
    }
  }
  m_skip = checked ? stop : 0;
  if (!checked) matched = 0;
  for (size_t i = matched; i < m_written.size(); ++i) *bytesToRedo += m_written[i].size;
  m_written.resize(matched);
  *bytesToRedo += m_received;
  m_directorySize = 0;
  m_parsed = false;
  m_directory.clear();
  for (auto& r : m_records) r.clear();
  m_entries.clear();
  m_current = 0;
  m_received = 0;
  m_started = false;
  // The next pass parses the directory again and would add the folders twice to the old tree. A
  // feature fetched before this call is not the one being filled afterwards.
  m_feature = std::make_shared<Feature>();
}

bool PayloadTextCollector::Write(uint32_t count, const uint8_t* bytes) {
  if (m_closed) return false;
  m_bytes.insert(m_bytes.end(), bytes, bytes + count);
  return true;
}

bool PayloadTextCollector::Close() {
  if (!m_closed) {
    m_closed = true;
    if (m_bytes.size() >= 2 && ((m_bytes[0] == 0xFF && m_bytes[1] == 0xFE) || (m_bytes[0] == 0xFE && m_bytes[1] == 0xFF))) {
      const bool little = m_bytes[0] == 0xFF;
      std::u16string text;
      // FF FE 41 00 and FE FF 00 41 both give "A". A single byte left at the end is dropped.
      for (size_t i = 2; i + 1 < m_bytes.size(); i += 2) {
        text += little ? static_cast<char16_t>(m_bytes[i] | (m_bytes[i + 1] << 8))
                       : static_cast<char16_t>((m_bytes[i] << 8) | m_bytes[i + 1]);
      }
      *m_text = CQvsStringW(text.c_str(), static_cast<int>(text.size()));
    } else {
      DecodeUtf8(m_bytes.data(), m_bytes.data() + m_bytes.size(), m_text);
    }
  }
  return true;
}

}  // namespace instlogic
