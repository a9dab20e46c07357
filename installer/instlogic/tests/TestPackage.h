// Test support: payload streams, LZMA-alone streams and whole installer archives built with our
// archive writer, for tests, benchmarks and fuzz seeds. Not part of the installer.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "HalAccess.h"

namespace testpackage {

// One node of a payload tree. A top-level folder named "__REGISTRY__" (and the other record
// names) with one file child carries that file's data as the record text.
struct Node {
  bool isFile = false;
  std::u16string name;
  uint32_t flags = 0;
  std::string data;
  uint64_t zeroBytes = 0;  // a file of this many zero bytes when data is empty (large files)
  std::vector<Node> children;
};

Node File(std::u16string name, std::string data, uint32_t flags = 0);
Node Folder(std::u16string name, std::vector<Node> children, uint32_t flags = 0);
// A top-level record entry ("__REGISTRY__" and the others) holding `xml`.
Node Record(std::u16string name, std::string xml);

// The payload stream of the tree; *fileDataSize (may be null) gets the total of the file data.
std::vector<uint8_t> BuildPayload(const std::vector<Node>& top, uint64_t* fileDataSize = nullptr);
// An LZMA-alone stream: with a known size its header carries the size and no end marker
// follows; otherwise the size field is all ones and an end marker closes the stream.
std::vector<uint8_t> EncodeLzmaAlone(const std::vector<uint8_t>& data, bool knownSize, uint32_t preset = 1);
std::vector<uint8_t> EncodeZlib(const std::vector<uint8_t>& data);

struct Entry {
  std::u16string name;
  uint32_t kind = 1;  // 0 stored, 1 LZMA-alone, 2 zlib: `stored` holds the bytes as stored
  std::vector<uint8_t> stored;
  uint64_t contentSize = 0;
};

// Writes an archive with the archive writer, after `prefix` bytes (a program image).
bool WriteArchive(const std::filesystem::path& file, const std::vector<Entry>& entries, const std::string& prefix = {});

// A package description with the given features (name, payload entries present or not) and the
// install folder "<PROGRAM_FILES>\<folderName>"; each feature has the Version `featureVersion`.
std::string PackageXml(const std::string& folderName, const std::vector<std::string>& featureNames,
                       const std::string& programUuid = "{5a1b7c3e-0d2f-4e6a-9b8c-1d2e3f4a5b6c}",
                       const std::string& programVersion = "4.1.2", const std::string& featureVersion = "1.0");

std::string Utf8(const std::u16string& text);

}  // namespace testpackage
