/*
 * Parses XML in one forward scan over a flat byte buffer, jumping from one '<' to the next.
 * Element and attribute names stay as ranges that point into that buffer, while attribute values
 * and text are decoded into strings of their own. The stack holds the names of the open elements,
 * so that an end tag can be matched and unclosed elements noticed. An input must be set before
 * Parse, and its bytes must stay in place while the handler uses the ranges.
 */
#include "XmlReader.h"

#include <cstring>

#include "PathHelpers.h"

namespace {

const char* FindByte(const char* from, const char* end, char c) {
  if (from >= end) return nullptr;
  return static_cast<const char*>(std::memchr(from, c, static_cast<size_t>(end - from)));
}

const char* FindPair(const char* from, const char* end, char a, char b) {
  for (const char* p = from; p + 1 < end; ++p) {
    if (p[0] == a && p[1] == b) return p;
  }
  return nullptr;
}

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// A single pass, so a character made from an entity is not read again: "&amp;lt;" becomes "&lt;"
// and not "<". An unknown entity stays as it is.
void ReplaceEntities(CQvsStringW* text) {
  if (text->Find(u'&') < 0) return;
  static const struct {
    const char16_t* entity;
    char16_t c;
  } kEntities[] = {{u"&lt;", u'<'}, {u"&gt;", u'>'}, {u"&amp;", u'&'}, {u"&apos;", u'\''}, {u"&quot;", u'"'}};
  CQvsStringW out;
  const int length = text->GetLength();
  for (int i = 0; i < length;) {
    const char16_t c = text->GetAt(i);
    bool replaced = false;
    if (c == u'&') {
      for (const auto& e : kEntities) {
        const int n = static_cast<int>(std::char_traits<char16_t>::length(e.entity));
        if (text->Mid(i, n) == CQvsStringW(e.entity)) {
          out += e.c;
          i += n;
          replaced = true;
          break;
        }
      }
    }
    if (!replaced) {
      out += c;
      ++i;
    }
  }
  *text = out;
}

}  // namespace

bool XmlTextRange::EqualsNoCase(const char* name) const {
  const size_t n = std::strlen(name);
  if (n != Length()) return false;
  for (size_t i = 0; i < n; ++i) {
    if (Lower(begin[i]) != Lower(name[i])) return false;
  }
  return true;
}

// Entities are left as they stand here, unlike in DecodeXmlText, and a decoding failure is not
// reported.
CQvsStringW XmlTextRange::ToText() const {
  CQvsStringW text;
  DecodeUtf8(reinterpret_cast<const uint8_t*>(begin), reinterpret_cast<const uint8_t*>(end), &text);
  return text;
}

bool FindXmlAttribute(const XmlAttributeList& attributes, const char* name, CQvsStringW* value) {
  for (const XmlAttribute& a : attributes) {
    if (a.name.EqualsNoCase(name)) {
      *value = a.value;
      return true;
    }
  }
  return false;
}

bool DecodeXmlText(const char* begin, const char* end, CQvsStringW* text) {
  if (!DecodeUtf8(reinterpret_cast<const uint8_t*>(begin), reinterpret_cast<const uint8_t*>(end), text)) return false;
  ReplaceEntities(text);
  return true;
}

bool XmlReader::SetInput(const void* bytes, size_t count) {
  m_owned.reset();
  if (bytes == nullptr) return false;
  m_cursor = static_cast<const char*>(bytes);
  m_left = count;
  return true;
}

// The old copy is released only after the new one is filled, so the bytes may come from it.
bool XmlReader::SetInputCopy(const void* bytes, size_t count) {
  if (bytes == nullptr) return false;
  auto copy = std::make_unique<char[]>(count ? count : 1);
  if (count) std::memcpy(copy.get(), bytes, count);
  m_cursor = copy.get();
  m_left = count;
  m_owned = std::move(copy);
  return true;
}

bool XmlReader::Parse(XmlElementHandler& handler) {
  m_stack.clear();
  if (m_cursor == nullptr) return false;
  const char* p = m_cursor;
  const char* const end = m_cursor + m_left;
  XmlAttributeList attributes;
  for (;;) {
    const char* lt = FindByte(p, end, '<');
    // With no tag left the outcome hangs on the stack: input without a single tag passes, an open
    // element fails.
    if (!lt) return m_stack.empty();
    if (lt + 1 < end && lt[1] == '/') {
      const char* gt = FindByte(lt + 2, end, '>');
      if (!gt || m_stack.empty()) return false;
      const XmlTextRange name{lt + 2, gt};
      const XmlTextRange& top = m_stack.back();
      // Names must match byte for byte, so a blank before the '>' or another letter case fails.
      if (name.Length() != top.Length() || std::memcmp(name.begin, top.begin, name.Length()) != 0) return false;
      if (!handler.OnEndElement(name)) return false;
      m_stack.pop_back();
      p = gt + 1;
      continue;
    }
    if (lt + 1 < end && lt[1] == '?') {
      const char* close = FindPair(lt + 2, end, '?', '>');
      if (!close) return false;
      p = close + 2;
      continue;
    }
    // The first '>' ends the tag even inside a value, so a value has to carry it as an entity, as
    // XmlWriter writes it.
    const char* gt = FindByte(lt + 1, end, '>');
    if (!gt) return false;
    const bool empty = gt[-1] == '/' && gt - 1 > lt;
    const char* contentEnd = empty ? gt - 1 : gt;
    const char* q = lt + 1;
    while (q < contentEnd && *q != ' ') ++q;
    const XmlTextRange name{lt + 1, q};
    if (name.Length() == 0) return false;
    attributes.clear();
    for (;;) {
      while (q < contentEnd && *q == ' ') ++q;
      if (q >= contentEnd) break;
      const char* eq = FindByte(q, contentEnd, '=');
      if (!eq) return false;
      const char* open = FindByte(eq + 1, contentEnd, '"');
      if (!open) return false;
      const char* close = FindByte(open + 1, contentEnd, '"');
      if (!close) return false;
      XmlAttribute attribute;
      attribute.name = XmlTextRange{q, eq};
      if (!DecodeXmlText(open + 1, close, &attribute.value)) return false;
      attributes.push_back(std::move(attribute));
      q = close + 1;
    }
    CQvsStringW text;
    p = gt + 1;
    if (!empty) {
      // Only the text up to the next tag is passed on; text behind a child element is skipped by
      // the search for '<'.
      const char* next = FindByte(p, end, '<');
      if (!next) return false;
      if (!DecodeXmlText(p, next, &text)) return false;
      p = next;
    }
    if (!handler.OnStartElement(name, attributes, text)) return false;
    if (empty) {
      if (!handler.OnEndElement(name)) return false;
    } else {
      // An empty element never enters the stack, as its end was reported just above.
      m_stack.push_back(name);
    }
  }
}
