/*
 * Implements a copy-on-write string for UTF-16 units and for bytes. m_pszData points at the
 * characters, and a header with reference count, length and capacity lies directly before them.
 * Copying a string normally shares the block, so a method that changes characters first gets a
 * block of its own, through CopyBeforeWrite, GetBuffer or Allocate. Empty strings point to one
 * static block that is not counted. AssignCopy and Append fill a new block before they release the
 * old one, which lets their source lie inside the string itself.
 */
#include "qvs_string.h"

#include <locale.h>
#include <wctype.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "qvs_encoding.h"
#include "qvs_printf.h"
#include "qvs_resources.h"

namespace qvs_text {

namespace detail {
// The count of -1 marks the block as uncounted; length and capacity are 0, and the last 0 is the
// terminating NUL that empty strings point to.
QvsEmptyStringBlock g_qvsEmptyString = {{-1, 0, 0}, 0};
}  // namespace detail

namespace {

// Case mapping and white space by Unicode's simple rules, independent of the process locale.
locale_t UnicodeLocale() {
  // Created once, on first use, and kept for the life of the process. Without C.UTF-8 the "C"
  // locale takes its place.
  static const locale_t loc = [] {
    locale_t l = newlocale(LC_ALL_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
    if (l == static_cast<locale_t>(nullptr)) l = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return l;
  }();
  return loc;
}

// A surrogate is half of a character beyond 0xFFFF and has no case or white-space meaning alone,
// so the functions below leave it out.
bool IsSurrogate(char16_t c) { return c >= 0xD800 && c <= 0xDFFF; }

}  // namespace

char16_t QvsToLower(char16_t c) {
  // ASCII is mapped without asking the locale; upper and lower case letters lie 32 apart.
  if (c < 0x80) return (c >= 'A' && c <= 'Z') ? static_cast<char16_t>(c + 32) : c;
  if (IsSurrogate(c)) return c;
  const wint_t r = towlower_l(c, UnicodeLocale());
  // A result that does not fit one UTF-16 unit is dropped and the character stays as it was.
  return r <= 0xFFFF ? static_cast<char16_t>(r) : c;
}

// Maps unit by unit, so the result has the same length as the input.
std::u16string QvsToLower(std::u16string_view text) {
  std::u16string out(text);
  for (char16_t& c : out) c = QvsToLower(c);
  return out;
}

std::u16string QvsToUpper(std::u16string_view text) {
  std::u16string out(text);
  for (char16_t& c : out) c = QvsToUpper(c);
  return out;
}

char16_t QvsToUpper(char16_t c) {
  if (c < 0x80) return (c >= 'a' && c <= 'z') ? static_cast<char16_t>(c - 32) : c;
  if (IsSurrogate(c)) return c;
  const wint_t r = towupper_l(c, UnicodeLocale());
  return r <= 0xFFFF ? static_cast<char16_t>(r) : c;
}

bool QvsIsSpace(char16_t c) {
  // 0x09 to 0x0D are tab, line feed, vertical tab, form feed and carriage return.
  if (c < 0x80) return c == ' ' || (c >= 0x09 && c <= 0x0D);
  if (IsSurrogate(c)) return false;
  return iswspace_l(c, UnicodeLocale()) != 0;
}

namespace {

// Byte strings change case and test white space in the "C" sense (ASCII only).
char16_t Lower(char16_t c) { return QvsToLower(c); }
char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }
char16_t Upper(char16_t c) { return QvsToUpper(c); }
char Upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }
bool IsSpace(char16_t c) { return QvsIsSpace(c); }
bool IsSpace(char c) { return c == ' ' || (c >= 0x09 && c <= 0x0D); }

// A null pointer counts as an empty text, which is what lets callers pass null to assignment,
// Append and Insert.
template <typename T>
int StrLen(const T* p) {
  if (p == nullptr) return 0;
  return static_cast<int>(std::char_traits<T>::length(p));
}

// The unsigned type used for comparing units. Where char is signed, the byte 0xE9 would be -23 and
// sort before ASCII; as unsigned it is 233.
template <typename T>
using Unsigned = std::make_unsigned_t<std::conditional_t<std::is_same_v<T, char>, char, int16_t>>;

}  // namespace

