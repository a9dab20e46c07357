// Buffered writer of indented UTF-8 XML with entity escaping; every XML file of the installer is
// written with it. Indentation is one blank per level; lines end in "\n".
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ByteStream.h"
#include "InstTypes.h"

class XmlWriter {
 public:
  // Writes the UTF-8 byte-order mark when asked, then always the XML declaration line.
  XmlWriter(ByteStream& stream, bool byteOrderMark);
  XmlWriter(const XmlWriter&) = delete;
  XmlWriter& operator=(const XmlWriter&) = delete;

  void StartElement(const char* name);
  // Ignored when no start tag is open (after text or a child element).
  void WriteAttribute(const char* name, const CQvsStringW& value);
  void WriteAttribute(const char* name, const char16_t* value);
  // An 8-bit value taken as ISO-8859-1.
  void WriteAttribute(const char* name, const char* latin1Value);
  void WriteText(const CQvsStringW& text);
  void EndElement(const char* name);
  void WriteElement(const char* name, const CQvsStringW& text);
  // 8-bit text taken as ISO-8859-1 (numbers already formatted).
  void WriteRawText(const char* latin1Text);
  void WriteElementRaw(const char* name, const char* latin1Text);
  void CloseStartTag();
  // Hands the buffered bytes to the stream. False once any stream write has failed or come
  // short; the document is then incomplete and must not replace an older file.
  bool Flush();
  bool HasError() const { return m_error; }

 private:
  void PutByte(uint8_t b);
  void PutLiteral(const char* text);
  void PutEscapedCodePoint(uint32_t cp);
  void PutEscapedWide(const char16_t* text, size_t length);
  void PutEscapedLatin1(const char* text);
  void PutIndent();

  ByteStream& m_stream;
  uint8_t m_buffer[4096];
  size_t m_fill = 0;
  bool m_error = false;
  bool m_startTagClosed = true;
  int m_depth = 0;
  bool m_hasText = false;
};

// Writes an XML document produced in memory to `path` through a temporary sibling that replaces
// the old file only once complete; on failure the old file stays. True on success.
bool SaveXmlDocument(const CQvsStringW& path, const std::vector<uint8_t>& bytes);
