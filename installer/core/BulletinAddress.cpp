/*
 * Checks and joins addresses by hand over UTF-16 views. Resolving first rewrites backslashes and
 * blanks, then picks a route by how the text begins: a scheme, "//", "/", or anything else, which
 * is joined to the base's folder. IsWebAddress is the common gate: results with their own host
 * must pass it, and the other results take scheme and host from a base that has passed it.
 */
#include "BulletinAddress.h"

#include <string>
#include <vector>

namespace {

bool IsAsciiAlpha(char16_t c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); }

// Length of "scheme:" at the start (RFC 3986 scheme characters), 0 when the text has none.
int SchemeLength(std::u16string_view text) {
  if (text.empty() || !IsAsciiAlpha(text[0])) return 0;
  for (size_t i = 1; i < text.size(); ++i) {
    const char16_t c = text[i];
    if (c == u':') return static_cast<int>(i + 1);
    if (!IsAsciiAlpha(c) && !(c >= u'0' && c <= u'9') && c != u'+' && c != u'-' && c != u'.') return 0;
  }
  return 0;
}

bool EqualsAsciiNoCase(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char16_t x = a[i], y = b[i];
    if (x >= u'A' && x <= u'Z') x = static_cast<char16_t>(x + 32);
    if (y >= u'A' && y <= u'Z') y = static_cast<char16_t>(y + 32);
    if (x != y) return false;
  }
  return true;
}

// Scheme (lower case, without ":") and the rest after "//"; false unless http or https.
bool SplitWebAddress(std::u16string_view text, std::u16string* scheme, std::u16string_view* rest) {
  const int n = SchemeLength(text);
  if (n == 0) return false;
  const std::u16string_view s = text.substr(0, static_cast<size_t>(n - 1));
  if (EqualsAsciiNoCase(s, u"http")) *scheme = u"http";
  else if (EqualsAsciiNoCase(s, u"https")) *scheme = u"https";
  else return false;
  const std::u16string_view after = text.substr(static_cast<size_t>(n));
  // *scheme may already be set when this fails, so both outputs count only after a true result.
  if (after.substr(0, 2) != u"//") return false;
  *rest = after.substr(2);
  return true;
}

bool HasForbiddenCharacter(std::u16string_view text) {
  for (char16_t c : text) {
    if (c <= 0x20 || c == 0x7f || c == u'"' || c == u'<' || c == u'>') return true;
  }
  return false;
}

// Removes "." and ".." segments of an absolute path ("/a/./b/../c" -> "/a/c").
std::u16string RemoveDotSegments(std::u16string_view path) {
  std::vector<std::u16string_view> out;
  size_t start = 1;  // path begins with "/"
  bool trailingSlash = false;
  // "<=" admits one last empty segment when the path ends in "/": "/a/" yields "a" and "", which
  // are joined back to "/a/".
  while (start <= path.size()) {
    size_t end = path.find(u'/', start);
    if (end == std::u16string_view::npos) end = path.size();
    const std::u16string_view segment = path.substr(start, end - start);
    trailingSlash = false;
    if (segment == u"..") {
      if (!out.empty()) out.pop_back();
      trailingSlash = true;
    } else if (segment == u".") {
      trailingSlash = true;
    } else {
      out.push_back(segment);
    }
    start = end + 1;
  }
  std::u16string result;
  for (const auto& s : out) {
    result += u'/';
    result += s;
  }
  // A path ending in "." or ".." names a folder, so it keeps a closing slash: "/a/b/.." drops "b"
  // and gives "/a/".
  if (result.empty() || trailingSlash) result += u'/';
  return result;
}

}  // namespace

bool IsWebAddress(const CQvsStringW& address) {
  const std::u16string_view text = address.View();
  std::u16string scheme;
  std::u16string_view rest;
  if (!SplitWebAddress(text, &scheme, &rest) || HasForbiddenCharacter(text)) return false;
  const size_t hostEnd = rest.find_first_of(u"/?#");
  return hostEnd != 0 && !rest.empty() && text.find(u'\\') == std::u16string_view::npos;
}

bool ResolveBulletinAddress(const CQvsStringW& base, const CQvsStringW& address, CQvsStringW* resolved) {
  *resolved = CQvsStringW();
  if (address.IsEmpty()) return true;
  std::u16string text(address.View());
  for (char16_t& c : text) {
    if (c == u'\\') c = u'/';
  }
  // Blanks inside a file name are legal in a bulletin; they travel percent-encoded.
  std::u16string encoded;
  for (char16_t c : text) {
    if (c == u' ') encoded += u"%20";
    else encoded += c;
  }
  text = encoded;
  // Must follow the encoding loop, because a blank is itself a forbidden character; what still
  // fails here are control characters, quotes and angle brackets.
  if (HasForbiddenCharacter(text)) return false;

  if (SchemeLength(text) != 0) {
    // An absolute address (or a drive letter, which looks like a one-letter scheme).
    const CQvsStringW absolute{std::u16string_view(text)};
    if (!IsWebAddress(absolute)) return false;
    *resolved = absolute;
    return true;
  }

  // The base is checked only from here on, so absolute addresses resolve even with an empty base.
  if (!IsWebAddress(base)) return false;
  std::u16string scheme;
  std::u16string_view rest;
  SplitWebAddress(base.View(), &scheme, &rest);
  size_t hostEnd = rest.find_first_of(u"/?#");
  if (hostEnd == std::u16string_view::npos) hostEnd = rest.size();
  const std::u16string_view host = rest.substr(0, hostEnd);
  std::u16string_view basePath = rest.substr(hostEnd);
  // The base's query goes before the last "/" is searched for, since a slash inside "?x=/y" would
  // otherwise be taken for a folder boundary.
  basePath = basePath.substr(0, basePath.find_first_of(u"?#"));
  if (basePath.empty() || basePath[0] != u'/') basePath = u"/";

  std::u16string_view reference(text);
  reference = reference.substr(0, reference.find(u'#'));
  std::u16string out;
  if (reference.substr(0, 2) == u"//") {
    out = scheme + u":" + std::u16string(reference);
    const CQvsStringW candidate{std::u16string_view(out)};
    // Also refuses an empty host, as in "///x". Because backslashes were turned earlier,
    // "\\host\x" arrives on this route too.
    if (!IsWebAddress(candidate)) return false;
    *resolved = candidate;
    return true;
  }
  const size_t queryAt = reference.find(u'?');
  const std::u16string_view refPath = reference.substr(0, queryAt);
  const std::u16string_view query = queryAt == std::u16string_view::npos ? std::u16string_view() : reference.substr(queryAt);
  std::u16string merged;
  if (!refPath.empty() && refPath[0] == u'/') {
    merged = std::u16string(refPath);
  } else {
    merged = std::u16string(basePath.substr(0, basePath.rfind(u'/') + 1));
    merged += refPath;
  }
  // The query is appended after the dot segments are removed, so dots and slashes inside it stay
  // untouched.
  out = scheme + u"://" + std::u16string(host) + RemoveDotSegments(merged) + std::u16string(query);
  *resolved = CQvsStringW(std::u16string_view(out));
  return true;
}
