// The world drawing context of a view: drawing in job coordinates (metres), as the annotation
// preview does, and the size of texts in world units.
#pragma once

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <utility>

#include "kdx_types.h"
#include "object_id.h"

namespace platform::ui {
class MemoryCanvas;
}

namespace office {

// Text justifications that annotation uses: the point is the middle of the text's left end (4)
// or of its right end (6).
inline constexpr int kJustifyMiddleLeft = 4;
inline constexpr int kJustifyMiddleRight = 6;

class UWorldDC {
 public:
  virtual ~UWorldDC() = default;
  // False when the context has nothing to draw on.
  virtual bool HasDrawDC() const = 0;
  // The extent of a text of the world height: along the text, then across it.
  virtual std::pair<double, double> WGetTextSize(const std::u16string& text, const std::u16string& font,
                                                 double height) = 0;
  // Rotation in degrees, growing counter-clockwise, 90 reading east (the text's baseline has
  // the bearing 180 less the rotation).
  virtual void WDrawText(const std::u16string& text, const kdx::UWPoint& at, uint16_t colour, int justification,
                         double rotation, double height, const std::u16string& font) = 0;
  virtual void WDrawPoint(const kdx::UWPoint& at) = 0;
  virtual void WDrawLine(const kdx::UWPoint& from, const kdx::UWPoint& to, uint32_t colour) = 0;
  // Shows (true) or hides an object of the survey display.
  virtual void SetDrawingFlag(kdx::ObjectId id, bool shown) = 0;
  // Shows what was drawn off screen.
  virtual void CopyBackToForeDC() = 0;
};

// A world drawing context on an off-screen bitmap that shows `world` (scaled to fit, north up).
class MemoryWorldDC : public UWorldDC {
 public:
  MemoryWorldDC(int width, int height, const kdx::UWRect& world);
  ~MemoryWorldDC() override;

  bool HasDrawDC() const override { return true; }
  std::pair<double, double> WGetTextSize(const std::u16string& text, const std::u16string& font,
                                         double height) override;
  void WDrawText(const std::u16string& text, const kdx::UWPoint& at, uint16_t colour, int justification,
                 double rotation, double height, const std::u16string& font) override;
  void WDrawPoint(const kdx::UWPoint& at) override;
  void WDrawLine(const kdx::UWPoint& from, const kdx::UWPoint& to, uint32_t colour) override;
  void SetDrawingFlag(kdx::ObjectId id, bool shown) override;
  void CopyBackToForeDC() override { ++copies_; }

  // The pixel of a world position.
  std::pair<int, int> ToDevice(const kdx::UWPoint& p) const;
  platform::ui::MemoryCanvas& Canvas() { return *canvas_; }
  bool IsHidden(kdx::ObjectId id) const { return hidden_.count(id) != 0; }
  int CopyCount() const { return copies_; }

 private:
  std::unique_ptr<platform::ui::MemoryCanvas> canvas_;
  int height_;
  kdx::UWRect world_;
  double scale_;
  std::set<kdx::ObjectId> hidden_;
  int copies_ = 0;
};

}  // namespace office