// Makes one block of header, n characters and a NUL, and returns the address of the characters.
// The count is 1, and length and capacity are both n, but only the NUL is written: the caller must
// fill the rest or correct the length. For n of 0 or less it returns the shared empty block, whose
// header must not be changed.
template <typename T>
T* CQvsStringT<T>::Allocate(int n) {
  if (n <= 0) return EmptyChars();
  const size_t bytes = sizeof(CQvsStringData) + sizeof(T) * (static_cast<size_t>(n) + 1);
  auto* raw = static_cast<char*>(::operator new[](bytes));
  auto* header = new (raw) CQvsStringData{{1}, n, n};
  T* chars = reinterpret_cast<T*>(header + 1);
  chars[n] = 0;
  return chars;
}

// Drops this string's reference, frees the block when it was the last one, and leaves the string
// empty. Callers that install another block must do so after this call, since it resets m_pszData.
template <typename T>
void CQvsStringT<T>::Release() {
  if (IsSharedEmpty()) return;
  CQvsStringData* header = Data();
  // Acquire-release order makes the other owners' earlier use of the block complete before it is
  // destroyed.
  if (header->refs.fetch_sub(1, std::memory_order_acq_rel) - 1 <= 0) {
    header->~CQvsStringData();
    ::operator delete[](reinterpret_cast<char*>(header));
  }
  m_pszData = EmptyChars();
}

// Gives the string a block of its own before a change, so that other holders keep the old text. A
// count of 1 or a negative one needs no copy. The new block has room for the current length only,
// so spare capacity is lost.
template <typename T>
void CQvsStringT<T>::CopyBeforeWrite() {
  CQvsStringData* header = Data();
  if (header->refs.load(std::memory_order_acquire) < 2) return;
  const int n = header->length;
  T* fresh = Allocate(n);
  std::memcpy(fresh, m_pszData, sizeof(T) * (static_cast<size_t>(n) + 1));
  Release();
  m_pszData = fresh;
}

// Tells whether p points into this string's own block, the terminating slot included. Callers use
// it before moving characters that p may refer to.
template <typename T>
bool CQvsStringT<T>::Aliases(const T* p) const {
  if (p == nullptr || IsSharedEmpty()) return false;
  const T* begin = m_pszData;
  return p >= begin && p <= begin + Data()->capacity;
}

// Sets length and NUL together. The block must not be shared and n must not exceed its capacity.
template <typename T>
void CQvsStringT<T>::SetPrivateLength(int n) {
  if (IsSharedEmpty()) return;  // the shared empty value keeps its length 0 and its NUL
  Data()->length = n;
  m_pszData[n] = 0;
}

// Replaces the text. An unshared block with enough capacity is reused; otherwise a new one is made
// and the old reference dropped.
template <typename T>
void CQvsStringT<T>::AssignCopy(const T* pch, int n) {
  if (n <= 0) {
    Empty();
    return;
  }
  CQvsStringData* header = Data();
  if (!IsSharedEmpty() && header->refs.load(std::memory_order_acquire) < 2 && header->capacity >= n) {
    std::memmove(m_pszData, pch, sizeof(T) * n);  // the text may lie inside this block
    SetPrivateLength(n);
    return;
  }
  T* fresh = Allocate(n);
  std::memcpy(fresh, pch, sizeof(T) * n);  // copy before the old block can go
  Release();
  m_pszData = fresh;
}

