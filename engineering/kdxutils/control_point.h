// Control points of a localisation (pairs of points known in two systems) and the localisation
// that machine control computes from them.
#pragma once

#include <string>

namespace kdx {

class UControlPointObject {
 public:
  UControlPointObject() = default;
  UControlPointObject(std::u16string first_name, std::u16string second_name, double v1, double v2, double v3, double v4,
                      double v5, double v6, bool use_horizontal, bool use_vertical, double residual1, double residual2)
      : first_name_(std::move(first_name)),
        second_name_(std::move(second_name)),
        values_{v1, v2, v3, v4, v5, v6},
        use_horizontal_(use_horizontal),
        use_vertical_(use_vertical),
        residuals_{residual1, residual2} {}

  const std::u16string& FirstName() const { return first_name_; }
  const std::u16string& SecondName() const { return second_name_; }
  // The six reals in the constructor's order.
  double Value(int k) const { return values_[k]; }
  bool UsesHorizontal() const { return use_horizontal_; }
  bool UsesVertical() const { return use_vertical_; }
  double Residual(int k) const { return residuals_[k]; }

 private:
  std::u16string first_name_;
  std::u16string second_name_;
  double values_[6] = {};
  bool use_horizontal_ = false;
  bool use_vertical_ = false;
  double residuals_[2] = {};
};

// A computed localisation: nine parameters and whether they hold one.
struct UControlPointLocalizationObject {
  double values[9] = {};
  bool valid = false;
};

}  // namespace kdx
