// Reading and writing text files: a whole file mapped into memory, readers that hand out the lines
// of a text in memory (one class per encoding), and writers that write lines to a file in one
// encoding, byte-order mark included.
#pragma once

#include <cstdint>
#include <optional>

#include "files.h"
#include "qvs_fs_file.h"
#include "qvs_string.h"

// A whole file mapped into memory. Sharing: others may read the file while it is mapped, not write
// it. Files of 4 GiB or more are not supported. There is no destructor that closes: owners call
// Close before freeing the object.
class CQvsMappedFile {
 public:
  // Resets the members and opens; `open` tells the result (Close was called on failure).
  CQvsMappedFile(const char16_t* path, bool create, bool writable, uint32_t sizeLow, uint32_t sizeHigh);
  ~CQvsMappedFile() = default;
  CQvsMappedFile(const CQvsMappedFile&) = delete;
  CQvsMappedFile& operator=(const CQvsMappedFile&) = delete;

  // Opens the file (created when missing if `create`) and maps all of it: read-only, or for
  // reading and writing when `writable`, in which case a size (high:low) larger than the file
  // extends it first; 0:0 maps the file as it is. False for a missing file (without `create`), no
  // access, a file held by a writer or without shared reading, a 0-byte mapping, or no room.
  bool Open(const char16_t* path, bool create, bool writable, uint32_t sizeLow, uint32_t sizeHigh);
  // Unmaps and closes when open, then resets every member. Safe to call twice.
  void Close();

  void* view = nullptr;  // the mapped bytes; null when none
  uint32_t size = 0;     // bytes mapped
  bool open = false;     // true while mapped
  bool created = false;  // the file did not exist before Open

 private:
  void Init();

  std::optional<platform::files::File> m_file;  // the file handle; none when closed
  size_t m_mappedLength = 0;
};

// Hands out the lines of a text held in memory owned by someone else. Any run of CR and LF ends a
// line, so blank lines are never returned; a NUL at the start of a line ends the text.
class CQvsLineReader {
 public:
  virtual ~CQvsLineReader() = default;
  // True when the text is null, nothing is left, or the code unit at the position is NUL.
  virtual bool AtEnd() const = 0;
  // The next line as UTF-16; "" at the end.
  virtual qvs_text::CQvsStringW ReadLine() = 0;
};

// UTF-16LE text; an odd byte count drops the last byte.
class CQvsUtf16LineReader : public CQvsLineReader {
 public:
  CQvsUtf16LineReader(const void* text, uint32_t byteCount);
  bool AtEnd() const override;
  qvs_text::CQvsStringW ReadLine() override;

 private:
  const unsigned char* m_position;
  uint32_t m_left;  // characters
  qvs_text::CQvsStringW m_line;
};

// 8-bit text converted line by line from a code page.
class CQvsByteLineReader : public CQvsLineReader {
 public:
  bool AtEnd() const override;
  qvs_text::CQvsStringW ReadLine() override;

 protected:
  CQvsByteLineReader(const void* text, uint32_t byteCount, unsigned int codePage);

 private:
  const char* m_position;
  uint32_t m_left;  // bytes
  unsigned int m_codePage;
  qvs_text::CQvsStringA m_line;
};

// Text in the ANSI code page.
class CQvsAnsiLineReader : public CQvsByteLineReader {
 public:
  CQvsAnsiLineReader(const void* text, uint32_t byteCount) : CQvsByteLineReader(text, byteCount, 0) {}
};

// UTF-8 text.
class CQvsUtf8LineReader : public CQvsByteLineReader {
 public:
  CQvsUtf8LineReader(const void* text, uint32_t byteCount) : CQvsByteLineReader(text, byteCount, 65001) {}
};

// Writes lines to a file in one encoding. Opened once, written, and closed by its destructor.
class CQvsLineWriter {
 public:
  virtual ~CQvsLineWriter();
  CQvsLineWriter(const CQvsLineWriter&) = delete;
  CQvsLineWriter& operator=(const CQvsLineWriter&) = delete;

  // Creates or truncates the file (shared for reading and writing) and writes the byte-order mark
  // of code 2 or 3. False when the file cannot be created or truncated.
  virtual bool Open(const char16_t* path);
  // Writes the text without a line end; true for an empty text. False when the write fails or
  // the writer is not open.
  virtual bool Write(const qvs_text::CQvsStringW& text);
  // Writes the text followed by CR LF.
  virtual bool WriteLine(const qvs_text::CQvsStringW& text);

  // The bytes of a text in the encoding code (2 UTF-16LE, 3 UTF-8, else the ANSI code page).
  static std::string Encode(const qvs_text::CQvsStringW& text, int encoding);
  // The byte-order mark of the encoding code: FF FE for 2, EF BB BF for 3, none otherwise.
  static std::string ByteOrderMark(int encoding);

 protected:
  explicit CQvsLineWriter(int encoding) : m_encoding(encoding) {}

 private:
  bool WriteBytes(const std::string& bytes);

  QvsFileHandle m_file = kQvsInvalidFileHandle;
  int m_encoding;
};

class CQvsUtf16LineWriter : public CQvsLineWriter {
 public:
  CQvsUtf16LineWriter() : CQvsLineWriter(2) {}
};

class CQvsUtf8LineWriter : public CQvsLineWriter {
 public:
  CQvsUtf8LineWriter() : CQvsLineWriter(3) {}
};

// The ANSI code page, storing the code given (never 2 or 3 in practice).
class CQvsAnsiLineWriter : public CQvsLineWriter {
 public:
  explicit CQvsAnsiLineWriter(int encoding) : CQvsLineWriter(encoding) {}
};