// Shares the source's block when its count is not negative. A block with a negative count may not
// be shared, so its characters are copied, and the shared empty block is already in place.
template <typename T>
CQvsStringT<T>::CQvsStringT(const CQvsStringT& src) : m_pszData(EmptyChars()) {
  CQvsStringData* header = src.Data();
  if (header->refs.load(std::memory_order_acquire) >= 0) {
    // Relaxed order is enough, because src holds a reference that keeps the block alive meanwhile.
    header->refs.fetch_add(1, std::memory_order_relaxed);
    m_pszData = src.m_pszData;
  } else if (!src.IsSharedEmpty()) {
    AssignCopy(src.m_pszData, header->length);
  }
}

template <typename T>
CQvsStringT<T>::CQvsStringT(const T* psz) : m_pszData(EmptyChars()) {
  // A pointer value below 0x10000 is taken as a string resource number, not an address: the value
  // 101 loads string 101. If that load fails the string is empty.
  if (psz != nullptr && reinterpret_cast<uintptr_t>(psz) < 0x10000) {
    LoadString(static_cast<unsigned int>(reinterpret_cast<uintptr_t>(psz)));
    return;
  }
  AssignCopy(psz, StrLen(psz));
}

template <typename T>
CQvsStringT<T>::CQvsStringT(const T* pch, int n) : m_pszData(EmptyChars()) {
  if (pch != nullptr && n > 0) AssignCopy(pch, n);
}

// The length comes from the view, so the text needs no NUL and may contain some.
template <typename T>
CQvsStringT<T>::CQvsStringT(std::basic_string_view<T> text) : m_pszData(EmptyChars()) {
  AssignCopy(text.data(), static_cast<int>(text.size()));
}

// Converts from the other character type in two passes: the first counts the units needed, the
// second converts into a block of that size. Null, empty or unconvertible input leaves the string
// empty.
template <typename T>
CQvsStringT<T>::CQvsStringT(const YCHAR* psz, unsigned int codePage) : m_pszData(EmptyChars()) {
  if constexpr (kWide) {
    const int len = QvsStrLenA(psz);
    if (len == 0) return;
    const int count = QvsGetWideCharCount(psz, len, codePage);
    if (count <= 0) return;
    m_pszData = Allocate(count);
    // The room passed includes the NUL slot. The length is then set to what was really written,
    // since Allocate had set it to count.
    const int done = QvsMultiByteToWide(m_pszData, count + 1, psz, len, codePage);
    SetPrivateLength(done > 0 ? done : 0);
  } else {
    const int len = QvsStrLenW(psz);
    if (len == 0) return;
    const int count = QvsGetMultiByteCount(psz, len, codePage);
    if (count <= 0) return;
    m_pszData = Allocate(count);
    const int done = QvsWideToMultiByte(m_pszData, count + 1, psz, len, codePage);
    SetPrivateLength(done > 0 ? done : 0);
  }
}

template <typename T>
void CQvsStringT<T>::AssignBytes(const char* bytes, int count, unsigned int codePage) {
  if constexpr (kWide) {
    // The old block is released first, so that m_pszData can be overwritten below without losing a
    // reference.
    Empty();
    if (bytes == nullptr || count <= 0) return;
    const int needed = QvsGetWideCharCount(bytes, count, codePage);
    if (needed <= 0) return;
    m_pszData = Allocate(needed);
    const int done = QvsMultiByteToWide(m_pszData, needed + 1, bytes, count, codePage);
    if (done <= 0) {
      // The new block holds no valid characters after a failed conversion, so it is given up.
      Empty();
      return;
    }
    SetPrivateLength(done);
  }
}

template <typename T>
CQvsStringT<T>& CQvsStringT<T>::operator=(const CQvsStringT& src) {
  // Covers self-assignment and two strings that already share a block.
  if (m_pszData == src.m_pszData) return *this;
  CQvsStringData* mine = Data();
  CQvsStringData* theirs = src.Data();
  // A negative count on either side rules out sharing, so characters are copied. For this string's
  // own block that means it is kept when the text fits. An empty source also comes this way, with
  // length 0, and AssignCopy then just empties the string.
  if ((mine->refs.load(std::memory_order_acquire) < 0 && !IsSharedEmpty()) ||
      theirs->refs.load(std::memory_order_acquire) < 0) {
    AssignCopy(src.m_pszData, theirs->length);
  } else {
    theirs->refs.fetch_add(1, std::memory_order_relaxed);
    Release();
    m_pszData = src.m_pszData;
  }
  return *this;
}

