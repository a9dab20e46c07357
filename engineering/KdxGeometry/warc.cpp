/*
 * Turns three points into a centre, a radius and a signed sweep, all worked out once in the
 * constructor. The bulge and the midpoint are then derived from these, or from the chord when the
 * points span no circle.
 */
#include "warc.h"

#include <cmath>

namespace kdx {

UWArc::UWArc(const UWPoint& start, const UWPoint& end, const UWPoint& third, int arcType)
    : start_(start), end_(end), arcType_(arcType) {
  // The centre is where the perpendicular bisectors of start-third and third-end meet.
  const double ax = third.x - start.x, ay = third.y - start.y;
  const double bx = end.x - third.x, by = end.y - third.y;
  // Cross product of the two legs: positive for a left turn at the third point, negative for a
  // right turn.
  const double turn = ax * by - ay * bx;
  const double scale = std::fmax(std::hypot(ax, ay), std::hypot(bx, by));
  // The turn grows with the square of the lengths, so the limit does too and the test does not
  // depend on the drawing's scale. Returning here leaves valid_ false and the radius and sweep 0.
  if (!(scale > 0.0) || !std::isfinite(turn) || std::fabs(turn) <= 1e-12 * scale * scale) return;
  // Algebraically twice the turn, which the test above has kept away from zero.
  const double d = 2.0 * (start.x * (third.y - end.y) + third.x * (end.y - start.y) + end.x * (start.y - third.y));
  const double s2 = start.x * start.x + start.y * start.y;
  const double t2 = third.x * third.x + third.y * third.y;
  const double e2 = end.x * end.x + end.y * end.y;
  centre_.x = (s2 * (third.y - end.y) + t2 * (end.y - start.y) + e2 * (start.y - third.y)) / d;
  centre_.y = (s2 * (end.x - third.x) + t2 * (start.x - end.x) + e2 * (third.x - start.x)) / d;
  radius_ = std::hypot(start.x - centre_.x, start.y - centre_.y);
  const double from = std::atan2(start.y - centre_.y, start.x - centre_.x);
  const double to = std::atan2(end.y - centre_.y, end.x - centre_.x);
  // Counter-clockwise when the path start-third-end turns left.
  double sweep = std::remainder(to - from, 2.0 * M_PI);
  // The remainder lies within -pi to pi, so the long way round needs a full turn added. From (10,
  // 0) through (-10, 0) to (0, -10) it is -pi/2, the turn is +200, and the sweep becomes 3pi/2.
  if (turn > 0.0 && sweep <= 0.0) sweep += 2.0 * M_PI;
  if (turn < 0.0 && sweep >= 0.0) sweep -= 2.0 * M_PI;
  sweep_ = sweep;
  valid_ = true;
}

double UWArc::GetBulgeFactor() const { return valid_ ? std::tan(sweep_ / 4.0) : 0.0; }

UWPoint UWArc::MidPt() const {
  if (!valid_) return {(start_.x + end_.x) / 2.0, (start_.y + end_.y) / 2.0, (start_.z + end_.z) / 2.0};
  const double angle = std::atan2(start_.y - centre_.y, start_.x - centre_.x) + sweep_ / 2.0;
  // The height is the mean of the two ends; the third point's z plays no part.
  return {centre_.x + radius_ * std::cos(angle), centre_.y + radius_ * std::sin(angle), (start_.z + end_.z) / 2.0};
}

}  // namespace kdx
