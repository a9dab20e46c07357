/*
 * Maps a file into memory, cuts text held in memory into lines, and writes lines back to a file in
 * a chosen encoding. The mapped file and the readers meet only through a pointer and a byte count,
 * so the mapping has to outlive the reading. Each reader keeps a position and a remaining count
 * that move forward together, and every line comes out as UTF-16. The writer works the other way:
 * text is turned into bytes first, and those bytes then go to the open handle.
 */
#include "qvs_mapped.h"

#include <sys/mman.h>

#include "qvs_encoding.h"
#include "qvs_fs.h"

namespace pf = platform::files;

CQvsMappedFile::CQvsMappedFile(const char16_t* path, bool create, bool writable, uint32_t sizeLow,
                               uint32_t sizeHigh) {
  // On failure `open` is still false, so Close unmaps nothing and just resets the members.
  Init();
  open = Open(path, create, writable, sizeLow, sizeHigh);
  if (!open) Close();
}

void CQvsMappedFile::Init() {
  m_file.reset();
  view = nullptr;
  size = 0;
  open = false;
  created = false;
  m_mappedLength = 0;
}

bool CQvsMappedFile::Open(const char16_t* path, bool create, bool writable, uint32_t sizeLow, uint32_t sizeHigh) {
  if (path == nullptr) return false;
  // Asked before opening, because kOpenAlways may create the file and the answer would then be
  // lost.
  const bool existed = qvs_fs::PathExists(path);
  created = false;
  pf::OpenResult result = pf::OpenFile(std::u16string_view(path), pf::kGenericRead | (writable ? pf::kGenericWrite : 0),
                                       pf::kShareRead, create ? pf::Disposition::kOpenAlways : pf::Disposition::kOpenExisting);
  if (!result) return false;
  pf::File file = std::move(result.file);
  uint64_t fileSize = 0;
  if (file.GetSize(&fileSize) != platform::kErrorSuccess) return false;
  const uint64_t wanted = (static_cast<uint64_t>(sizeHigh) << 32) | sizeLow;
  if (writable && wanted > fileSize) {
    if (file.SetSize(wanted) != platform::kErrorSuccess) return false;
    fileSize = wanted;
  } else if (!writable && wanted > fileSize) {
    return false;  // a read-only mapping cannot grow the file
  }
  // A nonzero request also limits the mapping: with a 100-byte file, 40 maps the first 40 bytes, 0
  // maps all 100, and 200 needs `writable`, which has grown the file by now.
  const uint64_t length = wanted != 0 ? wanted : fileSize;
  // mmap refuses a zero length, and `size` has only 32 bits.
  if (length == 0 || length > 0xFFFFFFFFu) return false;
  void* mapped = mmap(nullptr, length, PROT_READ | (writable ? PROT_WRITE : 0), MAP_SHARED, file.NativeDescriptor(), 0);
  if (mapped == MAP_FAILED) return false;
  if (!writable) madvise(mapped, length, MADV_SEQUENTIAL);
  // The handle, view and sizes are stored only once the mapping has succeeded.
  m_file.emplace(std::move(file));
  view = mapped;
  m_mappedLength = static_cast<size_t>(length);
  size = static_cast<uint32_t>(length);
  created = !existed;
  return true;
}

void CQvsMappedFile::Close() {
  // Must come before Init, which clears the address and length that munmap needs.
  if (open && view != nullptr) munmap(view, m_mappedLength);
  Init();
}

namespace {

bool IsLineBreak(unsigned int c) { return c == 13 || c == 10; }

}  // namespace

CQvsUtf16LineReader::CQvsUtf16LineReader(const void* text, uint32_t byteCount)
    : m_position(static_cast<const unsigned char*>(text)), m_left(byteCount / 2) {}

bool CQvsUtf16LineReader::AtEnd() const {
  // Both bytes must be zero: "A" is 41 00, so one zero byte does not end the text.
  return m_position == nullptr || m_left == 0 || (m_position[0] == 0 && m_position[1] == 0);
}

qvs_text::CQvsStringW CQvsUtf16LineReader::ReadLine() {
  // The text may sit at any address: each unit is read as two bytes, little-endian.
  auto unit = [this](uint32_t i) {
    // The bytes are unsigned, so none is sign-extended: AC 20 gives 0x20AC.
    return static_cast<char16_t>(m_position[2 * i] | (m_position[2 * i + 1] << 8));
  };
  auto skipBreaks = [&] {
    while (m_left > 0 && IsLineBreak(unit(0))) {
      m_position += 2;
      --m_left;
    }
  };
  if (m_position == nullptr) return qvs_text::CQvsStringW();
  skipBreaks();
  // Checked again after the breaks, since they may have been the last characters or be followed by
  // a NUL.
  if (AtEnd()) return qvs_text::CQvsStringW();
  uint32_t n = 0;
  while (n < m_left && !IsLineBreak(unit(n))) ++n;
  m_line.Empty();
  char16_t* out = m_line.GetBufferSetLength(static_cast<int>(n));
  for (uint32_t i = 0; i < n; ++i) out[i] = unit(i);
  m_position += 2 * n;
  m_left -= n;
  // Eats the breaks behind the line now, so that AtEnd is already true after the last line of a
  // text ending in CR LF.
  skipBreaks();
  return m_line;
}