// Takes over the source's block without changing its count and leaves the source empty but usable.
template <typename T>
CQvsStringT<T>& CQvsStringT<T>::operator=(CQvsStringT&& src) noexcept {
  if (this != &src) {
    Release();
    m_pszData = src.m_pszData;
    src.m_pszData = EmptyChars();
  }
  return *this;
}

// Unlike the constructor, this takes no resource numbers: a pointer that is not null is read as
// text.
template <typename T>
CQvsStringT<T>& CQvsStringT<T>::operator=(const T* psz) {
  AssignCopy(psz, StrLen(psz));
  return *this;
}

template <typename T>
CQvsStringT<T>& CQvsStringT<T>::operator=(const YCHAR* psz) {
  *this = CQvsStringT(psz, kQvsCodePageAnsi);
  return *this;
}

// Tries a stack buffer first and switches to a growing buffer for long texts. False means the
// string is missing or empty, and the string is then empty too.
template <typename T>
bool CQvsStringT<T>::LoadString(unsigned int id) {
  if constexpr (kWide) {
    char16_t stack[256];
    int n = QvsLoadStringResource(id, stack, 256);
    if (n <= 0) {
      Empty();
      return false;
    }
    // A result of 255 fills the buffer and could be a cut text; only a smaller one is surely
    // whole.
    if (n < 255) {
      AssignCopy(stack, n);
      return true;
    }
    // The text may have been cut: load again into a growing buffer of our own.
    int size = 511;
    for (;;) {
      char16_t* buf = GetBuffer(size);
      n = QvsLoadStringResource(id, buf, size + 1);
      // The same test on the larger buffer: a text of 300 characters gives 255 above and 300 here,
      // which is below 511, so the loop ends at once. A result equal to size tries 767 next.
      if (n < size) break;
      size += 256;
    }
    ReleaseBuffer(n);
    return n > 0;
  } else {
    CQvsStringT<char16_t> wide;
    const bool loaded = wide.LoadString(id);
    *this = wide.c_str();
    return loaded;
  }
}

// The caller keeps i within the text. An empty string is left alone, because its block belongs to
// all empty strings.
template <typename T>
void CQvsStringT<T>::SetAt(int i, T c) {
  CopyBeforeWrite();
  if (IsSharedEmpty()) return;
  m_pszData[i] = c;
}

// Returns an unshared buffer for at least n characters with the present text kept. The length does
// not follow what the caller writes, so ReleaseBuffer must come afterwards and before other use of
// the string.
template <typename T>
T* CQvsStringT<T>::GetBuffer(int n) {
  CQvsStringData* header = Data();
  const int length = header->length;
  if (header->refs.load(std::memory_order_acquire) > 1 || header->capacity < n) {
    // Taking the larger of the two keeps a small n from cutting the text.
    T* fresh = Allocate(std::max(n, length));
    std::memcpy(fresh, m_pszData, sizeof(T) * (static_cast<size_t>(length) + 1));
    Release();
    m_pszData = fresh;
    // Allocate set the length to the new capacity; this puts the text's own length back.
    if (!IsSharedEmpty()) Data()->length = length;
  }
  return m_pszData;
}

// Ends direct writing by fixing the length. A negative n means the length is found by looking for
// the first NUL, no further than the capacity; a larger n is cut to the capacity.
template <typename T>
void CQvsStringT<T>::ReleaseBuffer(int n) {
  CopyBeforeWrite();
  const int capacity = Data()->capacity;
  if (n < 0) {
    n = 0;
    while (n < capacity && m_pszData[n] != 0) ++n;
  }
  SetPrivateLength(std::min(n, capacity));
}

