#include "qvs_safefmt.h"

#include <cstdarg>
#include <string>
#include <vector>

namespace qvs_text {
namespace detail {
namespace {

constexpr int kMaxArguments = 100;

// The placeholder's number as the C library's _wtoi reads it: leading white space, a sign,
// decimal digits up to the first other character; 0 when there are none.
long long PlaceholderNumber(const std::u16string& text) {
  size_t i = 0;
  while (i < text.size() && QvsIsSpace(text[i])) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) negative = text[i++] == u'-';
  long long n = 0;
  for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i) {
    if (n < 1000000) n = n * 10 + (text[i] - u'0');  // anything this large is out of range anyway
  }
  return negative ? -n : n;
}

}  // namespace

CQvsStringW QvsFillPlaceholders(const char16_t* format, int count, const char16_t* const* args, bool* ok) {
  if (ok != nullptr) *ok = false;
  if (count > kMaxArguments || count < 0) return {};
  std::u16string out;
  std::u16string placeholder;
  bool inBrace = false;
  for (const char16_t* p = format == nullptr ? u"" : format; *p != 0; ++p) {
    const char16_t c = *p;
    if (c == u'{') {
      if (inBrace) {
        out += u'{';
        inBrace = false;
      } else {
        placeholder.clear();
        inBrace = true;
      }
    } else if (c == u'}' && inBrace) {
      const long long n = PlaceholderNumber(placeholder);
      if (n < 1 || n > count) return {};
      if (const char16_t* arg = args[n - 1]; arg != nullptr) out += arg;
      inBrace = false;
    } else if (inBrace) {
      placeholder += c;
    } else {
      out += c;
    }
  }
  if (ok != nullptr) *ok = true;
  return CQvsStringW(std::u16string_view(out));
}

CQvsStringW qvs_safefmt_impl(const char16_t* format, int count, ...) {
  if (count > kMaxArguments || count < 0) return {};
  std::vector<const char16_t*> args(count);
  va_list list;
  va_start(list, count);
  for (int i = 0; i < count; ++i) args[i] = va_arg(list, const char16_t*);
  va_end(list);
  return QvsFillPlaceholders(format, count, args.data(), nullptr);
}

}  // namespace detail
}  // namespace qvs_text