CQvsByteLineReader::CQvsByteLineReader(const void* text, uint32_t byteCount, unsigned int codePage)
    : m_position(static_cast<const char*>(text)), m_left(byteCount), m_codePage(codePage) {}

bool CQvsByteLineReader::AtEnd() const { return m_position == nullptr || m_left == 0 || m_position[0] == 0; }

qvs_text::CQvsStringW CQvsByteLineReader::ReadLine() {
  auto skipBreaks = [&] {
    while (m_left > 0 && IsLineBreak(static_cast<unsigned char>(*m_position))) {
      ++m_position;
      --m_left;
    }
  };
  if (m_position == nullptr) return qvs_text::CQvsStringW();
  skipBreaks();
  if (AtEnd()) return qvs_text::CQvsStringW();
  // Searching single bytes is sound for UTF-8, where bytes 13 and 10 do not occur inside a
  // multi-byte character.
  uint32_t n = 0;
  while (n < m_left && !IsLineBreak(static_cast<unsigned char>(m_position[n]))) ++n;
  m_line = qvs_text::CQvsStringA(m_position, static_cast<int>(n));
  m_position += n;
  m_left -= n;
  skipBreaks();
  return qvs_text::CQvsStringW(m_line.c_str(), m_line.GetLength(), m_codePage);
}

CQvsLineWriter::~CQvsLineWriter() {
  if (m_file != kQvsInvalidFileHandle) qvs_fs::CloseFile(m_file);
}

std::string CQvsLineWriter::ByteOrderMark(int encoding) {
  unsigned char mark[4];
  int length = 0;
  if (encoding == 2 && QvsGetBomBytes(EncodingUtf16LE, mark, &length)) return std::string(reinterpret_cast<char*>(mark), length);
  if (encoding == 3 && QvsGetBomBytes(EncodingUtf8, mark, &length)) return std::string(reinterpret_cast<char*>(mark), length);
  return std::string();
}

std::string CQvsLineWriter::Encode(const qvs_text::CQvsStringW& text, int encoding) {
  if (text.IsEmpty()) return std::string();
  if (encoding == 2) {
    std::string bytes;
    bytes.reserve(2 * static_cast<size_t>(text.GetLength()));
    // Low byte first whatever the machine's byte order; surrogate pairs pass through as two units.
    for (const char16_t c : text.View()) {
      bytes.push_back(static_cast<char>(c & 0xFF));
      bytes.push_back(static_cast<char>(c >> 8));
    }
    return bytes;
  }
  const unsigned int codePage = encoding == 3 ? kQvsCodePageUtf8 : kQvsCodePageAnsi;
  // Two passes: the first measures the buffer, the second fills it, and the result is cut to the
  // count really written.
  const int needed = QvsGetMultiByteCount(text.c_str(), text.GetLength(), codePage);
  std::string bytes(static_cast<size_t>(needed), '\0');
  const int written = QvsWideToMultiByte(bytes.data(), needed, text.c_str(), text.GetLength(), codePage);
  bytes.resize(static_cast<size_t>(written));
  return bytes;
}

bool CQvsLineWriter::Open(const char16_t* path) {
  m_file = qvs_fs::OpenFile(qvs_text::CQvsStringW(path), QVS_FILE_READ | QVS_FILE_WRITE | QVS_FILE_CREATE_ALWAYS,
                            nullptr, nullptr);
  if (m_file == kQvsInvalidFileHandle) return false;
  const std::string mark = ByteOrderMark(m_encoding);
  if (!mark.empty()) qvs_fs::WriteFile(m_file, mark.data(), static_cast<uint32_t>(mark.size()));
  return true;
}

bool CQvsLineWriter::WriteBytes(const std::string& bytes) {
  if (bytes.empty()) return true;
  if (m_file == kQvsInvalidFileHandle) return false;
  // A short write counts as a failure too.
  return qvs_fs::WriteFile(m_file, bytes.data(), static_cast<uint32_t>(bytes.size())) ==
         static_cast<int64_t>(bytes.size());
}

bool CQvsLineWriter::Write(const qvs_text::CQvsStringW& text) { return WriteBytes(Encode(text, m_encoding)); }

bool CQvsLineWriter::WriteLine(const qvs_text::CQvsStringW& text) {
  // The line end is joined on before encoding, so it gets the same encoding and goes out in the
  // same write: with code 2, "ab" becomes 8 bytes, ending in 0D 00 0A 00.
  return WriteBytes(Encode(text + u"\r\n", m_encoding));
}