template <typename T>
T* CQvsStringT<T>::GetBufferSetLength(int n) {
  T* buf = GetBuffer(n);
  SetPrivateLength(std::max(0, n));
  return IsSharedEmpty() ? buf : m_pszData;
}

// Shortens or extends the string. When it grows, the characters after the old text are not filled
// in, so the caller has to write them.
template <typename T>
void CQvsStringT<T>::SetLength(int n) {
  GetBuffer(n);
  ReleaseBuffer(std::max(0, n));
}

template <typename T>
void CQvsStringT<T>::Empty() {
  if (IsSharedEmpty()) return;
  // Only this string's reference goes; other strings that share the block keep their text.
  Release();
}

// Compares by unit value up to the first NUL and returns -1, 0 or 1. Null compares as an empty
// text.
template <typename T>
int CQvsStringT<T>::Compare(const T* psz) const {
  if (psz == nullptr) psz = EmptyChars();
  const T* a = m_pszData;
  for (;; ++a, ++psz) {
    const auto ca = static_cast<Unsigned<T>>(*a);
    const auto cb = static_cast<Unsigned<T>>(*psz);
    if (ca != cb) return ca < cb ? -1 : 1;
    if (ca == 0) return 0;
  }
}

template <typename T>
int CQvsStringT<T>::CompareNoCase(const T* psz) const {
  if (psz == nullptr) psz = EmptyChars();
  const T* a = m_pszData;
  for (;; ++a, ++psz) {
    const int ca = static_cast<Unsigned<T>>(Lower(*a));
    const int cb = static_cast<Unsigned<T>>(Lower(*psz));
    // Returns the difference of the lower-cased units, not just a sign: "a" against "C" gives 97 -
    // 99 = -2.
    if (ca != cb) return ca - cb;
    if (ca == 0) return 0;
  }
}

// A start equal to the length finds nothing here, whereas the text search below accepts it.
template <typename T>
int CQvsStringT<T>::Find(T c, int start) const {
  const int length = GetLength();
  if (start < 0 || start >= length) return -1;
  for (int i = start; i < length; ++i) {
    if (m_pszData[i] == c) return i;
  }
  return -1;
}

// An empty or null text is found at start itself, even at the end: on "abc" with start 3 the
// result is 3.
template <typename T>
int CQvsStringT<T>::Find(const T* psz, int start) const {
  const int length = GetLength();
  if (start < 0 || start > length) return -1;
  const size_t pos = View().find(std::basic_string_view<T>(psz == nullptr ? EmptyChars() : psz), start);
  return pos == std::basic_string_view<T>::npos ? -1 : static_cast<int>(pos);
}

template <typename T>
int CQvsStringT<T>::ReverseFind(T c) const {
  for (int i = GetLength() - 1; i >= 0; --i) {
    if (m_pszData[i] == c) return i;
  }
  return -1;
}

// Adds n characters in place when the block is unshared and has room; otherwise it makes a block
// of exactly the new length. Adding "de" to "abc" needs 5, so a capacity of 3 leads to a new
// block. No spare room is added, so many small appends copy the text repeatedly unless GetBuffer
// reserved space.
template <typename T>
void CQvsStringT<T>::Append(const T* pch, int n) {
  if (pch == nullptr || n <= 0) return;
  CQvsStringData* header = Data();
  const int length = header->length;
  const int newLength = length + n;
  if (!IsSharedEmpty() && header->refs.load(std::memory_order_acquire) < 2 && header->capacity >= newLength) {
    std::memmove(m_pszData + length, pch, sizeof(T) * n);
    SetPrivateLength(newLength);
    return;
  }
  T* fresh = Allocate(newLength);
  std::memcpy(fresh, m_pszData, sizeof(T) * length);
  std::memcpy(fresh + length, pch, sizeof(T) * n);  // before the old block (maybe the source) goes
  Release();
  m_pszData = fresh;
}

