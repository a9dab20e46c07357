// The utility library's string type: a reference-counted, copy-on-write string.
//
// A string object is one pointer wide and points at its first character. A 12-byte header
// (`CQvsStringData`: reference count, length, capacity) sits right before the characters; one
// allocation holds the header and capacity + 1 characters. Copies share the block; every change
// first makes the block private. Empty strings point at one static, never-freed empty value.
//
// Two instantiations exist: `CQvsStringT<char16_t>` (UTF-16, measured in 16-bit units) and
// `CQvsStringT<char>` (bytes in a code page: ANSI = Windows-1252, or UTF-8).
#pragma once

#include <atomic>
#include <cstdarg>
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>

namespace qvs_text {

// Header in front of a string's characters.
struct CQvsStringData {
  std::atomic<int> refs;  // negative: a block that is never shared (only the shared empty value)
  int length;             // characters, without the terminating NUL
  int capacity;           // characters the block can hold, without the NUL slot
};
static_assert(sizeof(CQvsStringData) == 12, "the header is three 32-bit integers");

namespace detail {
// The shared empty value: header {-1, 0, 0} followed by a NUL character, for both instantiations.
struct QvsEmptyStringBlock {
  CQvsStringData header;
  char16_t nul;
};
extern QvsEmptyStringBlock g_qvsEmptyString;
}  // namespace detail

// Case mapping and white-space test of one UTF-16 unit by Unicode's simple rules, whatever the
// process locale (surrogates are left as they are).
char16_t QvsToLower(char16_t c);
char16_t QvsToUpper(char16_t c);
bool QvsIsSpace(char16_t c);
// The same for every unit of a text.
std::u16string QvsToLower(std::u16string_view text);
std::u16string QvsToUpper(std::u16string_view text);

template <typename T>
class CQvsStringT {
  static_assert(std::is_same_v<T, char16_t> || std::is_same_v<T, char>,
                "CQvsStringT exists for char16_t and char");

 public:
  using XCHAR = T;
  // The character type of the other instantiation.
  using YCHAR = std::conditional_t<std::is_same_v<T, char>, char16_t, char>;
  static constexpr bool kWide = std::is_same_v<T, char16_t>;

  CQvsStringT() noexcept : m_pszData(EmptyChars()) {}
  CQvsStringT(const CQvsStringT& src);
  CQvsStringT(CQvsStringT&& src) noexcept : m_pszData(src.m_pszData) { src.m_pszData = EmptyChars(); }
  // A pointer value below 0x10000 is a string-resource id (see LoadString); otherwise the
  // NUL-terminated text is copied. Null gives "".
  CQvsStringT(const T* psz);
  // The first n characters of the text (n <= 0 gives "").
  CQvsStringT(const T* pch, int n);
  CQvsStringT(std::basic_string_view<T> text);
  // Converts a NUL-terminated text of the other character type: for the wide string a byte text
  // from the code page, for the byte string a UTF-16 text into the code page.
  CQvsStringT(const YCHAR* psz, unsigned int codePage);
  // Wide only: exactly `count` bytes (not NUL-terminated) converted from the code page; 0 bytes
  // or a failed conversion give "".
  CQvsStringT(const char* bytes, int count, unsigned int codePage)
    requires(kWide)
      : m_pszData(EmptyChars()) {
    AssignBytes(bytes, count, codePage);
  }
  ~CQvsStringT() { Release(); }

  CQvsStringT& operator=(const CQvsStringT& src);
  CQvsStringT& operator=(CQvsStringT&& src) noexcept;
  CQvsStringT& operator=(const T* psz);  // null assigns ""
  // Assigns a text of the other character type converted through the ANSI code page.
  CQvsStringT& operator=(const YCHAR* psz);
  // Byte only: assigns a UTF-16 text converted to UTF-8.
  void AssignUtf8(const char16_t* psz)
    requires(!kWide)
  {
    *this = CQvsStringT(psz, 65001u);
  }

  // Loads string resource `id`; true when a non-empty text was loaded. A missing resource
  // leaves the string empty.
  bool LoadString(unsigned int id);

  int GetLength() const { return Data()->length; }
  int IsEmpty() const { return Data()->length == 0; }
  const T* c_str() const { return m_pszData; }
  operator const T*() const { return m_pszData; }
  std::basic_string_view<T> View() const { return {m_pszData, static_cast<size_t>(Data()->length)}; }
  // No bounds check: the caller keeps 0 <= i <= GetLength() (i < GetLength() for SetAt).
  T GetAt(int i) const { return m_pszData[i]; }
  void SetAt(int i, T c);

