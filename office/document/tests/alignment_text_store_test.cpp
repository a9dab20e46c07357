// Annotation runs of the job document on the survey database: labels, ticks and station-
// equation labels stored and linked to the alignment, replaced by a refresh, undone in one step,
// drawn only in a preview, and kept through a save and reopen of the job. Also the job's other
// update calls: survey codes with undo, and the objects of temporary kerbs.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "annotation/alignment_text_data_object.h"
#include "annotation/select_chainages_dlg.h"
#include "annotation/stored_drawings.h"
#include "annotation/world_dc.h"
#include "db_alignment.h"
#include "display_objects.h"
#include "job_host.h"
#include "job_test_util.h"
#include "job_containers.h"
#include "kdrx_doc.h"
#include "road_data.h"
#include "survey_doc.h"
#include "utf.h"

namespace office::testing {
namespace {

namespace fs = std::filesystem;
using platform::text::U16;
using platform::text::U8;
using testsupport::RunTool;

// A view's drawing context that keeps what was drawn.
class RecordingWorldDC : public UWorldDC {
 public:
  struct Text {
    std::u16string text;
    kdx::UWPoint at;
    double rotation;
    double height;
  };
  bool HasDrawDC() const override { return true; }
  std::pair<double, double> WGetTextSize(const std::u16string& text, const std::u16string&, double height) override {
    return {0.6 * height * static_cast<double>(text.size()), height};
  }
  void WDrawText(const std::u16string& text, const kdx::UWPoint& at, uint16_t, int, double rotation, double height,
                 const std::u16string&) override {
    texts.push_back({text, at, rotation, height});
  }
  void WDrawPoint(const kdx::UWPoint&) override { ++points; }
  void WDrawLine(const kdx::UWPoint&, const kdx::UWPoint&, uint32_t) override { ++lines; }
  void SetDrawingFlag(kdx::ObjectId id, bool shown) override { flags.emplace_back(id, shown); }
  void CopyBackToForeDC() override {}

  std::vector<Text> texts;
  int points = 0;
  int lines = 0;
  std::vector<std::pair<kdx::ObjectId, bool>> flags;
};

// A job whose active view draws on a recording context (the job document asks for it).
class ViewedJob : public KdrxDoc {
 public:
  std::shared_ptr<UWorldDC> GetAnnotationWorldDC(const kdx::UWRect&) override { return view; }
  std::shared_ptr<RecordingWorldDC> view = std::make_shared<RecordingWorldDC>();
};

struct StoredText {
  std::u16string text;
  double x, y, rotation;
};

class AlignmentTextStoreTest : public JobTestBase {
 protected:
  void SetUp() override {
    JobTestBase::SetUp();
    previousSelection_ = SetChainageSelectionRunner(selections_);
    doc_ = new ViewedJob;
    ASSERT_TRUE(doc_->OnNewDocument());
    survey_ = doc_->GetSurveyDocument();
    ASSERT_NE(survey_, nullptr);
  }
  void TearDown() override {
    if (doc_) doc_->OnCloseDocument();
    SetChainageSelectionRunner(previousSelection_);
    JobTestBase::TearDown();
  }

  // Straight north, a right turn (radius 200, 60 m transitions), straight north-east, a left
  // turn on a plain arc of radius 150, straight north; chainage 0 at the start.
  kdx::ObjectId AddRoad(bool withSettings = true) {
    kdx::UDBAlignment road(survey_);
    road.SetName(u"Main Road");
    road.SetHIPs({{{0, 0, 0}}, {{0, 300, 0}, 200, 60, 60}, {{300, 600, 0}, 150}, {{300, 900, 0}}});
    EXPECT_TRUE(road.Save(1));
    if (withSettings) {
      kdx::UAlignmentText settings;
      settings.GetHeader().m_bDrawTicks = true;
      settings.GetHeader().m_dTickSize = 2.0;
      settings.GetHeader().m_strLayer = u"Chainages";
      settings.GetHeader().m_dStraightInterval = 100.0;
      settings.GetHeader().m_dCurveInterval = 50.0;
      settings.Add({0.0, 2000.0, 5.0, 1, false, u"", u""});
      EXPECT_TRUE(survey_->GetAlignmentTextData()->Save(settings, u"Main Road"));
      EXPECT_TRUE(survey_->GetStationEquationTable()->Save({{250.0, 250.0, 1250.0}}, road.GetId()));
    }
    return road.GetId();
  }

  void SetPreview(bool preview) {
    kdx::UAlignmentText settings;
    ASSERT_TRUE(survey_->GetAlignmentTextData()->Load(settings, u"Main Road"));
    settings.GetHeader().m_bPreviewOnly = preview;
    ASSERT_TRUE(survey_->GetAlignmentTextData()->Save(settings, u"Main Road"));
  }

  // Every stored text, in identifier order.
  std::vector<StoredText> Texts() {
    std::vector<StoredText> all;
    kdx::UDBText text(survey_);
    text.Enumerate({}, kdx::kEnumWholeJob | kdx::kEnumAllLayers);
    while (text.Next() != 0)
      all.push_back({text.GetText(), text.GetInsertPoint().x, text.GetInsertPoint().y,
                     text.GetTextRotation().Radians() * 180.0 / M_PI});
    return all;
  }

