/*
 * Formats printf-style text as UTF-16 or bytes with one template, so both outputs follow the same
 * rules. Engine walks the format once, parses each conversion into a FormatSpec and takes its
 * argument from the va_list. Integers and floating-point values become ASCII text through
 * snprintf, texts are converted between character types where needed, and padding is added here.
 * All output goes through a Sink, which stores what fits and counts the rest. Arguments are read
 * in format order, so the type read for one conversion decides where the next one is found.
 */
#include "qvs_printf.h"

#include <locale.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <type_traits>
#include <vector>

#include "qvs_encoding.h"
#include "qvs_formats.h"

namespace qvs_text {
namespace {

// Widths and precisions above this are cut: no result longer than this is ever asked for.
constexpr int kMaxField = 1 << 20;

// Collects output into the caller's buffer and counts what did not fit.
template <typename T>
class Sink {
 public:
  Sink(T* buf, size_t size) : buf_(buf), size_(size) {}
  void Put(T c) {
    // One slot is held back for the NUL. With size 4, "abcd" stores a, b and c and only counts d.
    if (buf_ != nullptr && total_ + 1 < size_) buf_[total_] = c;
    ++total_;
  }
  void Repeat(T c, size_t n) {
    for (size_t i = 0; i < n; ++i) Put(c);
  }
  template <typename C>
  void Write(const C* p, size_t n) {
    for (size_t i = 0; i < n; ++i) Put(static_cast<T>(p[i]));
  }
  // Terminates the buffer and gives the result. With size 4, three characters return 3 with the
  // NUL in slot 3; four characters also put the NUL in slot 3 but return -1. A null buffer or a
  // size of 0 gives -1 and writes nothing.
  int Finish() {
    if (size_ == 0 || buf_ == nullptr) return -1;
    if (total_ < size_) {
      buf_[total_] = 0;
      return total_ > static_cast<size_t>(INT32_MAX) ? -1 : static_cast<int>(total_);
    }
    buf_[size_ - 1] = 0;
    return -1;
  }