template <typename T>
CQvsStringT<T>& CQvsStringT<T>::operator+=(const CQvsStringT& s) {
  if (s.m_pszData == m_pszData) {
    // keep holds a second reference or its own copy, so the source characters stay in place while
    // Append works.
    const CQvsStringT keep(s);  // appending a string to itself
    Append(keep.m_pszData, keep.GetLength());
  } else {
    Append(s.m_pszData, s.GetLength());
  }
  return *this;
}

template <typename T>
CQvsStringT<T>& CQvsStringT<T>::operator+=(const T* psz) {
  Append(psz, StrLen(psz));
  return *this;
}

template <typename T>
CQvsStringT<T>& CQvsStringT<T>::operator+=(T c) {
  Append(&c, 1);
  return *this;
}

template <typename T>
int CQvsStringT<T>::Insert(int i, T c) {
  // The character goes through a NUL-terminated text, so inserting a NUL character changes
  // nothing.
  return Insert(i, std::basic_string<T>(1, c).c_str());
}

template <typename T>
int CQvsStringT<T>::Insert(int i, const T* psz) {
  const int length = GetLength();
  const int n = StrLen(psz);
  if (n == 0) return length;
  // A negative index inserts at the front and one past the end appends.
  i = std::clamp(i, 0, length);
  std::basic_string<T> text;
  // The move below would shift a source that lies in this block, and a new block could free it, so
  // it is copied first.
  if (Aliases(psz)) {
    text.assign(psz, n);
    psz = text.c_str();
  }
  CopyBeforeWrite();
  if (Data()->capacity < length + n) {
    T* fresh = Allocate(length + n);
    std::memcpy(fresh, m_pszData, sizeof(T) * (static_cast<size_t>(length) + 1));
    Release();
    m_pszData = fresh;
    Data()->length = length;
  }
  // The tail moves together with its NUL. Inserting "XY" at 1 in "abc" moves "bc" and the NUL from
  // 1 to 3, giving "aXYbc" and the result 5.
  std::memmove(m_pszData + i + n, m_pszData + i, sizeof(T) * (static_cast<size_t>(length - i) + 1));
  std::memcpy(m_pszData + i, psz, sizeof(T) * n);
  Data()->length = length + n;
  return length + n;
}

template <typename T>
int CQvsStringT<T>::Delete(int i, int count) {
  const int length = GetLength();
  if (i < 0) i = 0;
  // Cuts the count to what is left: on "abcdef", index 4 and count 10 remove 2 and leave "abcd".
  // An index past the end makes the count negative, so nothing is removed.
  if (count > length - i) count = length - i;
  if (count > 0 && i < length) {
    CopyBeforeWrite();
    std::memmove(m_pszData + i, m_pszData + i + count,
                 sizeof(T) * (static_cast<size_t>(length - i - count) + 1));
    Data()->length = length - count;
  }
  return length;
}

template <typename T>
int CQvsStringT<T>::Remove(T c) {
  // Looking first avoids copying a shared block when there is nothing to remove.
  if (Find(c) < 0) return 0;
  CopyBeforeWrite();
  const int length = GetLength();
  int out = 0;
  for (int in = 0; in < length; ++in) {
    // Kept characters move down over removed ones: removing 'a' from "banana" leaves "bnn" and
    // returns 3.
    if (m_pszData[in] != c) m_pszData[out++] = m_pszData[in];
  }
  SetPrivateLength(out);
  return length - out;
}

template <typename T>
int CQvsStringT<T>::Replace(T oldChar, T newChar) {
  if (oldChar == newChar) return 0;
  int count = 0;
  const int length = GetLength();
  for (int i = 0; i < length; ++i) {
    if (m_pszData[i] != oldChar) continue;
    // The block is made private at the first match only, so a string without oldChar goes on
    // sharing.
    if (count++ == 0) CopyBeforeWrite();
    m_pszData[i] = newChar;
  }
  return count;
}