  // The labels of a run, worked out from the same settings (their geometry is checked against
  // independent formulas in alignment_annotation_test.cpp).
  AnnotationPlan Plan(kdx::UDBAlignment& road, const kdx::UWAlignment& geometry) {
    AnnotationInput input;
    input.geometry = &geometry;
    kdx::UAlignmentText settings;
    EXPECT_TRUE(survey_->GetAlignmentTextData()->Load(settings, u"Main Road"));
    input.header = settings.GetHeader();
    for (int i = 0; i < settings.GetCount(); ++i) {
      UAlignmentTextEntry e;
      settings.GetEntry(i, e);
      input.entries.push_back(e);
    }
    survey_->GetStationEquationTable()->Load(input.equations, road.GetId());
    EXPECT_TRUE(
        UAlignmentTextDataObject(survey_, nullptr, &road, 1).GetIntervalChainages(input.header, input.chainages, {}));
    input.labelHeight = 2.5;
    input.textSize = [](const std::u16string& text, double height) {
      return std::pair<double, double>(0.6 * height * static_cast<double>(text.size()), height);
    };
    return PlanAlignmentAnnotation(input);
  }

  ViewedJob* doc_ = nullptr;
  kdx::USurveyDoc* survey_ = nullptr;
  std::shared_ptr<ScriptedChainageSelection> selections_ = std::make_shared<ScriptedChainageSelection>();

