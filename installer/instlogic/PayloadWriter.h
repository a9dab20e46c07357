// A payload: one package item's file tree plus its registry, environment-variable,
// file-association and script records, as a directory followed by the file data.
//
// Stream (little-endian): u64 directory size (from the stream's start, this field included),
// u32 top-level count, then the entries depth-first. Entry: u32 isFile, u16 name length, UTF-16LE
// name, u32 flags, then u64 size (file) or u32 child count and the children (folder). A top-level
// folder with exactly one child named "__REGISTRY__", "__ENV_VARS__", "__FILE_ASSOCIATIONS__" or
// "__FEATURE_SCRIPTS__" (any case) carries that record text instead of a folder. The file data
// follows the directory in directory order.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <vector>

#include "Adler32.h"
#include "ArchiveEntrySink.h"
#include "FolderNode.h"
#include "HalAccess.h"
#include "PackageItem.h"

namespace instlogic {

// The receiver of an extraction: folders and files in payload order.
class PayloadOutput {
 public:
  virtual ~PayloadOutput() = default;
  virtual bool CreateFolder(const ContentNode& node, const CQvsStringW& path) = 0;
  virtual bool CreateFile(const ContentNode& node, const CQvsStringW& path) = 0;
  // Into the file created last.
  virtual bool Write(uint32_t count, const uint8_t* bytes) = 0;
  virtual bool Close() = 0;
  // Takes a file of the target away; false when the receiver cannot.
  virtual bool RemoveFile(const CQvsStringW& path) {
    (void)path;
    return false;
  }
};

// Resolves the top-level folder names of a payload ("<TARGETDIR>" and the other folder
// variables) to folders on the installation target.
class InstallTarget {
 public:
  using Resolver = std::function<bool(const CQvsStringW& variable, CQvsStringW* folder)>;
  explicit InstallTarget(Resolver resolver) : m_resolver(std::move(resolver)) {}
  // The target path of a node below top-level folder `top`, `rest` the "/"-separated path below
  // it. False when the variable cannot be resolved or any part could leave its root (".", "..",
  // a separator, a drive colon, a control character, an empty name).
  bool GetItemTargetPath(const CQvsStringW& top, const CQvsStringW& rest, CQvsStringW* path) const;

 private:
  Resolver m_resolver;
};

// A directory that cannot be read: a read past its end, a name that cannot be a path.
class PayloadFormatError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct WrittenFileRecord {
  CQvsStringW path;
  uint64_t size = 0;
  uint32_t checksum = 0;
};

class PayloadWriter : public ArchiveEntrySink {
 public:
  // `target` may be null when target paths are disabled.
  PayloadWriter(const InstallTarget* target, PayloadOutput& output, Ref<HalAccess> hal);

  void Begin(uint64_t total) override;
  // False when the directory is malformed, a name is refused, the output fails, or bytes arrive
  // after the last entry.
  bool Write(uint32_t count, const uint8_t* bytes) override;
  // True when every entry has been handled (and the records read).
  bool End() override;

  Ref<Feature> GetFeature() const { return m_feature; }
  // Each node's own path ("top/below") goes to the output instead of its target path.
  void DisableTargetPaths() { m_targetPaths = false; }
  // After a failed pass: keeps the files already in place (size and checksum match on the
  // target) so that the next pass skips them; *bytesToRedo gets the bytes that must be written
  // again.
  void PrepareResume(uint64_t* bytesToRedo);
  // Total size of the file data the directory announces.
  uint64_t GetFileDataSize() const { return m_fileDataSize; }
  const std::vector<WrittenFileRecord>& GetWrittenFiles() const { return m_written; }
  // The reason of the last failure, for the log.
  const CQvsStringW& GetError() const { return m_error; }

 private:
  struct EntryRecord {
    uint32_t kind;  // 0 folder, 1 file, 2..5 record texts
    Ref<ContentNode> node;
    uint64_t size;
    CQvsStringW top;
    CQvsStringW rest;
  };
  void ParseDirectory(const uint8_t* bytes, size_t size);
  void ParseEntry(class DirectoryReader& reader, const Ref<FolderNode>& parent, const CQvsStringW& top,
                  const CQvsStringW& rest, int depth);
  bool HandleEntries(const uint8_t* bytes, size_t size);
  bool BuildRecords();
  bool Fail(const char16_t* why);

  const InstallTarget* m_target;
  PayloadOutput& m_output;
  Ref<HalAccess> m_hal;
  Ref<Feature> m_feature;
  uint64_t m_total = 0;
  bool m_parsed = false;
  std::vector<uint8_t> m_directory;
  uint64_t m_directorySize = 0;
  std::vector<EntryRecord> m_entries;
  size_t m_current = 0;
  uint64_t m_received = 0;
  bool m_started = false;  // the current entry was created on the output
  CQvsStringW m_currentPath;
  size_t m_skip = 0;
  std::vector<uint8_t> m_records[4];
  Adler32 m_sum;
  std::vector<WrittenFileRecord> m_written;
  bool m_targetPaths = true;
  uint64_t m_fileDataSize = 0;
  CQvsStringW m_error;
};

// Keeps the first file of a payload as text (a licence): UTF-16 after a byte-order mark of
// either order, else UTF-8.
class PayloadTextCollector : public PayloadOutput {
 public:
  explicit PayloadTextCollector(CQvsStringW* text) : m_text(text) {}
  bool CreateFolder(const ContentNode&, const CQvsStringW&) override { return true; }
  bool CreateFile(const ContentNode&, const CQvsStringW&) override { return !m_closed; }
  bool Write(uint32_t count, const uint8_t* bytes) override;
  bool Close() override;

 private:
  CQvsStringW* m_text;
  std::vector<uint8_t> m_bytes;
  bool m_closed = false;
};

// True for a name a payload may use for a folder or file: not empty, not "." or "..", no
// separator, drive colon, NUL or other control character.
bool IsPlaceableName(const CQvsStringW& name);

}  // namespace instlogic