template <typename T>
int CQvsStringT<T>::Replace(const T* pszOld, const T* pszNew) {
  const int oldLen = StrLen(pszOld);
  if (oldLen == 0) return 0;
  const std::basic_string_view<T> text = View();
  int count = 0;
  // Counts matches that do not overlap: "aa" occurs twice in "aaaa", at 0 and 2.
  for (size_t pos = text.find(pszOld, 0, oldLen); pos != text.npos; pos = text.find(pszOld, pos + oldLen, oldLen)) ++count;
  if (count == 0) return 0;
  // Copies: either text may lie inside this string's block.
  const std::basic_string<T> from(pszOld, oldLen);
  const std::basic_string<T> to(pszNew == nullptr ? EmptyChars() : pszNew);
  std::basic_string<T> result;
  // Sized for the old text plus all insertions, so appending below needs no further growth.
  result.reserve(text.size() + count * to.size());
  size_t done = 0;
  // The search goes on after the replaced part of the old text, so inserted text is not searched
  // again. The view stays valid because this string is not changed until AssignCopy.
  for (size_t pos = text.find(from); pos != text.npos; pos = text.find(from, done)) {
    result.append(text.substr(done, pos - done));
    result.append(to);
    done = pos + oldLen;
  }
  result.append(text.substr(done));
  AssignCopy(result.data(), static_cast<int>(result.size()));
  return count;
}

// Finds the new end first and touches the block only if something is cut. The capacity stays as it
// is when the block was not shared.
template <typename T>
CQvsStringT<T>& CQvsStringT<T>::TrimRight() {
  int n = GetLength();
  while (n > 0 && IsSpace(m_pszData[n - 1])) --n;
  if (n != GetLength()) {
    CopyBeforeWrite();
    SetPrivateLength(n);
  }
  return *this;
}

template <typename T>
CQvsStringT<T>& CQvsStringT<T>::TrimLeft() {
  int i = 0;
  const int length = GetLength();
  while (i < length && IsSpace(m_pszData[i])) ++i;
  // One Delete for the whole run moves the remaining text just once.
  if (i > 0) Delete(0, i);
  return *this;
}

template <typename T>
CQvsStringT<T>& CQvsStringT<T>::TrimRight(T c) {
  int n = GetLength();
  while (n > 0 && m_pszData[n - 1] == c) --n;
  if (n != GetLength()) {
    CopyBeforeWrite();
    SetPrivateLength(n);
  }
  return *this;
}

template <typename T>
CQvsStringT<T>& CQvsStringT<T>::TrimLeft(T c) {
  int i = 0;
  const int length = GetLength();
  while (i < length && m_pszData[i] == c) ++i;
  if (i > 0) Delete(0, i);
  return *this;
}

template <typename T>
CQvsStringT<T>& CQvsStringT<T>::MakeUpper() {
  // A shared block is copied even if no character changes. Mapping unit by unit keeps the length.
  CopyBeforeWrite();
  const int length = GetLength();
  for (int i = 0; i < length; ++i) m_pszData[i] = Upper(m_pszData[i]);
  return *this;
}

template <typename T>
CQvsStringT<T>& CQvsStringT<T>::MakeLower() {
  CopyBeforeWrite();
  const int length = GetLength();
  for (int i = 0; i < length; ++i) m_pszData[i] = Lower(m_pszData[i]);
  return *this;
}

template <typename T>
void CQvsStringT<T>::Format(const T* format, ...) {
  va_list args;
  va_start(args, format);
  FormatV(format, args);
  va_end(args);
}