 private:
  std::shared_ptr<ChainageSelectionRunner> previousSelection_;
};

// A road of the alignment's name in the road store, with cross sections at these chainages.
void StoreRoad(kdx::USurveyDoc* survey, const std::vector<double>& sections) {
  kdx::URoadData road;
  road.name = u"Main Road";
  kdx::URoadStringData centre;
  centre.name = u"CL";
  road.strings.push_back(centre);
  kdx::URoadSurfaceData surface;
  surface.name = u"FINISHED";
  for (double chainage : sections) {
    kdx::UXSect section;
    section.SetChainage(chainage);
    surface.sections.push_back(section);
  }
  road.surfaces.push_back(surface);
  ASSERT_TRUE(survey->GetRoadDataContainer()->StoreRoads({road}));
}

// Chainage labels only (no geometry labels, no equations), taking chainages from `source`.
void SaveChainageSettings(kdx::USurveyDoc* survey, int source) {
  kdx::UAlignmentText settings;
  settings.GetHeader().m_nChainageSource = source;
  settings.GetHeader().m_bLabelGeometry = false;
  settings.GetHeader().m_dStraightInterval = 100.0;
  settings.GetHeader().m_dCurveInterval = 100.0;
  ASSERT_TRUE(survey->GetAlignmentTextData()->Save(settings, u"Main Road"));
}

std::vector<std::u16string> TextsOf(const std::vector<StoredText>& texts) {
  std::vector<std::u16string> all;
  for (const StoredText& text : texts) all.push_back(text.text);
  return all;
}

// Source 0 labels the road's cross sections (with the alignment's start and end), without
// asking for a selection; without cross sections it falls back to the intervals.
TEST_F(AlignmentTextStoreTest, CrossSectionChainagesComeFromTheRoadOfTheAlignmentsName) {
  const kdx::ObjectId id = AddRoad(false);
  SaveChainageSettings(survey_, 0);
  StoreRoad(survey_, {});
  doc_->RecreateAlignmentTextData(id, kAnnotationRequested);
  const std::vector<std::u16string> intervals = TextsOf(Texts());
  ASSERT_GE(intervals.size(), 3u);
  EXPECT_EQ(intervals[1], u"0+100.000") << "no cross sections: the intervals";
  EXPECT_EQ(selections_->ShownDialogs().size(), 1u) << "the interval run asks for its selection";

  StoreRoad(survey_, {400, 150, 700});
  doc_->RecreateAlignmentTextData(id, kAnnotationRequested);
  const std::vector<std::u16string> labels = TextsOf(Texts());
  ASSERT_EQ(labels.size(), 5u);
  EXPECT_EQ(std::vector<std::u16string>(labels.begin(), labels.end() - 1),
            (std::vector<std::u16string>{u"0+000.000", u"0+150.000", u"0+400.000", u"0+700.000"}));
  EXPECT_EQ(labels.back(), intervals.back()) << "the alignment's end";
  EXPECT_EQ(selections_->ShownDialogs().size(), 1u) << "cross sections need no selection";
}

// With intervals a run asked for by the user shows the road's selection dialog; what it confirms
// is labelled and kept with the road, so a refresh uses it without asking; a cancelled
// selection ends the run with the old annotation gone.
TEST_F(AlignmentTextStoreTest, TheCrossSectionSelectionIsAskedKeptAndReadByARefresh) {
  const kdx::ObjectId id = AddRoad(false);
  SaveChainageSettings(survey_, 1);
  StoreRoad(survey_, {});
  selections_->QueueAnswer(platform::ui::kIdOk, {{125.0}, {100.0, INFINITY, 0.0, true}});
  doc_->RecreateAlignmentTextData(id, kAnnotationRequested);
  std::vector<std::u16string> labels = TextsOf(Texts());
  ASSERT_GE(labels.size(), 3u);
  EXPECT_EQ(labels[1], u"0+125.000");
  EXPECT_EQ(labels[2], u"0+200.000") << "100 omitted";
  ASSERT_EQ(selections_->ShownDialogs().size(), 1u);
  EXPECT_EQ(selections_->ShownDialogs()[0].road, u"Main Road");
  EXPECT_EQ(selections_->ShownDialogs()[0].start, 0.0);
  EXPECT_TRUE(selections_->ShownDialogs()[0].entries.empty());
  std::vector<kdx::UXSectChainageEntry> kept;
  ASSERT_TRUE(survey_->GetRoadDataContainer()->LoadChainageSelection(u"Main Road", u"XSectSelecChainages", kept));
  EXPECT_EQ(kept.size(), 2u);

  doc_->RecreateAlignmentTextData(id, kAnnotationRefresh);
  EXPECT_EQ(TextsOf(Texts()), labels);
  EXPECT_EQ(selections_->ShownDialogs().size(), 1u) << "a refresh never asks";

  selections_->QueueAnswer(platform::ui::kIdCancel, {{300.0}});
  doc_->RecreateAlignmentTextData(id, kAnnotationRequested);
  ASSERT_EQ(selections_->ShownDialogs().size(), 2u);
  EXPECT_EQ(selections_->ShownDialogs()[1].entries.size(), 2u) << "the dialog opens with the kept selection";
  EXPECT_TRUE(Texts().empty());
  ASSERT_TRUE(survey_->GetRoadDataContainer()->LoadChainageSelection(u"Main Road", u"XSectSelecChainages", kept));
  EXPECT_EQ(kept.size(), 2u) << "a cancelled dialog keeps nothing";
  EXPECT_EQ(selections_->UnscriptedCount(), 0);
}

TEST_F(AlignmentTextStoreTest, AStoredRunSavesLinkedLabelsTicksAndEquationLabels) {
  const kdx::ObjectId id = AddRoad();
  doc_->RecreateAlignmentTextData(id, kAnnotationRequested);

  kdx::UDBAlignment road(survey_);
  ASSERT_TRUE(road.Load(id));
  EXPECT_TRUE(road.HasAlignmentText());
  kdx::UWAlignment geometry;
  ASSERT_TRUE(road.Convert(geometry));

  const AnnotationPlan plan = Plan(road, geometry);
  ASSERT_FALSE(plan.labels.empty());

  const std::vector<StoredText> texts = Texts();
  ASSERT_EQ(texts.size(), plan.labels.size() + plan.equationLabels.size());
  // Each chainage label, in order, followed by the equation labels that belong to it.
  size_t t = 0;
  for (size_t i = 0; i < plan.labels.size(); ++i) {
    const PlannedLabel& want = plan.labels[i];
    SCOPED_TRACE(U8(want.text));
    EXPECT_EQ(texts[t].text, want.text);
    EXPECT_NEAR(texts[t].x, want.position.x, 1e-9);
    EXPECT_NEAR(texts[t].y, want.position.y, 1e-9);
    EXPECT_NEAR(texts[t].rotation, want.rotation, 1e-9);
    ++t;
    for (const PlannedLabel& e : plan.equationLabels) {
      if (e.source != static_cast<int>(i)) continue;
      ASSERT_LT(t, texts.size());
      EXPECT_EQ(texts[t++].text, e.text);
    }
  }
  std::vector<std::u16string> equationTexts;
  for (const StoredText& text : texts)
    if (text.text.rfind(u"STA ", 0) == 0) equationTexts.push_back(text.text);
  EXPECT_EQ(equationTexts, (std::vector<std::u16string>{u"STA AHEAD = 1+250.000", u"STA BACK = 0+250.000"}));

  // Ticks: one per label, carrying the "$$Mark" symbol scaled to the tick size across the line.
  const int mark = survey_->GetSymbolId(kMarkSymbolName);
  ASSERT_GT(mark, 0);
  EXPECT_EQ(survey_->GetCurrentSymbol(), mark);
  std::vector<kdx::USymbolLine> lines;
  kdx::UWPoint insert;
  ASSERT_TRUE(survey_->GetSymbolDrawing(mark, lines, insert));
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_DOUBLE_EQ(insert.y, 0.5);
  const kdx::ObjectId layer = survey_->GetLayerId(u"CHAINAGES");
  ASSERT_NE(layer, 0u);
  EXPECT_EQ(survey_->GetCurrentLayerId(), layer);
  size_t ticks = 0;
  kdx::UDBPoint point(survey_);
  point.Enumerate({}, kdx::kEnumWholeJob | kdx::kEnumAllLayers);
  while (point.Next() != 0) {
    ASSERT_LT(ticks, plan.ticks.size());
    const PlannedTick& want = plan.ticks[ticks++];
    EXPECT_TRUE(kdx::IsAlignmentTextPoint(point));
    EXPECT_EQ(point.GetSymbol(), mark);
    EXPECT_DOUBLE_EQ(point.GetSymbolScaleY(), 2.0);
    EXPECT_NEAR(point.GetSymbolRotation(), want.rotation, 1e-9);
    EXPECT_NEAR(point.GetPosition().x, want.position.x, 1e-9);
    EXPECT_EQ(point.GetLayer(), layer);
  }
  EXPECT_EQ(ticks, plan.labels.size());

  // Every created object is linked from the alignment; texts also link back to it.
  std::vector<kdx::ObjectId> linked;
  road.GetLinkedObject(linked);
  EXPECT_EQ(linked.size(), texts.size() + ticks + 1) << "texts, ticks and the leader";
  size_t leaders = 0;
  for (kdx::ObjectId object : linked) {
    if (kdx::GetObjectKind(object) == kdx::ObjectKind::kText) {
      kdx::UDBText text(survey_);
      ASSERT_TRUE(text.Load(object));
      EXPECT_EQ(text.GetLinkedObjectId(0), id);
      EXPECT_TRUE(kdx::IsAlignmentText(text));
    }
    if (kdx::GetObjectKind(object) == kdx::ObjectKind::kDimension) {
      kdx::UDBDimension leader(survey_);
      ASSERT_TRUE(leader.Load(object));
      EXPECT_TRUE(kdx::IsNPLine(leader) && kdx::IsAlignmentTextLabel(leader));
      EXPECT_EQ(leader.GetCount(), 2);
      ++leaders;
    }
  }
  EXPECT_EQ(leaders, 1u);
  EXPECT_EQ(survey_->GetCurrentObject(), id);
  EXPECT_EQ(survey_->GetUndoId(), kAlignmentTextUndoId);
}

TEST_F(AlignmentTextStoreTest, ARefreshReplacesTheAnnotationAndUndoRestoresEachStep) {
  const kdx::ObjectId id = AddRoad();
  doc_->RecreateAlignmentTextData(id, kAnnotationRequested);
  const std::vector<StoredText> first = Texts();

  kdx::UAlignmentText settings;
  ASSERT_TRUE(survey_->GetAlignmentTextData()->Load(settings, u"Main Road"));
  settings.GetHeader().m_dStraightInterval = 50.0;
  settings.GetHeader().m_nCodePosition = 1;
  ASSERT_TRUE(survey_->GetAlignmentTextData()->Save(settings, u"Main Road"));
  doc_->RecreateAlignmentTextData(id, kAnnotationRefresh);
  const std::vector<StoredText> second = Texts();
  EXPECT_GT(second.size(), first.size());
  kdx::UDBAlignment road(survey_);
  ASSERT_TRUE(road.Load(id));
  std::vector<kdx::ObjectId> linked;
  road.GetLinkedObject(linked);
  size_t linkedTexts = 0;
  for (kdx::ObjectId object : linked) linkedTexts += kdx::GetObjectKind(object) == kdx::ObjectKind::kText;
  EXPECT_EQ(linkedTexts, second.size()) << "no text of the first run is left";

  auto texts = [](const std::vector<StoredText>& list) {
    std::vector<std::u16string> out;
    for (const StoredText& t : list) out.push_back(t.text);
    return out;
  };
  ASSERT_TRUE(survey_->Undo());
  EXPECT_EQ(texts(Texts()), texts(first));
  ASSERT_TRUE(survey_->Undo());
  EXPECT_TRUE(Texts().empty());
  ASSERT_TRUE(road.Load(id));
  EXPECT_FALSE(road.HasAlignmentText());
  ASSERT_TRUE(survey_->Redo());
  EXPECT_EQ(texts(Texts()), texts(first));

  // Mode 4 refreshes without an undo step of its own (a new step would clear the redo list).
  ASSERT_TRUE(survey_->CanRedo());
  doc_->RecreateAlignmentTextData(id, kAnnotationRefreshNoUndo);
  EXPECT_EQ(texts(Texts()), texts(second));
  EXPECT_TRUE(survey_->CanRedo());
}

TEST_F(AlignmentTextStoreTest, RunsThatDoNothing) {
  const kdx::ObjectId id = AddRoad();
  struct Case {
    const char* what;
    kdx::ObjectId id;
    int mode;
  } cases[] = {
      {"refresh of an alignment without annotation", id, kAnnotationRefresh},
      {"mode 4 without annotation", id, kAnnotationRefreshNoUndo},
      {"an unknown mode", id, 3},
      {"identifier 0", 0, kAnnotationRequested},
      {"an identifier that loads nothing", kdx::MakeObjectId(kdx::ObjectKind::kAlignment, 999), kAnnotationRequested},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    doc_->RecreateAlignmentTextData(c.id, c.mode);
    EXPECT_TRUE(Texts().empty());
    EXPECT_FALSE(survey_->CanUndo());
  }
  // A job without a view (the headless default) annotates nothing either.
  auto* plain = new KdrxDoc;
  ASSERT_TRUE(plain->OnNewDocument());
  kdx::USurveyDoc* other = plain->GetSurveyDocument();
  kdx::UDBAlignment road(other);
  road.SetName(u"R");
  road.SetHIPs({{{0, 0, 0}}, {{0, 100, 0}}});
  ASSERT_TRUE(road.Save(1));
  plain->RecreateAlignmentTextData(road.GetId(), kAnnotationRequested);
  EXPECT_FALSE(road.HasAlignmentText());
  plain->OnCloseDocument();
}

TEST_F(AlignmentTextStoreTest, APreviewDrawsWithoutStoringAndHidesTheStoredAnnotationMeanwhile) {
  const kdx::ObjectId id = AddRoad();
  doc_->RecreateAlignmentTextData(id, kAnnotationRequested);
  const size_t stored = Texts().size();
  survey_->SetTextScale(250.0);  // half the job's scale, which the stored run drew at
  SetPreview(true);
  doc_->view->texts.clear();
  const int undoBefore = survey_->GetUndoId();
  doc_->RecreateAlignmentTextData(id, kAnnotationRequested);

  EXPECT_EQ(Texts().size(), stored) << "nothing stored";
  EXPECT_EQ(survey_->GetUndoId(), undoBefore);
  EXPECT_EQ(doc_->view->texts.size(), stored);
  for (const auto& text : doc_->view->texts) EXPECT_DOUBLE_EQ(text.height, 2.5 * 0.25);
  EXPECT_GT(doc_->view->points, 0);
  EXPECT_GT(doc_->view->lines, 0) << "the leader and the tick marks";
  // Every stored label, tick and leader is hidden first and shown again at the end.
  kdx::UDBAlignment road(survey_);
  ASSERT_TRUE(road.Load(id));
  std::vector<kdx::ObjectId> linked;
  road.GetLinkedObject(linked);
  const auto& flags = doc_->view->flags;
  ASSERT_EQ(flags.size(), 2 * linked.size());
  for (size_t i = 0; i < linked.size(); ++i) {
    EXPECT_EQ(flags[i], std::make_pair(linked[i], false));
    EXPECT_EQ(flags[linked.size() + i], std::make_pair(linked[i], true));
  }

  // A refresh stores even when the settings ask for a preview: the equation labels move with
  // the smaller text scale, so the stored ones are new.
  const std::vector<StoredText> before = Texts();
  doc_->view->texts.clear();
  doc_->RecreateAlignmentTextData(id, kAnnotationRefresh);
  EXPECT_TRUE(doc_->view->texts.empty());
  const std::vector<StoredText> after = Texts();
  ASSERT_EQ(after.size(), stored);
  int moved = 0;
  for (size_t i = 0; i < after.size(); ++i) {
    EXPECT_EQ(after[i].text, before[i].text);
    if (after[i].text.rfind(u"STA ", 0) == 0) moved += std::hypot(after[i].x - before[i].x, after[i].y - before[i].y) > 0.1;
  }
  EXPECT_EQ(moved, 2);
}

TEST_F(AlignmentTextStoreTest, TheAnnotationSurvivesASaveAndReopen) {
  const kdx::ObjectId id = AddRoad();
  doc_->RecreateAlignmentTextData(id, kAnnotationRequested);
  const std::vector<StoredText> before = Texts();
  const fs::path job = Dir() / "Road.rvp";
  const std::u16string jobPath = U16(job.string());
  ASSERT_TRUE(doc_->DoSave(jobPath.c_str(), true)) << Shown();
  doc_->OnCloseDocument();
  doc_ = nullptr;

  // The job database inside the archive, read with the sqlite3 command line.
  const fs::path out = Dir() / "out";
  fs::create_directory(out);
  const auto unzip = RunTool({"unzip", "-o", "-j", job.string(), "HXO.db", "-d", out.string()});
  ASSERT_EQ(unzip.exit_code, 0) << unzip.output;
  const auto sql = RunTool(
      {"sqlite3", (out / "HXO.db").string(),
       "PRAGMA integrity_check;"
       "SELECT name FROM alignments;"
       "SELECT count(*) FROM texts t JOIN links l ON l.object_id = " + std::to_string(id) +
           " AND l.linked_id = t.id WHERE t.flags & 16384;"
           "SELECT text FROM texts WHERE text LIKE 'STA %' ORDER BY text;"
           "SELECT count(*) FROM points p JOIN point_symbols s ON s.id = p.id WHERE p.flags & 262144 AND s.scale_y = 2;"
           "SELECT s.name FROM styles s JOIN symbol_origins o ON o.number = s.number WHERE s.list = 1;"});
  ASSERT_EQ(sql.exit_code, 0) << sql.output;
  EXPECT_EQ(sql.output, "ok\nMain Road\n" + std::to_string(before.size()) +
                            "\nSTA AHEAD = 1+250.000\nSTA BACK = 0+250.000\n" +
                            std::to_string(before.size() - 2) + "\n$$Mark\n");

  auto* back = new ViewedJob;
  ASSERT_TRUE(back->OnOpenDocument(jobPath)) << Shown();
  doc_ = back;
  survey_ = back->GetSurveyDocument();
  kdx::UDBAlignment road(survey_);
  ASSERT_TRUE(road.Load(id));
  EXPECT_TRUE(road.HasAlignmentText());
  const std::vector<StoredText> after = Texts();
  ASSERT_EQ(after.size(), before.size());
  for (size_t i = 0; i < after.size(); ++i) {
    EXPECT_EQ(after[i].text, before[i].text);
    EXPECT_DOUBLE_EQ(after[i].x, before[i].x);
  }
  // The reopened job refreshes what it found.
  doc_->RecreateAlignmentTextData(id, kAnnotationRefresh);
  EXPECT_EQ(Texts().size(), before.size());
}

TEST_F(AlignmentTextStoreTest, SurveyCodesGoToTheLibraryAndTheAttributeDatabaseWithUndo) {
  kdx::USvyCodeLib* library = doc_->GetSurveyCodeLibrary();
  kdx::UDatabase* attributes = doc_->GetAttributeDatabase();
  ASSERT_NE(library, nullptr);
  ASSERT_NE(attributes, nullptr);
  const KdrxDoc::SurveyCodeList codes{{u"TREE", {u"Tree", u"VEG", 1}}, {u"FENCE", {u"Fence", u"", 2}}};

  doc_->AddCodesDataToDatabase(codes);
  doc_->UpdateSurveyCodeData(codes);
  for (const auto& code : codes) EXPECT_TRUE(library->HasCode(code.first) && attributes->HasSurveyCode(code.first));

  ASSERT_TRUE(survey_->Undo());  // the addition is undone: both lose the codes
  for (const auto& code : codes) EXPECT_FALSE(library->HasCode(code.first) || attributes->HasSurveyCode(code.first));
  ASSERT_TRUE(survey_->Redo());
  for (const auto& code : codes) EXPECT_TRUE(library->HasCode(code.first) && attributes->HasSurveyCode(code.first));

  // The library decides what is deleted; the attribute database follows it.
  attributes->AddSurveyCodeData({{u"ONLY-ATTR", {}}});
  EXPECT_EQ(doc_->DeleteCodesDataFromDatabase({{u"TREE", {}}, {u"ONLY-ATTR", {}}}, 0), 1);
  EXPECT_FALSE(attributes->HasSurveyCode(u"TREE"));
  EXPECT_TRUE(attributes->HasSurveyCode(u"ONLY-ATTR"));

  // Operation 2 adds, any other value deletes.
  EXPECT_TRUE(doc_->UnDoSurveyCodeData({{u"TREE", {}}}, 2));
  EXPECT_TRUE(library->HasCode(u"TREE") && attributes->HasSurveyCode(u"TREE"));
  EXPECT_TRUE(doc_->UnDoSurveyCodeData({{u"TREE", {}}}, 7));
  EXPECT_FALSE(library->HasCode(u"TREE") || attributes->HasSurveyCode(u"TREE"));
}

TEST_F(AlignmentTextStoreTest, TemporaryKerbsLoseWhatTheyCreatedAndKeepWhatTheyReused) {
  auto point = [&](const std::u16string& number, double x) {
    kdx::UDBPoint p(survey_);
    p.SetName(number);
    p.SetPosition(x, 0);
    EXPECT_TRUE(p.Save(1));
    return p.GetId();
  };
  const kdx::ObjectId reused = point(u"1", 0), madeA = point(u"K1", 10), madeB = point(u"K2", 20);
  kdx::UDBPolyLine line(survey_);
  for (kdx::ObjectId p : {reused, madeA, madeB}) line.Add(p, 0.0);
  ASSERT_TRUE(line.Save(1));
  kdx::UTempKerbDoc* kerb = doc_->GetTempKerbDataContainer()->AddTempKerbDoc(u"Kerb 1");
  kerb->SetPolyLineCreatedID(line.GetId());
  kerb->AddObjectCreated(madeA);
  kerb->AddObjectCreated(madeB);
  // A kerb whose polyline is gone already, and one that made none.
  doc_->GetTempKerbDataContainer()->AddTempKerbDoc(u"Kerb 2")->SetPolyLineCreatedID(
      kdx::MakeObjectId(kdx::ObjectKind::kPolyLine, 500));
  doc_->GetTempKerbDataContainer()->AddTempKerbDoc(u"Kerb 3")->AddObjectCreated(reused);

  // Saving removes them only when the program closes, and before the job is written.
  struct Host : JobHost {
    void SetTimer(unsigned, std::uint32_t) override {}
    void KillTimer(unsigned) override {}
    bool IsClosing() const override { return closing; }
    bool IsCompressing() const override { return false; }
    bool closing = false;
  } host;
  SetJobHost(&host);
  const fs::path job = Dir() / "Kerbs.rvp";
  const std::u16string jobPath = U16(job.string());
  ASSERT_TRUE(doc_->DoSave(jobPath.c_str(), true)) << Shown();
  kdx::UDBPolyLine gone(survey_);
  EXPECT_TRUE(gone.Load(line.GetId()));
  host.closing = true;
  ASSERT_TRUE(doc_->DoSave(jobPath.c_str(), true)) << Shown();
  SetJobHost(nullptr);

  EXPECT_FALSE(gone.Load(line.GetId()));
  kdx::UDBPoint p(survey_);
  EXPECT_TRUE(p.Load(reused));
  EXPECT_FALSE(p.Load(madeA));
  EXPECT_FALSE(p.Load(madeB));
  const fs::path out = Dir() / "out";
  fs::create_directory(out);
  ASSERT_EQ(RunTool({"unzip", "-o", "-j", job.string(), "HXO.db", "-d", out.string()}).exit_code, 0);
  const auto sql = RunTool({"sqlite3", (out / "HXO.db").string(),
                            "SELECT count(*) FROM polylines; SELECT group_concat(number) FROM points;"});
  EXPECT_EQ(sql.output, "0\n1\n");
}

}  // namespace
}  // namespace office::testing

