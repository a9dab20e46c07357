/*
 * Builds installer test data in layers, from a tree of nodes to a finished archive file.
 * BuildPayload flattens a tree into a little-endian directory followed by the file contents.
 * EncodeLzmaAlone or EncodeZlib can pack that stream, and WriteArchive hands entries whose bytes
 * are already packed to the archive writer. The fileDataSize that BuildPayload reports counts file
 * contents only, without the directory. PackageXml makes the description text separately, and
 * Record can wrap such text as a payload entry.
 */
#include "TestPackage.h"

#include <lzma.h>
#include <zlib.h>

#include <stdexcept>

#include "ArchiveWriter.h"
#include "HalAccessLocal.h"

namespace testpackage {

namespace {

// Writes the low `bytes` bytes of value, lowest first: 0x0102 in 4 bytes becomes 02 01 00 00.
// Higher bits are dropped silently, so the caller must pick a width that fits.
void PutLe(std::vector<uint8_t>& out, uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

// The length prefix counts UTF-16 units, not bytes: "data.xml" is written as 8 followed by 16
// bytes. A name must stay within 65535 units to fit the prefix.
void PutName(std::vector<uint8_t>& out, const std::u16string& name) {
  PutLe(out, name.size(), 2);
  for (char16_t c : name) PutLe(out, c, 2);
}

// Non-empty data wins over zeroBytes. PutData makes the same choice, so the size in the directory
// matches the bytes written.
uint64_t FileSize(const Node& n) { return n.data.empty() ? n.zeroBytes : n.data.size(); }

// Writes a folder before its children, depth first. No data offset is stored, so PutData has to
// visit the files in this same order.
void PutEntry(std::vector<uint8_t>& dir, const Node& n, uint64_t* total) {
  PutLe(dir, n.isFile ? 1 : 0, 4);
  PutName(dir, n.name);
  PutLe(dir, n.flags, 4);
  if (n.isFile) {
    PutLe(dir, FileSize(n), 8);
    *total += FileSize(n);
    return;
  }
  PutLe(dir, n.children.size(), 4);
  for (const Node& c : n.children) PutEntry(dir, c, total);
}

void PutData(std::vector<uint8_t>& out, const Node& n) {
  if (n.isFile) {
    if (!n.data.empty()) out.insert(out.end(), n.data.begin(), n.data.end());
    else out.resize(out.size() + n.zeroBytes, 0);
    return;
  }
  for (const Node& c : n.children) PutData(out, c);
}

}  // namespace

Node File(std::u16string name, std::string data, uint32_t flags) {
  Node n;
  n.isFile = true;
  n.name = std::move(name);
  n.data = std::move(data);
  n.flags = flags;
  return n;
}

Node Folder(std::u16string name, std::vector<Node> children, uint32_t flags) {
  Node n;
  n.name = std::move(name);
  n.children = std::move(children);
  n.flags = flags;
  return n;
}

Node Record(std::u16string name, std::string xml) {
  // The record text starts with the UTF-8 byte order mark, and the mark counts towards the file's
  // size.
  return Folder(std::move(name), {File(u"data.xml", "\xEF\xBB\xBF" + xml)});
}

std::vector<uint8_t> BuildPayload(const std::vector<Node>& top, uint64_t* fileDataSize) {
  std::vector<uint8_t> dir;
  uint64_t total = 0;
  // Reserves room for the directory size, which is known only after the entries are written.
  PutLe(dir, 0, 8);
  PutLe(dir, top.size(), 4);
  for (const Node& n : top) PutEntry(dir, n, &total);
  // The size includes this field and the count, so it is also the offset of the first file's data.
  // One top-level file "a" with 3 bytes gives 8 + 4 + 20 = 32, and its data starts at byte 32.
  // This must run before PutData makes the vector longer.
  for (int i = 0; i < 8; ++i) dir[static_cast<size_t>(i)] = static_cast<uint8_t>(dir.size() >> (8 * i));
  for (const Node& n : top) PutData(dir, n);
  if (fileDataSize) *fileDataSize = total;
  return dir;
}

std::vector<uint8_t> EncodeLzmaAlone(const std::vector<uint8_t>& data, bool knownSize, uint32_t preset) {
  lzma_options_lzma options;
  if (lzma_lzma_preset(&options, preset)) throw std::runtime_error("lzma preset");
  options.dict_size = 1u << 24;
  lzma_stream strm = LZMA_STREAM_INIT;
  std::vector<uint8_t> out;
  if (knownSize) {
    // The raw coder without an end marker, behind a header that carries the size.
    options.ext_flags = 0;
    options.ext_size_low = static_cast<uint32_t>(data.size());
    options.ext_size_high = static_cast<uint32_t>(static_cast<uint64_t>(data.size()) >> 32);
    lzma_filter filters[2] = {{LZMA_FILTER_LZMA1EXT, &options}, {LZMA_VLI_UNKNOWN, nullptr}};
    if (lzma_raw_encoder(&strm, filters) != LZMA_OK) throw std::runtime_error("lzma raw encoder");
    // Packs the three coder settings into the one property byte of the LZMA-alone header. With lc
    // 3, lp 0 and pb 2 it is (2 * 5 + 0) * 9 + 3 = 93. The raw encoder writes no header, so all 13
    // bytes are put here by hand.
    out.push_back(static_cast<uint8_t>((options.pb * 5 + options.lp) * 9 + options.lc));
    PutLe(out, options.dict_size, 4);
    PutLe(out, data.size(), 8);
  } else if (lzma_alone_encoder(&strm, &options) != LZMA_OK) {
    throw std::runtime_error("lzma alone encoder");
  }
  strm.next_in = data.data();
  strm.avail_in = data.size();
  uint8_t buffer[65536];
  for (;;) {
    strm.next_out = buffer;
    strm.avail_out = sizeof buffer;
    // All input is handed over at once, so LZMA_FINISH is right from the first call. Each round
    // adds only the filled part of the buffer, and the last round may deliver bytes together with
    // LZMA_STREAM_END.
    const lzma_ret ret = lzma_code(&strm, LZMA_FINISH);
    out.insert(out.end(), buffer, buffer + (sizeof buffer - strm.avail_out));
    if (ret == LZMA_STREAM_END) break;
    if (ret != LZMA_OK) throw std::runtime_error("lzma encode");
  }
  lzma_end(&strm);
  return out;
}

std::vector<uint8_t> EncodeZlib(const std::vector<uint8_t>& data) {
  // compressBound gives the worst case; compress then sets size to the real length and the vector
  // is cut to it.
  uLongf size = compressBound(data.size());
  std::vector<uint8_t> out(size);
  if (compress(out.data(), &size, data.data(), data.size()) != Z_OK) throw std::runtime_error("zlib");
  out.resize(size);
  return out;
}

bool WriteArchive(const std::filesystem::path& file, const std::vector<Entry>& entries, const std::string& prefix) {
  auto hal = std::make_shared<HalAccessWin32>();
  const CQvsStringW path(file.string().c_str(), 65001u);
  const HalHandle handle = hal->CreateFile(path);
  if (handle == kHalNoHandle) return false;
  if (!prefix.empty() && hal->WriteFile(handle, prefix.data(), static_cast<uint32_t>(prefix.size())) !=
                             static_cast<int32_t>(prefix.size())) {
    hal->CloseFile(handle);
    return false;
  }
  // The archive begins behind the prefix, so the writer is told that starting offset.
  instlogic::ArchiveWriter writer(hal, handle, prefix.size());
  int error = 0;
  for (const Entry& e : entries) {
    instlogic::MemoryDataSource source(e.stored);
    if (!writer.AddEntry(CQvsStringW(e.name.c_str(), static_cast<int>(e.name.size())), e.kind, source, e.contentSize, &error)) {
      return false;
    }
  }
  return writer.Finish(&error);
}

std::string PackageXml(const std::string& folderName, const std::vector<std::string>& featureNames,
                       const std::string& programUuid, const std::string& programVersion,
                       const std::string& featureVersion) {
  std::string xml =
      "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<data>\n <Version>3</Version>\n"
      " <ProgramName>Halcyra Survey</ProgramName>\n <ProgramVersion>" + programVersion + "</ProgramVersion>\n"
      " <Author>Quorvane</Author>\n <PackageUuid>" + programUuid + "</PackageUuid>\n"
      " <Variable Type=\"InstallFolderWindows\" Value=\"&lt;PROGRAM_FILES&gt;\\" + folderName + "\"/>\n"
      " <features>\n  <Feature Name=\"Feature\" Prompt=\"All\" FullInst=\"Yes\" ReqSpace=\"0\" Digest=\"\" Version=\"\">\n";
  // Names and versions go into the XML unescaped, so callers must pass text without markup
  // characters. The features nest under the root "Feature", which gives paths such as
  // "Feature/Core".
  for (const std::string& name : featureNames) {
    xml += "   <Feature Name=\"" + name + "\" Prompt=\"" + name +
           "\" FullInst=\"Yes\" ReqSpace=\"0\" Digest=\"\" Version=\"" + featureVersion + "\" Presel=\"Default\"/>\n";
  }
  xml += "  </Feature>\n </features>\n</data>\n";
  return xml;
}

std::string Utf8(const std::u16string& text) {
  // The result is read back as a C string, so it ends at the first null character.
  const CQvsStringA bytes(CQvsStringW(text.c_str(), static_cast<int>(text.size())).c_str(), 65001u);
  return std::string(bytes.c_str());
}

}  // namespace testpackage
