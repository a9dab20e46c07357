/*
 * Checks the XML writer byte for byte and the XML reader event for event, then joins them in a
 * round trip. Writer tests send output either to a byte vector, compared with the exact document,
 * or to a stream double that records the size of each write and can refuse some. Reader tests turn
 * handler callbacks into text lines, so a parse is compared as a list of strings. The writer
 * passes on its last buffered bytes in Flush, so output is compared only after that call.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "XmlReader.h"
#include "XmlWriter.h"
#include "TestText.h"
#include "testsupport.h"

namespace {

std::string AsString(const std::vector<uint8_t>& v) { return std::string(v.begin(), v.end()); }

// Records every write the writer hands over; can be told to fail from the n-th write on.
class RecordingStream : public ByteStream {
 public:
  bool Read(void*, uint32_t, uint32_t*) override { return false; }
  bool Write(const void* buffer, uint32_t count, uint32_t* done) override {
    // A refused write records nothing, so the size stays at failFrom and every later write is
    // refused too.
    if (failFrom >= 0 && static_cast<int>(writes.size()) >= failFrom) return false;
    writes.push_back(count);
    data.append(static_cast<const char*>(buffer), count);
    // The count is added to *done rather than stored, so a caller has to start it at a known
    // value.
    if (done) *done += count;
    return true;
  }
  bool GetSize(uint64_t* size) override {
    *size = data.size();
    return true;
  }
  void Rewind() override {}
  std::vector<uint32_t> writes;
  std::string data;
  // Negative means no write fails; 1 lets exactly one write through.
  int failFrom = -1;
};

// Records reader events as one line each.
class EventLog : public XmlElementHandler {
 public:
  bool OnStartElement(const XmlTextRange& name, const XmlAttributeList& attributes, const CQvsStringW& text) override {
    std::string line = "start " + std::string(name.begin, name.end);
    for (const XmlAttribute& a : attributes) line += " " + std::string(a.name.begin, a.name.end) + "=" + Narrow(a.value);
    // An element's leading text arrives together with its start event, so it shares that line;
    // empty text leaves no trace in the log.
    if (!text.IsEmpty()) line += " text=" + Narrow(text);
    events.push_back(line);
    return true;
  }
  bool OnEndElement(const XmlTextRange& name) override {
    events.push_back("end " + std::string(name.begin, name.end));
    return true;
  }
  static std::string Narrow(const CQvsStringW& s) {
    std::string out;
    // Works per UTF-16 unit, so a character outside the BMP, stored as a surrogate pair, gives two
    // question marks.
    for (char16_t c : s.View()) out += c < 0x80 ? static_cast<char>(c) : '?';
    return out;
  }
  std::vector<std::string> events;
};

bool Parse(const std::string& doc, EventLog* log) {
  XmlReader reader;
  reader.SetInput(doc.data(), doc.size());
  return reader.Parse(*log);
}

TEST(XmlWriterTest, LayoutAndEscaping) {
  std::vector<uint8_t> bytes;
  VectorByteStream stream(bytes);
  XmlWriter w(stream, true);
  w.StartElement("root");
  w.WriteAttribute("a", u"x\"y");
  w.WriteElement("child", CQvsStringW(u"<a&b ''>"));
  w.StartElement("empty");
  w.EndElement("empty");
  w.StartElement("nested");
  w.StartElement("inner");
  w.EndElement("inner");
  w.EndElement("nested");
  w.EndElement("root");
  ASSERT_TRUE(w.Flush());
  // Each depth indents by one space. An element without content closes itself, one with only text
  // stays on one line, and one with child elements gets its end tag on a line of its own.
  EXPECT_EQ(AsString(bytes),
            "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
            "<root a=\"x&quot;y\">\n"
            " <child>&lt;a&amp;b &apos;&apos;&gt;</child>\n"
            " <empty/>\n"
            " <nested>\n"
            "  <inner/>\n"
            " </nested>\n"
            "</root>\n");
}

TEST(XmlWriterTest, EncodesWideAndLatin1AsUtf8) {
  std::vector<uint8_t> bytes;
  VectorByteStream stream(bytes);
  XmlWriter w(stream, false);
  // The pair 0xD83D 0xDE00 must be joined before encoding: 0x10000 + (0x3D << 10) + 0x200 =
  // 0x1F600, which is F0 9F 98 80. The lone 0xD800 has no partner and becomes U+FFFD, EF BF BD.
  // The final 0 ends the string.
  const char16_t text[] = {0x00E9, 0xD83D, 0xDE00, u'|', 0xD800, 0};  // é, U+1F600, a lone surrogate
  w.StartElement("e");
  w.WriteAttribute("w", text);
  w.WriteAttribute("l", "\xE9");
  w.EndElement("e");
  w.Flush();
  EXPECT_EQ(AsString(bytes), "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
                             "<e w=\"\xC3\xA9\xF0\x9F\x98\x80|\xEF\xBF\xBD\" l=\"\xC3\xA9\"/>\n");
}

TEST(XmlWriterTest, AttributeAfterTextOrChildIsIgnored) {
  std::vector<uint8_t> bytes;
  VectorByteStream stream(bytes);
  XmlWriter w(stream, false);
  w.StartElement("a");
  w.WriteText(u"t");
  w.WriteAttribute("late", u"x");
  w.EndElement("a");
  w.Flush();
  EXPECT_EQ(AsString(bytes).find("late"), std::string::npos);
}

TEST(XmlWriterTest, BuffersIn4096BytePiecesAndReportsFailedWrites) {
  RecordingStream stream;
  {
    // The inner scope destroys the writer before the sizes are checked, so a write made during its
    // destruction would be counted as well.
    XmlWriter w(stream, false);
    w.StartElement("big");
    w.WriteText(CQvsStringW(std::u16string(10000, u'x')));
    w.EndElement("big");
    EXPECT_TRUE(w.Flush());
  }
  // Declaration 39 bytes, start tag 5, text 10000, end tag and newline 7: 10051 in all, so 4096 +
  // 4096 + 1859. The assertion also keeps back() off an empty vector.
  ASSERT_GE(stream.writes.size(), 3u);
  for (size_t i = 0; i + 1 < stream.writes.size(); ++i) EXPECT_EQ(stream.writes[i], 4096u);
  EXPECT_LT(stream.writes.back(), 4096u);

  RecordingStream failing;
  failing.failFrom = 1;
  XmlWriter w(failing, false);
  w.StartElement("big");
  w.WriteText(CQvsStringW(std::u16string(10000, u'x')));
  w.EndElement("big");
  EXPECT_FALSE(w.Flush());
  EXPECT_TRUE(w.HasError());
  EXPECT_EQ(failing.data.size(), 4096u);  // later flushes discard their bytes
}

TEST(XmlReaderTest, EventsForElementsAttributesAndText) {
  EventLog log;
  ASSERT_TRUE(Parse("\xEF\xBB\xBF<?xml version=\"1.0\"?>\n<Root><Child a=\"1\" b=\"&lt;&gt;&amp;&#65;\"/>"
                    "<T>hi &apos;x&apos;</T></Root>",
                    &log));
  // The byte order mark and the declaration raise no event, and a self-closing element raises both
  // start and end. Named entities are decoded, while the numeric reference &#65; stays as written.
  const std::vector<std::string> expected = {"start Root", "start Child a=1 b=<>&&#65;", "end Child",
                                             "start T text=hi 'x'", "end T", "end Root"};
  EXPECT_EQ(log.events, expected);
}

TEST(XmlReaderTest, MalformedDocumentsFail) {
  const char* bad[] = {
      "<A></a>",                 // end tags compare exactly
      "<A>",                     // never closed
      "<A b='1'/>",              // single quotes are not read
      "<A b=\"1/>",              // unterminated value
      "<!-- c --><A/>",          // comments are not recognised
      "</A>",                    // end tag without start
      "<A>text",                 // text without a following tag
      "<A b=\"\xE2\x82\"/>",     // cut-off UTF-8
      "<?xml",                   // unterminated instruction
      "<>",                      // empty name
  };
  for (const char* doc : bad) {
    EventLog log;
    EXPECT_FALSE(Parse(doc, &log)) << doc;
  }
  EventLog log;
  // An empty document parses successfully without events; its data pointer is not null, unlike the
  // input refused below.
  EXPECT_TRUE(Parse("", &log));
  EXPECT_TRUE(log.events.empty());
  XmlReader reader;
  EXPECT_FALSE(reader.SetInput(nullptr, 0));
}

TEST(XmlReaderTest, HandlerRefusalStopsTheParse) {
  struct Refuser : EventLog {
    bool OnStartElement(const XmlTextRange& n, const XmlAttributeList& a, const CQvsStringW& t) override {
      // Logged before the refusal, so the refused element is the last event: neither its end nor
      // the element after it may follow.
      EventLog::OnStartElement(n, a, t);
      return !n.EqualsNoCase("stop");
    }
  } log;
  XmlReader reader;
  const std::string doc = "<a><STOP/><never/></a>";
  reader.SetInput(doc.data(), doc.size());
  EXPECT_FALSE(reader.Parse(log));
  EXPECT_EQ(log.events.back(), "start STOP");
}

TEST(XmlReaderTest, WriterOutputReadsBackAndPassesXmllint) {
  std::vector<uint8_t> bytes;
  VectorByteStream stream(bytes);
  XmlWriter w(stream, true);
  w.StartElement("doc");
  w.WriteAttribute("v", u"a<b>&\"c\" 'd' \u00e9\U0001F600");
  w.WriteElement("t", CQvsStringW(u"x & y < z"));
  w.EndElement("doc");
  ASSERT_TRUE(w.Flush());
  EventLog log;
  XmlReader reader;
  reader.SetInput(bytes.data(), bytes.size());
  ASSERT_TRUE(reader.Parse(log));
  // The writer's line break and indent before the child come back as text of the outer element.
  // The three question marks are one for é and two for the surrogate pair of U+1F600.
  EXPECT_EQ(log.events[0], "start doc v=a<b>&\"c\" 'd' ??? text=\n ");
  EXPECT_EQ(log.events[1], "start t text=x & y < z");
  // The skip leaves the test here, so the in-process checks above still count on a machine without
  // the tool.
  if (!testsupport::HaveTool("xmllint")) GTEST_SKIP() << "no xmllint";
  testsupport::TempDir dir;
  const auto path = dir / "doc.xml";
  ASSERT_TRUE(SaveXmlDocument(WP(path), bytes));
  const auto r = testsupport::RunTool({"xmllint", "--noout", path.string()});
  EXPECT_EQ(r.exit_code, 0) << r.output;
}

}  // namespace