namespace office::testing {
namespace {

// A point of the survey moved inside the plot window of one of the job's stored drawings: after
// Yes the window is centred on its new place; the move is an undo step of the survey data,
// undone and redone; the moved window is written with the drawing, read back from the saved
// job by olefile, and found again when the job is reopened.
TEST_F(AlignmentTextStoreTest, PlotWindowsOfTheStoredDrawingsFollowAMovedPoint) {
  kdx::UDBPoint point(survey_);
  point.SetName(u"7");
  point.SetPosition(60, 40);
  ASSERT_TRUE(point.Save(1));
  UDrawingContainer* drawings = doc_->GetDrawingContainer();
  ASSERT_NE(drawings, nullptr);
  UPlotWndData window;
  window.m_Origin = {0, 0, 0};
  window.m_dScale = 250;  // a sheet window of 0.4 x 0.2 covers 100 x 50
  window.m_dWidth = 0.4;
  window.m_dHeight = 0.2;
  UDrawingDoc* sheet = drawings->CreateDrawingDoc(u"Sheet 1");
  ASSERT_NE(sheet, nullptr);
  sheet->UpdateTitleBlock(u"A1.tbk");
  ASSERT_TRUE(SetStoredPlotWindow(sheet, u"Survey", window));
  UPlotWndData far = window;
  far.m_Origin = {1000, 1000, 0};
  UDrawingDoc* elsewhere = drawings->CreateDrawingDoc(u"Sheet 2");
  ASSERT_TRUE(SetStoredPlotWindow(elsewhere, u"Survey", far));
  ASSERT_NE(drawings->CreateDrawingDoc(u"Title only"), nullptr) << "a drawing without a window is passed over";
  sheet->SetModified(0);
  elsewhere->SetModified(0);
  const auto origin = [&](const std::u16string& name) { return OpenStoredPlotDrawing(drawings, name)->GetData().m_Origin; };

  UUpdatedObjectSettings updated;
  kdx::UWPolyline former;  // the outline it had at (10, 10), inside the window
  for (auto [dx, dy] : {std::pair{-1, -1}, {1, -1}, {1, 1}, {-1, 1}, {-1, -1}}) former.Add({10 + 0.001 * dx, 10 + 0.001 * dy, 0});
  updated.m_UpdatedObjects[point.GetId()] = former;

  boxes_->QueueAnswer(platform::ui::kIdNo);
  doc_->UpdatePlotWindowsByUpdatedObjects(updated);
  EXPECT_EQ(origin(u"Sheet 1").x, 0.0) << "declined: nothing moves";
  EXPECT_TRUE(OpenStoredPlotDrawing(drawings, u"Sheet 1")->IsPlotWindowVisible()) << "and the window shows again";
  EXPECT_FALSE(survey_->CanUndo());

  boxes_->QueueAnswer(platform::ui::kIdYes);
  doc_->UpdatePlotWindowsByUpdatedObjects(updated);
  ASSERT_EQ(boxes_->Boxes().size(), 2u);
  EXPECT_NE(boxes_->Boxes()[1].text.find(u"Existing plot windows detected. Update plot windows?"), std::u16string::npos);
  EXPECT_NEAR(origin(u"Sheet 1").x, 60 - 50, 1e-6);
  EXPECT_NEAR(origin(u"Sheet 1").y, 40 - 25, 1e-6);
  EXPECT_EQ(OpenStoredPlotDrawing(drawings, u"Sheet 1")->GetData().m_dScale, 250.0);
  EXPECT_TRUE(sheet->IsModified());
  EXPECT_TRUE(doc_->IsModified());
  EXPECT_TRUE(OpenStoredPlotDrawing(drawings, u"Sheet 1")->IsPlotWindowVisible());
  EXPECT_TRUE(OpenStoredPlotDrawing(drawings, u"Sheet 2")->IsPlotWindowVisible());
  EXPECT_EQ(origin(u"Sheet 2").x, 1000.0);
  EXPECT_FALSE(elsewhere->IsModified());

  ASSERT_TRUE(survey_->Undo());
  EXPECT_EQ(origin(u"Sheet 1").x, 0.0);
  EXPECT_EQ(origin(u"Sheet 1").y, 0.0);
  ASSERT_TRUE(survey_->Redo());
  EXPECT_NEAR(origin(u"Sheet 1").x, 10, 1e-6);
  kdx::UWPoint given{1, 2, 0};
  double scale = 3;
  EXPECT_FALSE(doc_->UnDoPlotWndData(u"no such sheet", given, scale));
  EXPECT_FALSE(doc_->UnDoPlotWndData(u"Title only", given, scale));

  // Saved as a job archive: the job storage inside it holds the moved window.
  const fs::path job = Dir() / "Sheets.rvp";
  const std::u16string jobPath = U16(job.string());
  ASSERT_TRUE(doc_->DoSave(jobPath.c_str(), true)) << Shown();
  doc_->OnCloseDocument();
  doc_ = nullptr;
  const auto ole = RunTool(
      {"/usr/bin/python3", "-c",
       "import zipfile,olefile,io,sys\n"
       "z=zipfile.ZipFile(sys.argv[1])\n"
       "name=[n for n in z.namelist() if n.endswith('.kdx11')][0]\n"
       "f=olefile.OleFileIO(io.BytesIO(z.read(name)))\n"
       "for sheet in ('Sheet 1','Sheet 2'):\n"
       "  text=f.openstream(['Drawings',sheet,'Contents']).read().decode('utf-8')\n"
       "  values=dict(l.split('=',1) for l in text.split('[Survey]')[1].split('[')[0].split('\\n') if '=' in l)\n"
       "  print(sheet, round(float(values['X']),6), round(float(values['Y']),6), values['Scale'], values['PlotWindowVisible'])\n",
       job.string()});
  ASSERT_EQ(ole.exit_code, 0) << ole.output;
  EXPECT_EQ(ole.output, "Sheet 1 10.0 15.0 250 1\nSheet 2 1000.0 1000.0 250 1\n");

  auto* back = new ViewedJob;
  ASSERT_TRUE(back->OnOpenDocument(jobPath)) << Shown();
  doc_ = back;
  survey_ = back->GetSurveyDocument();
  UDrawingContainer* reopened = back->GetDrawingContainer();
  ASSERT_NE(reopened, nullptr);
  std::vector<std::u16string> names;
  for (const auto& drawing : OpenStoredPlotDrawings(reopened)) names.push_back(drawing->Name());
  EXPECT_EQ(names, (std::vector<std::u16string>{u"Sheet 1", u"Sheet 2"}));
  const UPlotWndData moved = OpenStoredPlotDrawing(reopened, u"Sheet 1")->GetData();
  EXPECT_NEAR(moved.m_Origin.x, 10, 1e-6);
  EXPECT_NEAR(moved.m_Origin.y, 15, 1e-6);
  EXPECT_EQ(moved.m_dWidth, 0.4);
  EXPECT_EQ(moved.m_dScale, 250.0);
  EXPECT_EQ(reopened->GetDrawingDoc(u"Sheet 1")->GetTitleBlock(), u"A1.tbk");
}

}  // namespace
}  // namespace office::testing

