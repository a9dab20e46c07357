// One annotation run of an alignment: reads the alignment's annotation settings and station
// equations from the survey database, works the labels out (alignment_annotation.h) and either
// stores them as texts, tick points and leader dimensions linked to the alignment, replacing its
// previous annotation in one undo step, or only draws them on the view (preview).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "alignment_annotation.h"
#include "object_id.h"

namespace kdx {
class USurveyDoc;
class UDBAlignment;
class URoadDoc;
class USymbolMgr;
}  // namespace kdx

namespace office {

class UWorldDC;

// The undo step of a stored run.
inline constexpr int kAlignmentTextUndoId = 33682;
// The job symbol of tick marks: a line from (0, 0) to (0, 1) inserted at (0, 0.5).
inline constexpr char16_t kMarkSymbolName[] = u"$$Mark";
// Tick points are numbered from this name on.
inline constexpr char16_t kTickPointNumber[] = u"$$Mark1";

// Modes of a run: asked for by the user, or a refresh of an alignment that has annotation.
inline constexpr int32_t kAnnotationRequested = 1;
inline constexpr int32_t kAnnotationRefresh = 2;
inline constexpr int32_t kAnnotationRefreshNoUndo = 4;

// Text attributes of a label: a text style's font, height (paper units), flag byte, the three
// font-style switches and colour.
struct UTextAttributes {
  std::u16string style;
  std::u16string font;
  double height = 2.5;
  uint8_t flags = 0;
  bool bold = false;
  bool italic = false;
  bool underline = false;
  uint32_t colour = 7;
  uint16_t FontStyleWord() const { return static_cast<uint16_t>((bold ? 1 : 0) | (italic ? 2 : 0) | (underline ? 4 : 0)); }
};

class UAlignmentTextDataObject {
 public:
  // Nothing is read or done until CreateAlignmentText.
  UAlignmentTextDataObject(kdx::USurveyDoc* doc, UWorldDC* view, kdx::UDBAlignment* alignment, int32_t mode);
  virtual ~UAlignmentTextDataObject();

  // The whole run. Nothing happens without a view that can draw, a survey document or an
  // alignment with a name.
  void CreateAlignmentText();

  // Copies the job text style `name` over the attributes; false (unchanged) when the job has
  // no such style.
  bool LoadTextStyle(const std::u16string& name, UTextAttributes& attributes) const;
  // The interval chainages of the alignment with the road's cross-section selection: a refresh
  // (modes 2 and 4) reads the selection kept with the road, any other run asks for it
  // (USelectChainagesDlg). False when the user cancelled or no tangent-point group reaches the
  // start.
  bool GetIntervalChainages(const UAlignmentTextHeader& header, std::vector<double>& chainages,
                            const std::vector<UStationEquationObject>& equations);

  // The product variant: true labels intersection points and writes "PC"/"PT", false writes
  // "TP" and labels no intersection points.
  void SetProductVariant(bool variant) { productVariant_ = variant; }
  // The job's scale factor, which scales the selected cross-section chainages (0 counts as 1).
  void SetScaleFactor(double factor) { scaleFactor_ = factor; }
  // The job's symbol manager, through which the tick symbol "$$Mark" is found (the job's own,
  // else the library's copied into the job, else made). Without one the survey data's symbols
  // are looked at directly.
  void SetSymbolManager(kdx::USymbolMgr* symbols) { symbols_ = symbols; }
  // What the run saved, in creation order.
  const std::vector<kdx::ObjectId>& CreatedObjects() const { return created_; }

 private:
  int MarkSymbol();
  kdx::ObjectId AnnotationLayer(const UAlignmentTextHeader& header);
  kdx::ObjectId SaveText(const PlannedLabel& label, const UTextAttributes& attributes, kdx::ObjectId layer);
  kdx::ObjectId SaveTick(const PlannedTick& tick, int mark, kdx::ObjectId layer);
  kdx::ObjectId SaveLeader(const PlannedLeader& leader, uint32_t colour, kdx::ObjectId layer);
  void DrawTick(const PlannedTick& tick, int mark);
  void Keep(kdx::ObjectId id);
  // The road of the alignment's name; null without one.
  std::unique_ptr<kdx::URoadDoc> FindRoad() const;

  kdx::USurveyDoc* doc_;
  UWorldDC* view_;
  kdx::UDBAlignment* alignment_;
  int32_t mode_;
  bool productVariant_ = true;
  double scaleFactor_ = 1.0;
  kdx::USymbolMgr* symbols_ = nullptr;
  std::vector<kdx::ObjectId> created_;
};

}  // namespace office
