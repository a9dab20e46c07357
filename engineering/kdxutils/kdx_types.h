// Value types of the engineering base library: points, rectangles, point numbers and angles.
#pragma once

#include <cmath>
#include <string>
#include <string_view>

namespace kdx {

// A point in job coordinates (metres): x east, y north, z height; a quiet NaN z means no height.
struct UWPoint {
  double x = 0.0;
  double y = 0.0;
  double z = 0.0;
};

// A rectangle in job coordinates, four doubles in this order: x1, y1, x2, y2. The corners may be
// given in any order. All four zero is the empty window, which enumerations read as "no limit".
struct UWRect {
  double x1 = 0.0;
  double y1 = 0.0;
  double x2 = 0.0;
  double y2 = 0.0;

  bool IsEmpty() const { return x1 == 0.0 && y1 == 0.0 && x2 == 0.0 && y2 == 0.0; }
  double Left() const { return std::fmin(x1, x2); }
  double Right() const { return std::fmax(x1, x2); }
  double Bottom() const { return std::fmin(y1, y2); }
  double Top() const { return std::fmax(y1, y2); }
  double Width() const { return Right() - Left(); }
  double Height() const { return Top() - Bottom(); }
  UWPoint Centre() const { return {(x1 + x2) / 2.0, (y1 + y2) / 2.0, 0.0}; }
  // Grows the rectangle by dx on the left and right and by dy at the bottom and top.
  void Inflate(double dx, double dy) {
    *this = {Left() - dx, Bottom() - dy, Right() + dx, Top() + dy};
  }
  // Union; the empty rectangle takes the other one.
  UWRect& operator|=(const UWRect& other) {
    if (other.IsEmpty()) return *this;
    if (IsEmpty()) return *this = {other.Left(), other.Bottom(), other.Right(), other.Top()};
    *this = {std::fmin(Left(), other.Left()), std::fmin(Bottom(), other.Bottom()),
             std::fmax(Right(), other.Right()), std::fmax(Top(), other.Top())};
    return *this;
  }
  // True when (x, y) lies inside the rectangle or on its border.
  bool Contains(double x, double y) const {
    return x >= std::fmin(x1, x2) && x <= std::fmax(x1, x2) && y >= std::fmin(y1, y2) &&
           y <= std::fmax(y1, y2);
  }
};

// A point number: the text that names a survey point ("101", "A12"). Leading and trailing blanks
// are not part of the number; otherwise the text is kept as given and compared exactly.
class UPointNumber {
 public:
  UPointNumber() = default;
  explicit UPointNumber(std::u16string_view text) : text_(Trim(text)) {}
  const std::u16string& Text() const { return text_; }
  bool IsEmpty() const { return text_.empty(); }
  bool operator==(const UPointNumber&) const = default;

 private:
  static std::u16string Trim(std::u16string_view text) {
    auto blank = [](char16_t c) { return c == u' ' || c == u'\t'; };
    while (!text.empty() && blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && blank(text.back())) text.remove_suffix(1);
    return std::u16string(text);
  }
  std::u16string text_;
};

// An angle, held in radians.
class UAngle {
 public:
  UAngle() = default;
  explicit UAngle(double radians) : radians_(radians) {}
  static UAngle FromDegrees(double degrees) { return UAngle(degrees * M_PI / 180.0); }
  double Radians() const { return radians_; }
  double Degrees() const { return radians_ * 180.0 / M_PI; }

 private:
  double radians_ = 0.0;
};

}  // namespace kdx