namespace office::testing {
namespace {

// Quick profiles of temporary kerbs follow the polyline or alignment they are drawn from.
TEST_F(AlignmentTextStoreTest, QuickProfilesOfTemporaryKerbsFollowTheirChain) {
  const kdx::ObjectId road = AddRoad(false);
  kdx::UDBPolyLine line(survey_);
  line.Add(kdx::UDBVertex{0, {0, 0, 0}, 0.0});
  line.Add(kdx::UDBVertex{0, {30, 40, 0}, 0.0});
  ASSERT_TRUE(line.Save(1));
  kdx::UTempKerbDataContainer* kerbs = doc_->GetTempKerbDataContainer();
  kdx::UTempKerbDoc* flagged = kerbs->AddTempKerbDoc(u"A flagged");
  flagged->SetPolylineID(line.GetId());
  flagged->SetViewCount(1);
  kdx::UTempKerbDoc* unflagged = kerbs->AddTempKerbDoc(u"B unflagged");
  unflagged->SetTempKerbFlag(false);
  unflagged->SetPolylineID(line.GetId());
  unflagged->SetViewCount(1);
  kdx::UTempKerbDoc* viewless = kerbs->AddTempKerbDoc(u"C viewless");
  viewless->SetPolylineID(line.GetId());
  kdx::UTempKerbDoc* onRoad = kerbs->AddTempKerbDoc(u"D on the road");
  onRoad->SetDBObjId(road);
  onRoad->SetViewCount(2);

  // Objects of other kinds, and a polyline nobody follows, refresh nothing.
  kdx::UDisplayPolyLine text(nullptr, kdx::MakeObjectId(kdx::ObjectKind::kText, 1));
  doc_->UpdateProfileView(&text);
  doc_->UpdateProfileView(nullptr);
  doc_->UpdateDataRelated({kdx::MakeObjectId(kdx::ObjectKind::kPolyLine, 77)});
  for (kdx::UTempKerbDoc* kerb : {flagged, unflagged, viewless, onRoad}) EXPECT_EQ(kerb->ResetCount(), 0);

  // A changed polyline: the unflagged kerb makes it related, but only the flagged one with views
  // is refreshed, from the polyline's stored geometry.
  doc_->UpdateDataRelated({line.GetId()});
  EXPECT_EQ(flagged->ResetCount(), 1);
  EXPECT_EQ(flagged->RedrawCount(), 1);
  EXPECT_DOUBLE_EQ(flagged->GetChain().Length(), 50.0);
  EXPECT_EQ(unflagged->ResetCount(), 0);
  EXPECT_EQ(viewless->ResetCount(), 0);

  // A changed alignment: its geometry as a polyline.
  doc_->UpdateDataRelated({road});
  ASSERT_EQ(onRoad->ResetCount(), 1);
  kdx::UDBAlignment alignment(survey_);
  ASSERT_TRUE(alignment.Load(road));
  EXPECT_NEAR(onRoad->GetChain().Length(), alignment.GetEndChain() - alignment.GetStartChain(), 1e-3);
  EXPECT_EQ(flagged->ResetCount(), 1);

  doc_->CloseQuickProfileViews();
  EXPECT_EQ(flagged->ClosedPaneCount(), 1);
  EXPECT_EQ(onRoad->ClosedPaneCount(), 2);
  EXPECT_EQ(unflagged->ClosedPaneCount(), 0) << "only flagged kerbs";
}

}  // namespace
}  // namespace office::testing
