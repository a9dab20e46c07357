// The values that automation calls carry: the automation types of the dispatch table and one
// value of any of them.
#pragma once

#include <cstdint>
#include <string>

namespace office::automation {

// The automation types that the interface uses.
enum class VarType : std::uint8_t { kEmpty, kI2, kI4, kR8, kBool, kBstr };

// A string argument: a null string (present false) differs from an empty one. The text is kept
// as UTF-16 code units; records travel in it byte for byte.
struct AutoString {
  bool present = false;
  std::u16string text;

  std::size_t ByteLength() const { return text.size() * 2; }
  // The bytes of the string (its code units in memory order: little-endian).
  unsigned char* Bytes() { return reinterpret_cast<unsigned char*>(text.data()); }
  const unsigned char* Bytes() const { return reinterpret_cast<const unsigned char*>(text.data()); }
};

// One argument or result. `i` holds I2, I4 and BOOL (0 or 1); `d` holds R8; `s` holds BSTR.
struct AutoValue {
  VarType type = VarType::kEmpty;
  std::int32_t i = 0;
  double d = 0.0;
  AutoString s;

  static AutoValue I2(std::int16_t v) { return {VarType::kI2, v, 0.0, {}}; }
  static AutoValue I4(std::int32_t v) { return {VarType::kI4, v, 0.0, {}}; }
  static AutoValue R8(double v) { return {VarType::kR8, 0, v, {}}; }
  static AutoValue Bool(bool v) { return {VarType::kBool, v ? 1 : 0, 0.0, {}}; }
  static AutoValue Bstr(AutoString v) { return {VarType::kBstr, 0, 0.0, std::move(v)}; }
  static AutoValue Text(std::u16string v) { return Bstr(AutoString{true, std::move(v)}); }
};

}  // namespace office::automation