 private:
  T* buf_;
  size_t size_;
  size_t total_ = 0;
};

// Names the argument type to read from the va_list. k32 has no case of its own in Engine and is
// read as a plain int, as kNone is.
enum class Length { kNone, kChar, kShort, kLong, kLongLong, kIntMax, kSize, kPtrDiff, kLongDouble, k32, k64 };

struct FormatSpec {
  bool left = false, plus = false, space = false, alt = false, zero = false;
  int width = 0;
  // -1 means no precision was given, which differs from 0: "%.0s" prints nothing of the text,
  // while "%s" prints all of it.
  int precision = -1;
  Length length = Length::kNone;
  bool narrowText = false;  // 'h' given: a byte text or character
  bool wideText = false;    // 'l' or 'w' given: a UTF-16 text or character
  char conv = 0;
};

// Formats one number with the C library under the "C" locale; the conversion holds no width (padding is
// applied afterwards so that no field is ever built in full by snprintf).
template <typename V>
std::string FormatNumber(const FormatSpec& s, const char* lengthMod, V value) {
  // Rebuilds a small format from the parsed parts. For precision 2, the plus flag and 'f' it is
  // "%+.2f". The zero and left flags are left out because PadAndWrite handles them.
  std::string f = "%";
  if (s.plus) f += '+';
  if (s.space) f += ' ';
  if (s.alt) f += '#';
  if (s.precision >= 0) f += '.' + std::to_string(s.precision);
  f += lengthMod;
  f += s.conv;
  // uselocale changes the calling thread only, so other threads keep their locale. The previous
  // one must be put back before returning.
  const locale_t previous = uselocale(qvs_formats::GetCLocale());
  char small[128];
  int n = std::snprintf(small, sizeof small, f.c_str(), value);
  std::string out;
  if (n >= 0 && static_cast<size_t>(n) < sizeof small) {
    out.assign(small, n);
  } else if (n > 0) {
    // The text did not fit in the 128 bytes, so n gives the length needed. One more byte is
    // reserved for snprintf's NUL and then dropped. A negative n leaves the result empty.
    out.resize(n + 1);
    std::snprintf(out.data(), out.size(), f.c_str(), value);
    out.resize(n);
  }
  uselocale(previous);
  return out;
}

// Pads a finished number to the width, which is a minimum: longer text is written whole. The left
// flag wins over the zero flag.
template <typename T>
void PadAndWrite(Sink<T>& sink, const FormatSpec& s, const std::string& text, bool zeroPadAllowed) {
  const size_t w = s.width > 0 ? static_cast<size_t>(s.width) : 0;
  if (text.size() >= w) {
    sink.Write(text.data(), text.size());
  } else if (s.left) {
    sink.Write(text.data(), text.size());
    sink.Repeat(' ', w - text.size());
  } else if (s.zero && zeroPadAllowed) {
    // Zeros go after the sign and a "0x" prefix.
    size_t prefix = 0;
    // With width 6, "-42" has prefix 1 and becomes "-00042"; with width 8, "0xff" has prefix 2 and
    // becomes "0x0000ff".
    if (!text.empty() && (text[0] == '-' || text[0] == '+' || text[0] == ' ')) prefix = 1;
    if (text.size() >= prefix + 2 && text[prefix] == '0' &&
        (text[prefix + 1] == 'x' || text[prefix + 1] == 'X'))
      prefix += 2;
    sink.Write(text.data(), prefix);
    sink.Repeat('0', w - text.size());
    sink.Write(text.data() + prefix, text.size() - prefix);
  } else {
    sink.Repeat(' ', w - text.size());
    sink.Write(text.data(), text.size());
  }
}

// Cuts the text to the precision and then pads with spaces to the width. Both are counted in units
// of p, so "%5.2s" with "abc" gives three spaces and "ab".
template <typename T, typename C>
void WriteText(Sink<T>& sink, const FormatSpec& s, const C* p, size_t n) {
  if (s.precision >= 0 && n > static_cast<size_t>(s.precision)) n = s.precision;
  const size_t w = s.width > 0 ? static_cast<size_t>(s.width) : 0;
  if (!s.left && n < w) sink.Repeat(' ', w - n);
  sink.Write(p, n);
  if (s.left && n < w) sink.Repeat(' ', w - n);
}

// Writes a text argument, converting it to the output's character type.
template <typename T>
void WriteTextArg(Sink<T>& sink, const FormatSpec& s, bool argIsWide, const void* arg) {
  static constexpr char kNull[] = "(null)";
  if (arg == nullptr) {
    // 6 is the length without the NUL. The precision applies here too, so "%.3s" with a null
    // pointer prints "(nu".
    WriteText(sink, s, kNull, 6);
    return;
  }
  if constexpr (std::is_same_v<T, char16_t>) {
    if (argIsWide) {
      const auto* p = static_cast<const char16_t*>(arg);
      size_t n = 0;
      // Measure no further than the precision: the text need not be terminated beyond it.
      while ((s.precision < 0 || n < static_cast<size_t>(s.precision)) && p[n] != 0) ++n;
      WriteText(sink, s, p, n);
    } else {
      const auto* p = static_cast<const char*>(arg);
      size_t n = 0;
      while ((s.precision < 0 || n < static_cast<size_t>(s.precision)) && p[n] != 0) ++n;
      std::u16string w(n, u'\0');
      // An empty text skips the converter. The target has one unit for each input byte.
      const int got = n == 0 ? 0 : QvsMultiByteToWide(w.data(), static_cast<int>(n), p, static_cast<int>(n), kQvsCodePageAnsi);
      // A failed conversion counts as an empty text, but the width is still filled with spaces.
      WriteText(sink, s, w.data(), got > 0 ? static_cast<size_t>(got) : 0);
    }
  } else {
    if (!argIsWide) {
      const auto* p = static_cast<const char*>(arg);
      size_t n = 0;
      while ((s.precision < 0 || n < static_cast<size_t>(s.precision)) && p[n] != 0) ++n;
      WriteText(sink, s, p, n);
    } else {
      const auto* p = static_cast<const char16_t*>(arg);
      size_t n = 0;
      while ((s.precision < 0 || n < static_cast<size_t>(s.precision)) && p[n] != 0) ++n;
      std::string b(n * 2 + 1, '\0');  // Windows-1252 needs at most one byte per unit
      const int got = n == 0 ? 0 : QvsWideToMultiByte(b.data(), static_cast<int>(b.size()), p, static_cast<int>(n), kQvsCodePageAnsi);
      // The precision limited the units read above; here WriteText applies it again, to the
      // converted bytes.
      WriteText(sink, s, b.data(), got > 0 ? static_cast<size_t>(got) : 0);
    }
  }
}

// Parses flags, width, precision, length modifier and conversion letter in that order, then
// formats the argument. The va_list is used up by the walk, so a caller that needs a second pass
// must hand in a copy.
template <typename T>
int Engine(T* buf, size_t size, const T* format, va_list args) {
  Sink<T> sink(buf, size);
  // A null format acts as an empty one: with room in the buffer the result is "" and 0.
  if (format == nullptr) return sink.Finish();
  const T* p = format;
  while (*p != 0) {
    if (*p != '%') {
      sink.Put(*p++);
      continue;
    }
    // Kept so that an unfinished or unknown conversion can be printed from its percent sign on.
    const T* start = p++;
    FormatSpec s;
    for (;; ++p) {
      if (*p == '-') s.left = true;
      else if (*p == '+') s.plus = true;
      else if (*p == ' ') s.space = true;
      else if (*p == '#') s.alt = true;
      else if (*p == '0') s.zero = true;
      else break;
    }
    if (*p == '*') {
      int w = va_arg(args, int);
      if (w < 0) {
        s.left = true;
        // INT32_MIN has no positive counterpart in an int, so it becomes the largest int, which is
        // cut to kMaxField below.
        w = w == INT32_MIN ? INT32_MAX : -w;
      }
      s.width = w;
      ++p;
    } else {
      while (*p >= '0' && *p <= '9') {
        // The test comes before the multiplication, so the largest value formed is 1048575 * 10 +
        // 9 = 10485759, which fits an int. The cut to kMaxField follows after parsing.
        s.width = s.width < kMaxField ? s.width * 10 + (*p - '0') : kMaxField;
        ++p;
      }
    }
    if (*p == '.') {
      ++p;
      // A point with no digits after it means precision 0.
      s.precision = 0;
      if (*p == '*') {
        s.precision = va_arg(args, int);  // a negative precision counts as none
        ++p;
      } else {
        while (*p >= '0' && *p <= '9') {
          s.precision = s.precision < kMaxField ? s.precision * 10 + (*p - '0') : kMaxField;
          ++p;
        }
      }
    }
    if (s.width > kMaxField) s.width = kMaxField;
    if (s.precision > kMaxField) s.precision = kMaxField;
    if (*p == 'h') {
      ++p;
      s.narrowText = true;
      s.length = Length::kShort;
      if (*p == 'h') {
        ++p;
        s.length = Length::kChar;
      }
    } else if (*p == 'l') {
      ++p;
      s.wideText = true;
      s.length = Length::kLong;
      if (*p == 'l') {
        ++p;
        s.length = Length::kLongLong;
      }
    } else if (*p == 'w') {
      ++p;
      // Only the text width is set; an integer conversion after 'w' still reads a plain int.
      s.wideText = true;
    } else if (*p == 'L' || *p == 'q') {
      s.length = *p == 'L' ? Length::kLongDouble : Length::kLongLong;
      ++p;
    } else if (*p == 'j') {
      ++p;
      s.length = Length::kIntMax;
    } else if (*p == 'z') {
      ++p;
      s.length = Length::kSize;
    } else if (*p == 't') {
      ++p;
      s.length = Length::kPtrDiff;
    } else if (*p == 'I') {
      // Reading p[1] and then p[2] stays within the format, because a NUL at p[1] ends the test
      // early.
      if (p[1] == '6' && p[2] == '4') {
        p += 3;
        s.length = Length::k64;
      } else if (p[1] == '3' && p[2] == '2') {
        p += 3;
        s.length = Length::k32;
      } else {
        ++p;
        s.length = Length::kSize;
      }
    }
    const T conv = *p;
    if (conv == 0) {
      // For "50%" the percent sign is the last character, so p - start is 1 and the output is
      // "50%".
      sink.Write(start, p - start);  // an unfinished conversion is printed as it stands
      break;
    }
    ++p;
    s.conv = static_cast<char>(conv);
    // The switch tests the full unit, not the narrowed s.conv: the UTF-16 unit 0x0164 would
    // otherwise be cut to 0x64 and taken for 'd'.
    switch (conv) {
      case '%':
        sink.Put('%');
        break;
      case 'd':
      case 'i': {
        long long v;
        switch (s.length) {
          // Types shorter than int are passed as int through "...", so they are read as int and
          // then narrowed: "%hhd" with 300 prints 44.
          case Length::kChar: v = static_cast<signed char>(va_arg(args, int)); break;
          case Length::kShort: v = static_cast<short>(va_arg(args, int)); break;
          case Length::kLong: v = va_arg(args, long); break;
          case Length::kLongLong: case Length::k64: v = va_arg(args, long long); break;
          case Length::kIntMax: v = va_arg(args, intmax_t); break;
          case Length::kSize: case Length::kPtrDiff: v = va_arg(args, ptrdiff_t); break;
          default: v = va_arg(args, int); break;
        }
        // The value is already a long long, whatever was read, so the modifier is fixed at "ll".
        // An explicit precision switches zero padding off, as in C: "%05.2d" with 7 gives three
        // spaces and "07".
        PadAndWrite(sink, s, FormatNumber(s, "ll", v), s.precision < 0);
        break;
      }
      case 'u':
      case 'o':
      case 'x':
      case 'X': {
        unsigned long long v;
        switch (s.length) {
          case Length::kChar: v = static_cast<unsigned char>(va_arg(args, unsigned)); break;
          case Length::kShort: v = static_cast<unsigned short>(va_arg(args, unsigned)); break;
          case Length::kLong: v = va_arg(args, unsigned long); break;
          case Length::kLongLong: case Length::k64: v = va_arg(args, unsigned long long); break;
          case Length::kIntMax: v = va_arg(args, uintmax_t); break;
          case Length::kSize: case Length::kPtrDiff: v = va_arg(args, size_t); break;
          default: v = va_arg(args, unsigned); break;
        }
        FormatSpec unsignedSpec = s;
        // A sign or a leading space applies to signed conversions only. The padding call can still
        // take s, since it does not look at these two flags.
        unsignedSpec.plus = unsignedSpec.space = false;
        PadAndWrite(sink, s, FormatNumber(unsignedSpec, "ll", v), s.precision < 0);
        break;
      }
      case 'f':
      case 'F':
      case 'e':
      case 'E':
      case 'g':
      case 'G':
      case 'a':
      case 'A': {
        std::string text = s.length == Length::kLongDouble
                               ? FormatNumber(s, "L", va_arg(args, long double))
                               : FormatNumber(s, "", va_arg(args, double));
        // Infinity and NaN are padded with spaces, never zeros.
        const bool finite = text.find_first_of("nN") == std::string::npos;
        PadAndWrite(sink, s, text, finite);
        break;
      }
      case 'p': {
        char hex[2 + 2 * sizeof(void*)];
        const auto v = reinterpret_cast<uintptr_t>(va_arg(args, void*));
        // Prints upper-case hex digits without "0x", filled with zeros to the pointer's full size:
        // 16 digits for 8-byte pointers. The array has two bytes more than the digits, one of
        // which takes the NUL.
        std::snprintf(hex, sizeof hex, "%0*llX", static_cast<int>(2 * sizeof(void*)),
                      static_cast<unsigned long long>(v));
        PadAndWrite(sink, s, hex, false);
        break;
      }
      case 'c':
      case 'C': {
        const int raw = va_arg(args, int);
        // Which character type the argument has: the output's own type unless told otherwise.
        bool wide = std::is_same_v<T, char16_t>;
        if (s.narrowText) wide = false;
        if (s.wideText) wide = true;
        // A capital letter without a modifier means the other character type: bytes in a UTF-16
        // format, UTF-16 in a byte format.
        if (conv == 'C' && !s.narrowText && !s.wideText) wide = !std::is_same_v<T, char16_t>;
        T out = 0;
        if constexpr (std::is_same_v<T, char16_t>) {
          // A NUL byte is put out as a NUL and counted in the length. Another byte that does not
          // convert to exactly one unit becomes '?'.
          const char b = static_cast<char>(raw);
          if (wide) out = static_cast<char16_t>(raw);
          else if (QvsMultiByteToWide(&out, 1, &b, 1, kQvsCodePageAnsi) != 1 && b != 0) out = u'?';
          else if (b == 0) out = 0;
        } else {
          const char16_t w = static_cast<char16_t>(raw);
          if (!wide) out = static_cast<char>(raw);
          else if (w == 0) out = 0;
          else if (QvsWideToMultiByte(&out, 1, &w, 1, kQvsCodePageAnsi) != 1) out = '?';
        }
        // The character itself fills one place of the width; the precision plays no part.
        const size_t pad = s.width > 1 ? static_cast<size_t>(s.width) - 1 : 0;
        if (!s.left) sink.Repeat(' ', pad);
        sink.Put(out);
        if (s.left) sink.Repeat(' ', pad);
        break;
      }
      case 's':
      case 'S': {
        bool wide = std::is_same_v<T, char16_t>;
        if (s.narrowText) wide = false;
        if (s.wideText) wide = true;
        if (conv == 'S' && !s.narrowText && !s.wideText) wide = !std::is_same_v<T, char16_t>;
        WriteTextArg(sink, s, wide, va_arg(args, const void*));
        break;
      }
      case 'n':
        (void)va_arg(args, void*);  // never written through
        // The argument is still taken, so that the following conversions read their own.
        break;
      default:
        // No argument is consumed here: "%y" prints "%y", and the next conversion reads the
        // argument that follows in the list.
        sink.Write(start, p - start);  // an unknown conversion is printed as it stands
        break;
    }
  }
  return sink.Finish();
}

}  // namespace

int QvsVsnprintf(char16_t* buf, size_t size, const char16_t* format, va_list args) {
  return Engine(buf, size, format, args);
}

int QvsVsnprintf(char* buf, size_t size, const char* format, va_list args) {
  return Engine(buf, size, format, args);
}

int QvsSnprintf(char16_t* buf, size_t size, const char16_t* format, ...) {
  va_list args;
  va_start(args, format);
  const int r = QvsVsnprintf(buf, size, format, args);
  va_end(args);
  return r;
}

int QvsSnprintf(char* buf, size_t size, const char* format, ...) {
  va_list args;
  va_start(args, format);
  const int r = QvsVsnprintf(buf, size, format, args);
  va_end(args);
  return r;
}

}  // namespace qvs_text
