// Loading an opened job's model: its settings, databases, tables and containers, each opened under
// its storage name (made new when the job lacks it), with the progress of the open shown from 10
// to 60.
#include "db_sqlite.h"
#include "image_container.h"
#include "job_containers.h"
#include "job_doc_util.h"
#include "kdrx_doc.h"
#include "kdx_app.h"
#include "kdx_files.h"
#include "program_setup.h"
#include "qvs_fs_path.h"
#include "qvs_xlate.h"
#include "style_managers.h"

namespace office {

namespace {

void Progress(int position, const char16_t* text) {
  if (!text) {
    kdx::UAppUIMgr::SetTextProgBar(position, nullptr);
    return;
  }
  const qvs_text::CQvsStringW translated = Xlate(text);
  kdx::UAppUIMgr::SetTextProgBar(position, translated.c_str());
}

// The containers of the road family that jobs before 0x60001 lose, in the order they are made.
constexpr int kRoadEntries[] = {46, 47, 49, 50, 51, 48};  // roads, kerbs, intersections, pavements, cut/fill, temporary kerbs
constexpr int kDrainEntry = 52;
constexpr int kSewerEntries[] = {53, 54};  // sewers, trenches

}  // namespace

bool KdrxDoc::LoadJobModel(std::uint32_t version, bool& changed) {
  const bool full = !m_bTemplateVersion;
  m_JobSettings.m_dScalableSymbolSize = kdx::IsQVSProduct() ? 1.0 : 2.0;
  // What is stored but cannot be read is never replaced by defaults or an empty part: the open
  // is refused and names it (NoteUnreadablePart).
  if (!LoadJobSettings()) {
    if (HoldsStoredElement(kSettingsName)) NoteUnreadablePart(kSettingsName);
    else TellUser(std::u16string(Xlate(u"Unable to Open File").View()));
  }
  Progress(10, nullptr);
  m_nVersion = version;

  // The pictures file beside the working copy, when the job has one.
  m_pImageContainer = std::make_unique<kdx::UImageContainer>(0);
  const std::u16string pictures = kdx::UImageContainer::GetImageContainerFileName(m_strTempFileName);
  if (!m_pImageContainer->OpenContainer(m_strTempFileName) && kdx::IsFileExisting(pictures))
    NoteUnreadablePart(std::u16string(qvs_fs::FileNameOf(kdx::UImageContainer::GetImageContainerFileName(GetPathName()))));
  OpenEntry(44);
  if (full) CheckSurveyCodeDatabase();
  OpenJobDatabases();
  // A job whose survey data cannot be read is not opened: a save would write it without them.
  if (!OpenJobDatabase()) return false;

  // The tables below "Tables"; the fonts and colours are kept in its storage.
  m_pColourTable = std::make_unique<kdx::UColourTable>();
  m_pFontTable = std::make_unique<kdx::UFontTable>();
  for (int number = 1; number <= 39; ++number) OpenEntry(number);
  if (JobTableDoc* tables = GetEntry(1); tables && tables->GetStorage()) {
    if (!m_pFontTable->Load(std::u16string(kFontsStream), *tables->GetStorage()) &&
        tables->HoldsStoredElement(kFontsStream))
      NoteUnreadablePart(u"Tables/" + std::u16string(kFontsStream));
    if (!m_pColourTable->Load(std::u16string(kColoursStream), *tables->GetStorage()) &&
        tables->HoldsStoredElement(kColoursStream))
      NoteUnreadablePart(u"Tables/" + std::u16string(kColoursStream));
  }
  if (!GetUnreadableParts().empty()) return false;
  OpenEntry(40);
  OpenEntry(41);
  CreateManagers();

  Progress(20, u"Opening Survey");
  OpenAllDocuments();
  if (full) {
    SyncSurveyCodeLibrary();
    EnsurePolylineBreaklineFlags();
    EnsureAttributesDisplayProperty();
    RemoveOrphanStationEquations();
  }
  if (m_pSQLiteDatabase && m_pSQLiteDatabase->isOpen()) {
    std::u16string summary;
    m_pSQLiteDatabase->purge(false, summary);
  }
  if (USymbolContainer* symbols = GetSymbolData()) symbols->OpenView();
  if (ULineStyleContainer* lineStyles = GetLineStyleData()) lineStyles->OpenView();
  OpenEntry(42);
  OpenEntry(45);

  // The road family: a job before 0x60001 gets it new, whatever it holds.
  const bool discard = version < kFirstRoadFamilyVersion;
  Progress(30, u"Opening Roads");
  for (int number : kRoadEntries) OpenEntry(number, discard);
  Progress(40, u"Opening Drains");
  OpenEntry(kDrainEntry, discard);
  Progress(50, u"Opening Sewer");
  for (int number : kSewerEntries) OpenEntry(number, discard);
  Progress(60, u"Opening Drawings");
  OpenEntry(43);

  LoadJobDetails(version);
  if (!GetUnreadableParts().empty()) return false;
  // The ePlan menus follow the jurisdiction of the job details, so they merge once those are in.
  if (full && UpdateEPlanAttributeMenuList() != 0) changed = true;
  return true;
}

}  // namespace office
