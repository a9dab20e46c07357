/*
 * Makes the decisions behind a help call: a request is renumbered, the active view yields a file
 * pattern, and a pattern is looked up in the help folders. The patterns from ManualTopicPattern
 * have the form FindManualFile expects, which cuts them at the star and tries its folders in a
 * fixed order. Nothing is kept between calls.
 */
#include "help_request.h"

#include <algorithm>
#include <filesystem>
#include <vector>

#include "qvs_string.h"
#include "utf.h"

namespace office {

HelpRequest MapHelpRequest(std::uintptr_t data, unsigned command, int helpCommandId) {
  HelpRequest request{data, command};
  // Switches on the incoming number, so 3 becomes 1 and is not carried on to 15.
  switch (command) {
    case 1: request.command = 15; break;
    case 3: request.command = 1; break;
    case 11: request.command = 0; break;
    default: break;
  }
  // A recorded command 33914 (0x847A) gives the topic 0x1847A. The cast through unsigned keeps a
  // negative id from being sign-extended.
  if (data == kGenericHelpData && helpCommandId != 0)
    request.data = static_cast<std::uintptr_t>(static_cast<unsigned>(helpCommandId)) + kCommandHelpBase;
  return request;
}

std::u16string ManualTopicPattern(int viewType, std::u16string_view className) {
  // The view type decides first; the class name is looked at just for types not listed here.
  switch (viewType) {
    case 2:
    case 3:
    case 4: return u"Roads.*";
    case 6: return u"Kerbs.*";
    case 7:
    case 8: return u"kestrad_help.*";
    default: break;
  }
  if (className == u"UIntersectionLSectView" || className == u"UIntersectionPlanView" ||
      className == u"UIntersectionXSectView")
    return u"Intersection.*";
  return u"kestrad_help.*";
}

namespace {

// The first file of `folder` (in name order) whose name starts with the pattern's stem and whose
// lower-cased name ends in one of `endings`.
std::u16string FirstMatch(const std::filesystem::path& folder, std::u16string_view stem,
                          std::initializer_list<std::u16string_view> endings) {
  std::error_code ec;
  std::vector<std::filesystem::path> found;
  for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    if (!it->is_regular_file(ec)) continue;
    const std::u16string name = platform::text::U16(it->path().filename().string());
    const std::u16string lower = qvs_text::QvsToLower(name);
    // The stem is compared with case and the ending without: "Roads.CHM" fits the stem "Roads.",
    // "roads.chm" does not.
    if (name.rfind(stem, 0) != 0) continue;
    for (std::u16string_view ending : endings)
      if (lower.size() >= ending.size() && lower.compare(lower.size() - ending.size(), ending.size(), ending) == 0)
        found.push_back(it->path());
  }
  if (found.empty()) return {};
  // Directory order is unspecified, so sorting makes the choice repeatable; "default.htm" comes
  // before "default.html".
  std::sort(found.begin(), found.end());
  return platform::text::U16(found.front().string());
}

}  // namespace

std::u16string FindManualFile(const std::u16string& programFolder, const std::u16string& folderAbove,
                              std::u16string_view pattern) {
  // "Roads.*" gives the stem "Roads."; a pattern without a star is used whole.
  const std::u16string_view stem = pattern.substr(0, pattern.find(u'*'));
  const std::filesystem::path program(platform::text::U8(programFolder)), above(platform::text::U8(folderAbove));
  std::u16string file = FirstMatch(above / "Help", stem, {u".chm"});
  if (file.empty()) file = FirstMatch(program / "manual", stem, {u".chm"});
  if (file.empty()) file = FirstMatch(program / "manual", u"default.", {u".htm", u".html"});
  return file;
}

}  // namespace office
