/*
 * Builds XML in a fixed 4096-byte buffer that is handed to the stream when it is full and when
 * Flush is called. Nothing flushes on destruction, so the caller has to end with Flush and look at
 * its result. m_startTagClosed tells whether attributes may still be added: the first text or
 * child element writes the pending '>', and an end that comes before both shortens the tag to
 * "/>". m_hasText keeps indentation away from an end tag that follows text, where it would become
 * part of the content.
 */
#include "XmlWriter.h"

#include <cstring>
#include <string_view>

#include "files.h"

XmlWriter::XmlWriter(ByteStream& stream, bool byteOrderMark) : m_stream(stream) {
  if (byteOrderMark) {
    PutByte(0xEF);
    PutByte(0xBB);
    PutByte(0xBF);
  }
  PutLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n");
}

void XmlWriter::PutByte(uint8_t b) {
  if (m_fill == sizeof(m_buffer)) Flush();
  m_buffer[m_fill++] = b;
}

void XmlWriter::PutLiteral(const char* text) {
  size_t length = std::strlen(text);
  while (length > 0) {
    if (m_fill == sizeof(m_buffer)) Flush();
    const size_t n = std::min(length, sizeof(m_buffer) - m_fill);
    std::memcpy(m_buffer + m_fill, text, n);
    m_fill += n;
    text += n;
    length -= n;
  }
}

void XmlWriter::PutEscapedCodePoint(uint32_t cp) {
  const char* entity = nullptr;
  switch (cp) {
    case '&': entity = "&amp;"; break;
    case '<': entity = "&lt;"; break;
    case '>': entity = "&gt;"; break;
    case '"': entity = "&quot;"; break;
    case '\'': entity = "&apos;"; break;
    default: break;
  }
  if (entity) {
    PutLiteral(entity);
  } else if (cp < 0x80) {
    PutByte(static_cast<uint8_t>(cp));
  } else if (cp < 0x800) {
    // U+00E9 gives 0xC0 | 3 = 0xC3 and 0x80 | 0x29 = 0xA9.
    PutByte(static_cast<uint8_t>(0xC0 | cp >> 6));
    PutByte(static_cast<uint8_t>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    PutByte(static_cast<uint8_t>(0xE0 | cp >> 12));
    PutByte(static_cast<uint8_t>(0x80 | (cp >> 6 & 0x3F)));
    PutByte(static_cast<uint8_t>(0x80 | (cp & 0x3F)));
  } else {
    PutByte(static_cast<uint8_t>(0xF0 | cp >> 18));
    PutByte(static_cast<uint8_t>(0x80 | (cp >> 12 & 0x3F)));
    PutByte(static_cast<uint8_t>(0x80 | (cp >> 6 & 0x3F)));
    PutByte(static_cast<uint8_t>(0x80 | (cp & 0x3F)));
  }
}

void XmlWriter::PutEscapedWide(const char16_t* text, size_t length) {
  for (size_t i = 0; i < length; ++i) {
    uint32_t cp = text[i];
    if (cp >= 0xD800 && cp <= 0xDFFF) {
      // A well-formed pair becomes one code point; a lone surrogate (also one at the very end)
      // cannot be written as UTF-8 and becomes the replacement character.
      if (cp <= 0xDBFF && i + 1 < length && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
        // 0xD83D 0xDE00 gives (0x3D << 10 | 0x200) + 0x10000 = 0x1F600.
        cp = (((cp & 0x3FF) << 10) | (text[i + 1] & 0x3FF)) + 0x10000;
        ++i;
      } else {
        cp = 0xFFFD;
      }
    }
    PutEscapedCodePoint(cp);
  }
}

void XmlWriter::PutEscapedLatin1(const char* text) {
  // The cast keeps bytes from 0x80 up positive where char is signed; 0xE9 must reach the encoder
  // as 0xE9 and not as 0xFFFFFFE9.
  for (; *text; ++text) PutEscapedCodePoint(static_cast<uint8_t>(*text));
}

void XmlWriter::PutIndent() {
  for (int i = 0; i < m_depth; ++i) PutByte(' ');
}

void XmlWriter::StartElement(const char* name) {
  const bool wasOpen = !m_startTagClosed;
  CloseStartTag();
  // Only a parent whose tag was still open needs the line break; after a sibling, EndElement has
  // already written it.
  if (wasOpen) PutByte('\n');
  PutIndent();
  ++m_depth;
  PutByte('<');
  PutLiteral(name);
  m_startTagClosed = false;
}

void XmlWriter::WriteAttribute(const char* name, const CQvsStringW& value) {
  WriteAttribute(name, value.c_str());
}

void XmlWriter::WriteAttribute(const char* name, const char16_t* value) {
  if (m_startTagClosed) return;
  PutByte(' ');
  PutLiteral(name);
  PutLiteral("=\"");
  if (value) PutEscapedWide(value, std::char_traits<char16_t>::length(value));
  PutByte('"');
}

void XmlWriter::WriteAttribute(const char* name, const char* latin1Value) {
  if (m_startTagClosed) return;
  PutByte(' ');
  PutLiteral(name);
  PutLiteral("=\"");
  if (latin1Value) PutEscapedLatin1(latin1Value);
  PutByte('"');
}

void XmlWriter::WriteText(const CQvsStringW& text) {
  CloseStartTag();
  PutEscapedWide(text.c_str(), static_cast<size_t>(text.GetLength()));
  m_hasText = true;
}

void XmlWriter::EndElement(const char* name) {
  // Lowered before the indentation is written, so the end tag lines up with its start tag.
  --m_depth;
  if (!m_startTagClosed) {
    PutLiteral("/>");
    m_startTagClosed = true;
  } else {
    if (m_hasText) {
      m_hasText = false;
    } else {
      PutIndent();
    }
    PutLiteral("</");
    PutLiteral(name);
    PutByte('>');
  }
  PutByte('\n');
}

void XmlWriter::WriteElement(const char* name, const CQvsStringW& text) {
  StartElement(name);
  // Even empty text closes the start tag, so the result is a start and an end tag and not the
  // short form.
  WriteText(text);
  EndElement(name);
}

void XmlWriter::WriteRawText(const char* latin1Text) {
  CloseStartTag();
  // Despite the name the markup characters are escaped here too; latin1Text must not be null.
  PutEscapedLatin1(latin1Text);
  m_hasText = true;
}

void XmlWriter::WriteElementRaw(const char* name, const char* latin1Text) {
  StartElement(name);
  WriteRawText(latin1Text);
  EndElement(name);
}

void XmlWriter::CloseStartTag() {
  if (m_startTagClosed) return;
  PutByte('>');
  m_startTagClosed = true;
}

bool XmlWriter::Flush() {
  if (!m_error && m_fill > 0) {
    uint32_t done = 0;
    if (!m_stream.Write(m_buffer, static_cast<uint32_t>(m_fill), &done) || done != m_fill) m_error = true;
  }
  // Emptied after a failure as well: later writes are dropped, and PutByte and PutLiteral can rely
  // on free room after every Flush.
  m_fill = 0;
  return !m_error;
}

bool SaveXmlDocument(const CQvsStringW& path, const std::vector<uint8_t>& bytes) {
  const std::string_view data(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  return platform::files::WriteFileAtomically(std::u16string_view(path.View()), data) == 0;
}
