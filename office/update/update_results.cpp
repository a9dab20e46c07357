/*
 * Fills an UpdateCheckResults from the result file of a check and reads the installer's path from
 * a second file. ReadUpdateInfo walks the features first and the new version last, turning
 * attribute texts into numbers through ParseTimestamp, ChangeTypeOf and SplitVersion. A missing
 * element or attribute stops a reader with kReadFailed, while an unreadable number or an unknown
 * change type falls back to a default value. ReadInstallerPath takes its bytes from
 * ReadTrustedFile and parses them in memory.
 */
#include "update_results.h"

#include <pugixml.hpp>

#include <cstdlib>

#include "qvs_formats.h"
#include "qvs_log.h"
#include "trusted_file.h"
#include "utf.h"

namespace office_update {

namespace {

std::u16string Wide(const char* utf8) { return platform::text::Utf8ToUtf16(utf8); }

// Loads the file and finds its "data" element. No outside reference is ever resolved: the
// document type declaration is skipped, and with it every entity it could declare.
uint32_t LoadData(const std::string& path, pugi::xml_document* document, pugi::xml_node* data) {
  if (!document->load_file(path.c_str(), pugi::parse_default & ~pugi::parse_doctype)) return kReadFailed;
  *data = document->child("data");
  // The node is only a handle into `document`, so the caller must keep the document alive while it
  // uses `data`.
  return *data ? kReadOk : kReadFailed;
}

// The attribute's value; kReadFailed when it is missing.
uint32_t ReadXmlAttribute(const pugi::xml_node& node, const char* name, std::u16string* value) {
  const pugi::xml_attribute attribute = node.attribute(name);
  // Only absence fails: an attribute that is present but empty gives an empty string and kReadOk.
  if (!attribute) return kReadFailed;
  *value = Wide(attribute.value());
  return kReadOk;
}

int ChangeTypeOf(const std::u16string& text) {
  if (text == u"newinstalled") return kChangeNewInstalled;
  if (text == u"newknown") return kChangeNewKnown;
  if (text == u"new") return kChangeNew;
  return kChangeOther;
}

// Reading stops at the first character that does not fit, so "7b" gives 7 and "beta" gives 0.
int32_t ReadVersionPart(const std::u16string& part) {
  const std::string text = platform::text::Utf16ToUtf8(part);
  return static_cast<int32_t>(std::strtol(text.c_str(), nullptr, 0));
}

}  // namespace

// Built from the two numbers kept, so "5.2.1" shows as "5.2" and "5" as "5.0".
std::u16string NewVersionInfo::GetVersionText() const {
  return platform::text::Utf8ToUtf16(std::to_string(major) + "." + std::to_string(minor));
}

uint32_t UpdateCheckResults::ReadUpdateInfo(const std::string& path) {
  pugi::xml_document document;
  pugi::xml_node data;
  if (const uint32_t code = LoadData(path, &document, &data)) return code;
  for (const pugi::xml_node& item : data.children("feature")) {
    FeatureUpdate update;
    std::u16string timestamp, changeType;
    // All five attributes are required. The first missing one returns before push_back, so a
    // half-filled feature is never appended.
    for (const auto& [name, target] : {std::pair<const char*, std::u16string*>{"name", &update.name},
                                       {"desc", &update.description}, {"digest", &update.digest},
                                       {"timestamp", &timestamp}, {"change-type", &changeType}}) {
      if (const uint32_t code = ReadXmlAttribute(item, name, target)) return code;
    }
    update.timestamp = ParseTimestamp(timestamp);
    update.changeType = ChangeTypeOf(changeType);
    featureUpdates.push_back(std::move(update));
  }
  // Takes the first "newversion" element only, so a call appends at most one; having none is not
  // an error.
  if (const pugi::xml_node node = data.child("newversion")) {
    std::u16string version;
    if (const uint32_t code = ReadXmlAttribute(node, "ver", &version)) return code;
    NewVersionInfo info;
    SplitVersion(version, &info.major, &info.minor);
    info.releaseNotes = Wide(node.text().get());
    newVersions.push_back(std::move(info));
  }
  return kReadOk;
}

uint32_t ReadInstallerPath(const std::string& path, std::u16string* installerPath) {
  // The program this names is started: only a file nobody else could have changed is read.
  std::string content, why;
  if (!ReadTrustedFile(path, &content, &why)) {
    QvsLogPrintfA("The installer pointer %s is not used: %s\n", path.c_str(), why.c_str());
    return kReadFailed;
  }
  pugi::xml_document document;
  // Parses the bytes already read instead of opening the path again, so a file replaced in between
  // has no effect.
  if (!document.load_buffer(content.data(), content.size(), pugi::parse_default & ~pugi::parse_doctype))
    return kReadFailed;
  const pugi::xml_node data = document.child("data");
  if (!data) return kReadFailed;
  const pugi::xml_node node = data.child("Path");
  if (!node) return kReadFailed;
  *installerPath = Wide(node.text().get());
  return kReadOk;
}

int64_t ParseTimestamp(const std::u16string& text) {
  int64_t value = 0;
  return qvs_formats::StringToInt64(text.c_str(), &value) ? value : 0;
}

void SplitVersion(const std::u16string& text, int32_t* major, int32_t* minor) {
  std::vector<std::u16string> parts;
  size_t start = 0;
  // Without a further dot, `dot` becomes the size and `start` passes it, which ends the loop.
  // "5..2" gives "5", skips the empty part at 2 and then takes "2"; an empty text gives no parts.
  while (start <= text.size() && parts.size() < 2) {
    size_t dot = text.find(u'.', start);
    if (dot == std::u16string::npos) dot = text.size();
    if (dot > start) parts.push_back(text.substr(start, dot - start));
    start = dot + 1;
  }
  *major = parts.size() > 0 ? ReadVersionPart(parts[0]) : 0;
  *minor = parts.size() > 1 ? ReadVersionPart(parts[1]) : 0;
}

}  // namespace office_update
