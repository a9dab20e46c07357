// Event-driven reader of the XML subset the installer writes: start tags with double-quoted
// attributes, end tags, text directly inside an element and "<?...?>" instructions. Comments,
// CDATA and document type declarations are not recognised. The reader never reads outside its
// input buffer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "InstTypes.h"

// A [begin, end) range of bytes inside the reader's input.
struct XmlTextRange {
  const char* begin = nullptr;
  const char* end = nullptr;
  size_t Length() const { return static_cast<size_t>(end - begin); }
  // True when the bytes equal `name` without regard to ASCII case.
  bool EqualsNoCase(const char* name) const;
  // The bytes decoded as UTF-8.
  CQvsStringW ToText() const;
};

struct XmlAttribute {
  XmlTextRange name;
  CQvsStringW value;  // decoded, entities replaced
};
using XmlAttributeList = std::vector<XmlAttribute>;

// The value of the first attribute of that name (case-insensitive); false when absent.
bool FindXmlAttribute(const XmlAttributeList& attributes, const char* name, CQvsStringW* value);

class XmlElementHandler {
 public:
  virtual ~XmlElementHandler() = default;
  // Returning false stops the parse with failure.
  virtual bool OnStartElement(const XmlTextRange& name, const XmlAttributeList& attributes, const CQvsStringW& text) = 0;
  virtual bool OnEndElement(const XmlTextRange& name) = 0;
};

// The state a handler keeps: the object being filled and the objects of the open elements.
template <typename Target, typename Node>
struct XmlHandlerContext {
  Target* target = nullptr;
  std::vector<Ref<Node>> parents;
};

class XmlReader {
 public:
  XmlReader() = default;
  XmlReader(const XmlReader&) = delete;
  XmlReader& operator=(const XmlReader&) = delete;
  // Takes the caller's bytes (not owned; they must outlive Parse). False for a null pointer.
  bool SetInput(const void* bytes, size_t count);
  // Takes a copy of the bytes.
  bool SetInputCopy(const void* bytes, size_t count);
  // Parses the whole input, calling the handler for each start and end tag. True when every
  // element was closed and no handler refused.
  bool Parse(XmlElementHandler& handler);

 private:
  const char* m_cursor = nullptr;
  size_t m_left = 0;
  std::unique_ptr<char[]> m_owned;
  std::vector<XmlTextRange> m_stack;
};

// Decodes UTF-8 bytes (leniently, as the reader does) and replaces the five predefined entities;
// false when a sequence runs past the end.
bool DecodeXmlText(const char* begin, const char* end, CQvsStringW* text);