  // A writable pointer to a private block that holds at least n characters; the length is kept.
  T* GetBuffer(int n);
  T* GetBuffer() { return GetBuffer(0); }
  // Sets the length to n (to the NUL-terminated length of the buffer when n is -1).
  void ReleaseBuffer(int n = -1);
  T* GetBufferSetLength(int n);
  void SetLength(int n);
  void Empty();

  // Ordinal comparison by code unit (unsigned): -1, 0 or 1. Null compares as "".
  int Compare(const T* psz) const;
  // Compares after lowering both texts; 0 when equal, else the difference of the first
  // differing pair of lowered characters.
  int CompareNoCase(const T* psz) const;
  // First c (or text) at or after start; -1 when absent or start is out of range.
  int Find(T c, int start = 0) const;
  int Find(const T* psz, int start = 0) const;
  int ReverseFind(T c) const;

  CQvsStringT& operator+=(const CQvsStringT& s);
  CQvsStringT& operator+=(const T* psz);
  CQvsStringT& operator+=(T c);
  // Appends n characters (which may contain NULs).
  void Append(const T* pch, int n);

  // Each returns the new length.
  int Insert(int i, T c);
  int Insert(int i, const T* psz);
  // Returns the length the string had before the deletion.
  int Delete(int i, int count = 1);
  // Each returns how many characters or texts were removed or replaced.
  int Remove(T c);
  int Replace(T oldChar, T newChar);
  int Replace(const T* pszOld, const T* pszNew);

  CQvsStringT& TrimRight();
  CQvsStringT& TrimLeft();
  CQvsStringT& TrimRight(T c);
  CQvsStringT& TrimLeft(T c);
  CQvsStringT& MakeUpper();
  CQvsStringT& MakeLower();

  // printf-style formatting in the "C" locale (see qvs_printf.h for the specifiers).
  void Format(const T* format, ...);
  void FormatV(const T* format, va_list args);

  CQvsStringT Left(int n) const;
  CQvsStringT Right(int n) const;
  CQvsStringT Mid(int first) const;
  CQvsStringT Mid(int first, int count) const;
  // The next token at or after `start`, after skipping any characters of `tokens`; `start`
  // moves past the token's end. When no token is left, returns "" and sets `start` to -1.
  CQvsStringT Tokenize(const T* tokens, int& start) const;

 private:
  CQvsStringData* Data() const { return reinterpret_cast<CQvsStringData*>(m_pszData) - 1; }
  static T* EmptyChars() noexcept {
    return reinterpret_cast<T*>(&detail::g_qvsEmptyString.nul);
  }
  bool IsSharedEmpty() const { return m_pszData == EmptyChars(); }
  static T* Allocate(int n);  // a fresh block of n characters, or the empty value for n <= 0
  void Release();
  void CopyBeforeWrite();
  void AssignCopy(const T* pch, int n);
  void SetPrivateLength(int n);  // length = n and a NUL at n (not on the shared empty value)
  bool Aliases(const T* p) const;
  void AssignBytes(const char* bytes, int count, unsigned int codePage);  // wide only

  T* m_pszData;
};

using CQvsStringW = CQvsStringT<char16_t>;
using CQvsStringA = CQvsStringT<char>;

template <typename T>
CQvsStringT<T> operator+(const CQvsStringT<T>& a, const CQvsStringT<T>& b) {
  CQvsStringT<T> r(a);
  r += b;
  return r;
}
template <typename T>
CQvsStringT<T> operator+(const CQvsStringT<T>& a, const T* b) {
  CQvsStringT<T> r(a);
  r += b;
  return r;
}
template <typename T>
CQvsStringT<T> operator+(const T* a, const CQvsStringT<T>& b) {
  CQvsStringT<T> r(a);
  r += b;
  return r;
}
template <typename T>
CQvsStringT<T> operator+(const CQvsStringT<T>& a, T c) {
  CQvsStringT<T> r(a);
  r += c;
  return r;
}

// Ordinal equality (by code unit).
template <typename T>
bool operator==(const CQvsStringT<T>& a, const CQvsStringT<T>& b) {
  return a.View() == b.View();
}
template <typename T>
bool operator==(const CQvsStringT<T>& a, const T* b) {
  return a.Compare(b) == 0;
}

extern template class CQvsStringT<char16_t>;
extern template class CQvsStringT<char>;

}  // namespace qvs_text
