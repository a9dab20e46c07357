/*
 * Runs one annotation pass over an alignment: it loads settings and equations, deletes or hides
 * the previous annotation, finds the tick symbol and the chainages, has PlanAlignmentAnnotation
 * work out the layout, then saves or draws the plan label by label. Stored objects pass through
 * Keep into created_, and a closing step links that list to the alignment. The undo step opens
 * before the old annotation is deleted, and every exit after that must go through the closing
 * step, which ends it.
 */
#include "alignment_text_data_object.h"

#include "style_managers.h"

#include <cctype>
#include <cmath>

#include "db_alignment.h"
#include "db_transaction.h"
#include "interval_chainages.h"
#include "message_types.h"
#include "road_data.h"
#include "select_chainages_dlg.h"
#include "style_managers.h"
#include "survey_doc.h"
#include "table_names.h"
#include "world_dc.h"

namespace office {

namespace {

// Raises ASCII letters only. Code units from 128 up stay as they are, because std::toupper is
// defined only for EOF and values that fit an unsigned char.
std::u16string Upper(std::u16string text) {
  for (char16_t& c : text)
    if (c < 128) c = static_cast<char16_t>(std::toupper(static_cast<int>(c)));
  return text;
}

// A point of a symbol's drawing placed at `at`: scaled along the symbol's axes, its x axis
// turned to the bearing 180 less the rotation (the convention of texts).
kdx::UWPoint PlaceSymbolPoint(const kdx::UWPoint& p, const kdx::UWPoint& insert, const PlannedTick& tick,
                              const kdx::UWPoint& at) {
  // Rotation 90 gives bearing 90, which leaves the symbol upright: its x axis is (1, 0) and its y
  // axis (0, 1). With scaleY 2 the "$$Mark" line from (0, 0) to (0, 1), inserted at (0, 0.5), then
  // runs from 1 below `at` to 1 above it.
  const double bearing = (180.0 - tick.rotation) * M_PI / 180.0;
  const double xx = std::sin(bearing), xy = std::cos(bearing);  // the symbol's x axis
  const double yx = -xy, yy = xx;                               // its y axis, a quarter turn left
  const double sx = (p.x - insert.x) * 1.0, sy = (p.y - insert.y) * tick.scaleY;
  return {at.x + sx * xx + sy * yx, at.y + sx * xy + sy * yy, at.z};
}

}  // namespace

UAlignmentTextDataObject::UAlignmentTextDataObject(kdx::USurveyDoc* doc, UWorldDC* view, kdx::UDBAlignment* alignment,
                                                   int32_t mode)
    : doc_(doc), view_(view), alignment_(alignment), mode_(mode) {}

UAlignmentTextDataObject::~UAlignmentTextDataObject() = default;

// Only style, font and height are replaced. Colour, flags and the bold, italic and underline
// switches keep the caller's values, so a label with its own style is still drawn in the run's
// colour.
bool UAlignmentTextDataObject::LoadTextStyle(const std::u16string& name, UTextAttributes& attributes) const {
  kdx::UTextTableEntry entry;
  if (!doc_ || name.empty() || !doc_->Load(entry, name)) return false;
  attributes.style = entry.name;
  attributes.font = entry.font.substr(0, 99);
  attributes.height = entry.height;
  return true;
}

std::unique_ptr<kdx::URoadDoc> UAlignmentTextDataObject::FindRoad() const {
  kdx::URoadDataContainer* roads = doc_ ? doc_->GetRoadDataContainer() : nullptr;
  return roads && alignment_ ? roads->GetRoadDoc(alignment_->GetName()) : nullptr;
}

bool UAlignmentTextDataObject::GetIntervalChainages(const UAlignmentTextHeader& header, std::vector<double>& chainages,
                                                    const std::vector<UStationEquationObject>& equations) {
  kdx::UWAlignment geometry;
  if (!alignment_ || !alignment_->Convert(geometry)) return false;
  IntervalChainageRequest request;
  request.start = geometry.GetStartChain();
  request.end = geometry.GetEndChain();
  request.scaleFactor = scaleFactor_;
  const std::unique_ptr<kdx::URoadDoc> road = FindRoad();
  // The dialog object carries the selection in every mode. A refresh fills its list from the road
  // and never shows it; without a road the list stays as the constructor left it.
  USelectChainagesDlg dialog(road.get(), request.start, request.end, {}, {}, equations, nullptr);
  if (mode_ == kAnnotationRefresh || mode_ == kAnnotationRefreshNoUndo) {
    if (road) {
      road->GetDataContainer().LoadChainageSelection(road->GetName(), std::u16string(table_names::roads::kXSectSelecChainages),
                                                     dialog.GetList());
    }
  } else if (dialog.DoModal() != platform::ui::kIdOk) {
    return false;
  }
  // Clamping happens on unscaled chainages; ComputeIntervalChainages applies the scale factor
  // afterwards. On an alignment from 100 to 500, an entry from 50 to 600 with step -10 becomes 100
  // to 500 with step 10.
  for (const XSectChainageEntry& entry : dialog.GetList())
    request.selection.push_back(ClampSelectionEntry(entry, request.start, request.end));
  // Intervals count in whole multiples, not from the start: a straight from 105 to 170 with
  // interval 20, scale 1 and no selection gives 105, 120, 140, 160, 170.
  request.straightInterval = header.m_dStraightInterval;
  request.curveInterval = header.m_dCurveInterval;
  request.labelGeometry = header.m_bLabelGeometry;
  request.tangentGroups = geometry.TangentPoints();
  std::optional<std::vector<double>> result = ComputeIntervalChainages(request);
  if (!result) return false;
  chainages.insert(chainages.end(), result->begin(), result->end());
  return true;
}

// Returns the job's number for the tick symbol. GetSymbol separates three cases: unknown (a new
// symbol is made), known with a negative number (copied from the library) and already in the job.
// Only the first two modify the document.
int UAlignmentTextDataObject::MarkSymbol() {
  kdx::USymbolMgr survey(doc_);
  kdx::USymbolMgr& symbols = symbols_ ? *symbols_ : survey;
  int mark = -1;
  if (!symbols.GetSymbol(kMarkSymbolName, mark)) {
    // The insert point lies halfway along the line, so scaling the symbol lengthens the tick
    // equally on both sides of its point.
    mark = doc_->CreateSymbol(kMarkSymbolName, {{{0.0, 0.0, 0.0}, {0.0, 1.0, 0.0}}}, {0.0, 0.5, 0.0});
    if (mark > 0) doc_->SetModified(true);
  } else if (mark < 0) {
    // Only the library has it: the job takes a copy.
    mark = symbols.AddLibSymbolToJob(kMarkSymbolName);
    if (mark > 0) doc_->SetModified(true);
  }
  if (mark > 0 && doc_->GetCurrentSymbol() != mark) {
    doc_->SetCurrentSymbol(mark);
    doc_->UpdatePropertyBar(2);
  }
  return mark;
}

// Finds or creates the layer named in the settings and makes it the current one. An empty name or
// a failed save leaves the id at 0, and the current layer is used instead.
kdx::ObjectId UAlignmentTextDataObject::AnnotationLayer(const UAlignmentTextHeader& header) {
  kdx::ObjectId layer = 0;
  bool created = false;
  if (!header.m_strLayer.empty()) {
    const std::u16string name = Upper(header.m_strLayer);
    layer = doc_->GetLayerId(name);
    if (layer == 0) {
      kdx::UDBLayer newLayer(doc_, name);
      if (newLayer.Save(1)) layer = newLayer.GetId(), created = true;
    }
  }
  if (layer != 0) {
    doc_->SetCurrentLayerId(layer, true);
  } else {
    layer = doc_->GetCurrentLayerId();
  }
  if (layer != 0) doc_->SetLayerActive(layer);
  if (created) doc_->UpdatePropertyBar(2);
  return layer;
}

// The save methods return 0 on failure, so a failed object never reaches the list that is linked
// to the alignment.
void UAlignmentTextDataObject::Keep(kdx::ObjectId id) {
  if (id != 0) created_.push_back(id);
}

kdx::ObjectId UAlignmentTextDataObject::SaveText(const PlannedLabel& label, const UTextAttributes& attributes,
                                                 kdx::ObjectId layer) {
  kdx::UDBText text(doc_);
  text.SetText(label.text);
  text.SetAttribute(0, attributes.FontStyleWord());
  text.SetMark(attributes.flags);
  text.SetTextRotation(kdx::UAngle::FromDegrees(label.rotation));
  text.SetTextHeight(attributes.height);
  text.SetAttribute(1, static_cast<uint16_t>(label.horizontal));
  text.SetAttribute(2, static_cast<uint16_t>(label.justification));
  text.SetColour(attributes.colour);
  text.SetTextFont(attributes.font);
  // A style name without a number in the job's list would give a negative index; it is stored as
  // 0.
  text.SetTextStyleSheet(std::max(0, doc_->GetStyleNumber(kdx::StyleList::kTextStyles, attributes.style)));
  text.SetInsertPoint(label.position);
  text.SetFlags(kdx::kAlignmentTextFlag);
  if (layer != 0) text.SetLayer(layer);
  if (!text.Save(1, false, false)) return 0;
  // Texts are linked here one by one. SaveTick and SaveLeader make no link of their own and depend
  // on the list handed over in `finish`.
  text.LinkObject(alignment_->GetId());
  return text.GetId();
}

kdx::ObjectId UAlignmentTextDataObject::SaveTick(const PlannedTick& tick, int mark, kdx::ObjectId layer) {
  kdx::UDBPoint point(doc_);
  point.SetName(doc_->GetNextPointNumber(kTickPointNumber));
  point.SetPosition(tick.position.x, tick.position.y);
  point.ClearFlags(1);
  point.SetPointMark(0);
  point.SetSymbol(mark);
  // The x scale stays 1 and only y stretches, the same scaling PlaceSymbolPoint applies, so a
  // previewed tick matches the stored one.
  point.SetSymbolScale(1.0, tick.scaleY);
  point.SetSymbolRotation(tick.rotation);
  point.SetFlags(kdx::kAlignmentTextPointFlag);
  if (layer != 0) point.SetLayer(layer);
  return point.Save(1, false, false) ? point.GetId() : 0;
}

// A leader is a dimension with two vertices. It carries the same flag as the texts and takes the
// colour of the label it belongs to.
kdx::ObjectId UAlignmentTextDataObject::SaveLeader(const PlannedLeader& leader, uint32_t colour, kdx::ObjectId layer) {
  kdx::UDBDimension dimension(doc_);
  dimension.Add(leader.from, 0.0);
  dimension.Add(leader.to, 0.0);
  dimension.SetColour(colour);
  if (layer != 0) dimension.SetLayer(layer);
  dimension.SetType(kdx::kDimensionNPLine);
  dimension.SetFlags(kdx::kAlignmentTextFlag);
  return dimension.Save(1, false, false) ? dimension.GetId() : 0;
}

void UAlignmentTextDataObject::DrawTick(const PlannedTick& tick, int mark) {
  view_->WDrawPoint(tick.position);
  std::vector<kdx::USymbolLine> lines;
  kdx::UWPoint insert;
  // Without a usable symbol the tick is shown as the bare point drawn above.
  if (mark <= 0 || !doc_->GetSymbolDrawing(mark, lines, insert)) return;
  for (const kdx::USymbolLine& line : lines)
    view_->WDrawLine(PlaceSymbolPoint(line.from, insert, tick, tick.position),
                     PlaceSymbolPoint(line.to, insert, tick, tick.position), doc_->GetCurrentColour());
}

void UAlignmentTextDataObject::CreateAlignmentText() {
  if (!view_ || !doc_ || !alignment_ || !view_->HasDrawDC() || alignment_->GetName().empty()) return;
  kdx::UWAlignment geometry;
  // A failed conversion does not end the run here; it matters only when the chainages come from
  // intervals.
  const bool hasGeometry = alignment_->Convert(geometry);

  // Settings.
  AnnotationInput input;
  kdx::UAlignmentTextContainer* container = doc_->GetAlignmentTextData();
  kdx::UAlignmentText settings;
  if (!container->IsNewStreamName(alignment_->GetName()) && container->Load(settings, alignment_->GetName())) {
    input.header = settings.GetHeader();
    for (int i = 0; i < settings.GetCount(); ++i) {
      UAlignmentTextEntry entry;
      if (settings.GetEntry(i, entry)) input.entries.push_back(entry);
    }
  }
  // A reference, so switching preview off for a refresh also changes the header the planner
  // receives.
  UAlignmentTextHeader& header = input.header;

  // Preparation.
  if (mode_ == kAnnotationRefresh || mode_ == kAnnotationRefreshNoUndo) header.m_bPreviewOnly = false;
  // Must be read after the refresh modes have cleared the setting: a refresh stores its result
  // even if the saved settings ask for a preview.
  const bool preview = header.m_bPreviewOnly;
  if (alignment_->GetId() != 0) doc_->GetStationEquationTable()->Load(input.equations, alignment_->GetId());
  // A stored run writes in one transaction; each object saves in a savepoint of its own.
  kdx::UDBSQLiteTransaction scope(preview ? nullptr : doc_);
  const bool undo = !preview && (mode_ == kAnnotationRequested || mode_ == kAnnotationRefresh);
  // Opened before the deletion below, so one undo brings back the old annotation and removes the
  // new.
  if (undo) doc_->StartUndo(kAlignmentTextUndoId);
  std::vector<kdx::ObjectId> hidden;
  if (preview) {
    std::vector<kdx::ObjectId> linked;
    alignment_->GetLinkedObject(linked, 0);
    for (kdx::ObjectId id : linked) {
      if (!kdx::IsAlignmentAnnotation(doc_, id)) continue;
      view_->SetDrawingFlag(id, false);
      hidden.push_back(id);
    }
    // The drawing flags are already off at this point, so the repaint leaves the old annotation
    // out and the preview does not overlap it.
    doc_->UpdateAllViews(nullptr, 0, nullptr);
  } else {
    alignment_->DeleteAlignmentTextData(2, true);
  }
  bool changed = false;
  // Shared by the early exit and the normal end. New objects are linked before EndUndo so that the
  // links belong to the same undo step. A preview gets its drawing flags back without a repaint
  // being requested, since that would wipe what was just drawn.
  auto finish = [&] {
    if (preview) {
      for (kdx::ObjectId id : hidden) view_->SetDrawingFlag(id, true);
    } else {
      doc_->UpdateAllViews(nullptr, 0, nullptr);
    }
    if (!created_.empty()) alignment_->SaveAndLinkObject(created_, 4, false, true, false);
    if (undo) doc_->EndUndo();
    if (changed) doc_->SetModified(true);
    if (!preview) doc_->SetCurrentObject(alignment_->GetId());
    view_->CopyBackToForeDC();
  };

  const int mark = MarkSymbol();

  // Chainages: the road's cross sections, or intervals when the road has none.
  int source = header.m_nChainageSource;
  // Stays empty when there is no road or no current string, which turns source 0 into source 1
  // below. Any source other than 0 and 1 leaves input.chainages empty.
  std::vector<kdx::ULSectPt> chainBlock;
  if (const std::unique_ptr<kdx::URoadDoc> road = FindRoad()) {
    if (const std::unique_ptr<kdx::URoadString> string = road->GetCurrentString()) chainBlock = string->GetChainBlock();
  }
  if (source == 0 && chainBlock.empty()) source = 1;
  if (source == 0) {
    // For example, points at 10, 20 (flagged) and 30 on an alignment from 0 to 40 give 0, 10, 30,
    // 40.
    input.chainages = ChainBlockChainages(chainBlock, alignment_->GetStartChain(false), alignment_->GetEndChain(false));
  } else if (source == 1) {
    if (!hasGeometry || !GetIntervalChainages(header, input.chainages, input.equations)) {
      finish();
      return;
    }
  }

  const kdx::ObjectId layer = preview ? 0 : AnnotationLayer(header);

  UTextAttributes base;
  base.colour = doc_->GetCurrentColour();
  // If the current style cannot be loaded, the default height of 2.5 remains.
  LoadTextStyle(doc_->GetTextStyleName(), base);

  input.geometry = &geometry;
  input.productVariant = productVariant_;
  input.labelHeight = base.height;
  input.paperToWorld = doc_->PaperToWorldSize(1.0);
  // Captures `base` by reference, so `base` must stay unchanged until the plan is finished.
  input.textSize = [&](const std::u16string& text, double height) { return view_->WGetTextSize(text, base.font, height); };
  const AnnotationPlan plan = PlanAlignmentAnnotation(input);
  // Turns paper heights into drawing heights: at text scale 500 a height of 2.5 is drawn 1.25
  // high.
  const double previewScale = doc_->GetTextScale() / 1000.0;

  for (size_t i = 0; i < plan.labels.size(); ++i) {
    const PlannedLabel& label = plan.labels[i];
    // A fresh copy for each label keeps one label's style from carrying over to the next.
    UTextAttributes attributes = base;
    if (!label.style.empty()) LoadTextStyle(label.style, attributes);
    // Ticks match labels by index; the size check covers a plan with fewer ticks than labels.
    const PlannedTick* tick = header.m_bDrawTicks && i < plan.ticks.size() ? &plan.ticks[i] : nullptr;
    if (!preview) {
      const kdx::ObjectId text = SaveText(label, attributes, layer);
      Keep(text);
      changed = changed || text != 0;
      if (tick) {
        const kdx::ObjectId point = SaveTick(*tick, mark, layer);
        Keep(point);
        changed = changed || point != 0;
      }
    } else {
      view_->WDrawText(label.text, label.position, static_cast<uint16_t>(attributes.colour & 0xFFFF),
                       label.justification, label.rotation, attributes.height * previewScale, attributes.font);
    }
    // Equation labels and leaders name their label by index in `source`. Handling them inside this
    // loop lets them share that label's attributes.
    for (const PlannedLabel& equation : plan.equationLabels) {
      if (equation.source != static_cast<int>(i)) continue;
      if (!preview) {
        const kdx::ObjectId id = SaveText(equation, attributes, layer);
        Keep(id);
        changed = changed || id != 0;
      } else {
        view_->WDrawText(equation.text, equation.position, static_cast<uint16_t>(attributes.colour & 0xFFFF),
                         equation.justification, equation.rotation, attributes.height * previewScale, attributes.font);
      }
    }
    for (const PlannedLeader& leader : plan.leaders) {
      if (leader.source != static_cast<int>(i)) continue;
      if (!preview) {
        const kdx::ObjectId id = SaveLeader(leader, attributes.colour, layer);
        Keep(id);
        changed = changed || id != 0;
      } else {
        view_->WDrawLine(leader.from, leader.to, attributes.colour);
      }
    }
    if (preview && tick) DrawTick(*tick, mark);
    // Copied after every label, so the preview builds up on screen step by step.
    if (preview) view_->CopyBackToForeDC();
  }
  finish();
}

}  // namespace office