template <typename T>
void CQvsStringT<T>::FormatV(const T* format, va_list args) {
  // First into a stack buffer, which tells the exact length; then into our own buffer.
  T stack[2048];
  // Reading arguments uses up a va_list, so each formatting pass gets a fresh copy of args.
  va_list copy;
  va_copy(copy, args);
  int r = QvsVsnprintf(stack, 2048, format, copy);
  va_end(copy);
  if (r >= 0) {
    if (r == 0) {
      Empty();
      return;
    }
    T* buf = GetBuffer(r + 1);
    va_copy(copy, args);
    r = QvsVsnprintf(buf, static_cast<size_t>(r) + 1, format, copy);
    va_end(copy);
    ReleaseBuffer(r);
    return;
  }
  // Too long for the stack buffer: grow by four until it fits or passes 0x8000 * 4 characters.
  int size = 2048;
  r = -1;
  while (size <= 0x8000) {
    // The sizes tried are 8192, 32768 and 131072; the last is reached because 32768 still passes
    // the loop test.
    size *= 4;
    T* buf = GetBuffer(size);
    va_copy(copy, args);
    r = QvsVsnprintf(buf, static_cast<size_t>(size) + 1, format, copy);  // the NUL slot too
    va_end(copy);
    if (r >= 0) break;
  }
  ReleaseBuffer(r);  // -1: as much as the last buffer held
}

template <typename T>
CQvsStringT<T> CQvsStringT<T>::Left(int n) const {
  if (n < 0) n = 0;
  // Asking for the whole text or more returns a copy of this string, which can share the block
  // instead of copying characters.
  if (n >= GetLength()) return *this;
  return CQvsStringT(m_pszData, n);
}

template <typename T>
CQvsStringT<T> CQvsStringT<T>::Right(int n) const {
  if (n < 0) n = 0;
  const int length = GetLength();
  if (n >= length) return *this;
  return CQvsStringT(m_pszData + length - n, n);
}

template <typename T>
CQvsStringT<T> CQvsStringT<T>::Mid(int first) const {
  // A negative first counts as 0. One past the end makes the count negative, which the other
  // overload turns into an empty result.
  return Mid(first, GetLength() - std::max(first, 0));
}

template <typename T>
CQvsStringT<T> CQvsStringT<T>::Mid(int first, int count) const {
  const int length = GetLength();
  if (first < 0) first = 0;
  if (count < 0) count = 0;
  if (first > length) return CQvsStringT();
  // Comparing against length - first avoids adding first and count, which could overflow. On
  // "abcdef", first 4 and count 10 give "ef".
  if (count > length - first) count = length - first;
  if (first == 0 && count == length) return *this;
  return CQvsStringT(m_pszData + first, count);
}

// Returns the next token and moves start past the separator behind it; runs of separators count as
// one. On "a,,b" with ",", start goes from 0 to 2 with "a", then to 5 with "b", and the third call
// gives "" and -1. Callers should stop when start is -1.
template <typename T>
CQvsStringT<T> CQvsStringT<T>::Tokenize(const T* tokens, int& start) const {
  const int length = GetLength();
  if (start < 0 || start >= length) {
    start = -1;
    return CQvsStringT();
  }
  const std::basic_string_view<T> text = View();
  if (tokens == nullptr || *tokens == 0) {
    // No separators: the rest is one token.
    const int from = start;
    // One past the length, so the next call reports the end.
    start = length + 1;
    return Mid(from);
  }
  const std::basic_string_view<T> separators(tokens);
  const size_t from = text.find_first_not_of(separators, start);
  if (from == text.npos) {
    start = -1;
    return CQvsStringT();
  }
  size_t end = text.find_first_of(separators, from);
  if (end == text.npos) end = length;
  start = static_cast<int>(end) + 1;
  return CQvsStringT(m_pszData + from, static_cast<int>(end - from));
}

// The member bodies are defined here and not in a header, so other sources can link only against
// the types instantiated in this place.
template class CQvsStringT<char16_t>;
template class CQvsStringT<char>;

}  // namespace qvs_text
