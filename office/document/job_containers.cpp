/*
 * Keeps the named items of a job as table entries and, in the listed containers, also as
 * sub-documents found through those entries. MakeJobEntryDocument picks the container class;
 * LoadData then opens the sub-documents that the table lists. The listed containers share one set
 * of add, find, delete and rename steps and differ in what MakeListed creates. Table edits that
 * succeed end with SetModified(1), while questions about deletion go to the call recorder and
 * change nothing in the table.
 */
#include "job_containers.h"

#include <charconv>
#include <cstdio>

#include "recorder.h"
#include "version5_files.h"
#include "utf.h"

namespace office {

// UListedDocContainer is registered as DYNAMIC and not DYNCREATE because MakeListed is pure
// virtual there, so no object of that class itself can be created.
IMPLEMENT_DYNCREATE(URoadDataContainer, JobTableDoc)
IMPLEMENT_DYNCREATE(UKerbDataContainer, JobTableDoc)
IMPLEMENT_DYNCREATE(UIntersectionDataContainer, JobTableDoc)
IMPLEMENT_DYNCREATE(UDrainDoc, JobTableDoc)
IMPLEMENT_DYNAMIC(UListedDocContainer, JobTableDoc)
IMPLEMENT_DYNCREATE(UDrainDataContainer, UListedDocContainer)
IMPLEMENT_DYNCREATE(USewerDoc, JobTableDoc)
IMPLEMENT_DYNCREATE(USewerDataContainer, UListedDocContainer)
IMPLEMENT_DYNCREATE(UTrenchDoc, JobTableDoc)
IMPLEMENT_DYNCREATE(UTrenchDataContainer, UListedDocContainer)
IMPLEMENT_DYNCREATE(UDrawingDoc, JobTableDoc)
IMPLEMENT_DYNCREATE(UDrawingContainer, UListedDocContainer)
IMPLEMENT_DYNCREATE(USymbolContainer, JobTableDoc)
IMPLEMENT_DYNCREATE(ULineStyleContainer, JobTableDoc)

namespace {

// These keys and values are stored with the entries; entries written under an old spelling would
// no longer be recognised after a change.
constexpr char16_t kKind[] = u"Kind";
constexpr char16_t kTemplateKind[] = u"Template";
constexpr char16_t kRoadKind[] = u"Road";
constexpr char16_t kColour[] = u"Colour";
// The title block shares the drawing's table with the placed survey views, so no view may use this
// name.
constexpr char16_t kTitleBlockEntry[] = u"$TitleBlock";

kdx::CallRecorder& Recorder() { return kdx::CallRecorder::Instance(); }

// Roads and templates live in one table, so finding a name is not enough: the kind has to be
// checked as well.
bool IsKind(const kdx::UTableEntry& entry, std::u16string_view kind) { return entry.Get(kKind) == kind; }

std::u16string LegsText(const std::vector<URoadTemplateLeg>& legs) {
  std::string text;
  char buffer[64];
  for (const URoadTemplateLeg& leg : legs) {
    // 17 significant digits bring a double back exactly. Legs of 3.5 at -2 and 1 at 4 become "3.5
    // -2;1 4". A number takes at most 24 characters, so separator, two numbers and space need 50
    // of the 64.
    std::snprintf(buffer, sizeof buffer, "%s%.17g %.17g", text.empty() ? "" : ";", leg.width, leg.grade);
    text += buffer;
  }
  return platform::text::U16(text);
}

// False when the text is not a list of "width grade" pairs.
bool ParseLegs(const std::u16string& text16, std::vector<URoadTemplateLeg>& legs) {
  // Empty text is a valid list without legs. On failure the legs read so far stay in the vector,
  // so it counts only when the answer is true.
  legs.clear();
  const std::string text = platform::text::U8(text16);
  const char* at = text.data();
  const char* end = at + text.size();
  while (at < end) {
    URoadTemplateLeg leg;
    auto [afterWidth, e1] = std::from_chars(at, end, leg.width);
    // The end is tested before the character is read. In "3.5 -2;1 4" the width stops at the
    // space, the grade is read from just past it and stops at the ';', which the last step of the
    // loop skips.
    if (e1 != std::errc() || afterWidth == end || *afterWidth != ' ') return false;
    auto [afterGrade, e2] = std::from_chars(afterWidth + 1, end, leg.grade);
    if (e2 != std::errc()) return false;
    legs.push_back(leg);
    at = afterGrade;
    if (at < end && *at++ != ';') return false;
  }
  return true;
}

}  // namespace

bool URoadDataContainer::AddRoadTemplate(const std::u16string& name, const std::vector<URoadTemplateLeg>& left,
                                         const std::vector<URoadTemplateLeg>& right) {
  kdx::UTableEntry entry;
  entry.name = name;
  entry.Set(kKind, kTemplateKind);
  entry.Set(u"Left", LegsText(left));
  entry.Set(u"Right", LegsText(right));
  // An entry the table refuses leaves the document unmarked.
  if (!Table().Add(entry)) return false;
  SetModified(1);
  return true;
}

int URoadDataContainer::GetRoadTemplateNames(std::vector<std::u16string>& names) const {
  names.clear();
  for (const kdx::UTableEntry& entry : Table().Entries())
    if (IsKind(entry, kTemplateKind)) names.push_back(entry.name);
  return static_cast<int>(names.size());
}

bool URoadDataContainer::LoadRoadTemplate(const std::u16string& name, std::vector<URoadTemplateLeg>& left,
                                          std::vector<URoadTemplateLeg>& right) const {
  kdx::UTableEntry entry;
  // With no such template both vectors stay as they were; with unreadable legs they may be partly
  // filled.
  if (!Table().Load(entry, name) || !IsKind(entry, kTemplateKind)) return false;
  return ParseLegs(entry.Get(u"Left"), left) && ParseLegs(entry.Get(u"Right"), right);
}

bool URoadDataContainer::AddRoad(const std::u16string& name) {
  kdx::UTableEntry entry;
  entry.name = name;
  entry.Set(kKind, kRoadKind);
  if (!Table().Add(entry)) return false;
  SetModified(1);
  return true;
}

bool URoadDataContainer::HasRoad(const std::u16string& name) const {
  kdx::UTableEntry entry;
  return Table().Load(entry, name) && IsKind(entry, kRoadKind);
}

bool URoadDataContainer::CanDeleteRoad(const std::u16string& name) {
  return Recorder().Call("URoadDataContainer::CanDeleteRoad", {kdx::RecArg(name)}, 1) != 0;
}

void URoadDataContainer::DeleteRoad(const std::u16string& name) {
  // The HasRoad test keeps a template of the same name from being removed. CanDeleteRoad is not
  // consulted here, so the caller has to ask it first.
  if (HasRoad(name) && Table().Remove(name)) SetModified(1);
}

bool UKerbDataContainer::AddKerb(const std::u16string& name, int colour) {
  kdx::UTableEntry entry;
  entry.name = name;
  entry.Set(kColour, platform::text::U16(std::to_string(colour)));
  if (!Table().Add(entry)) return false;
  SetModified(1);
  return true;
}

// Find answers a position counted from 1, with 0 for not found, whereas the kerb indexes below
// count from 0.
bool UKerbDataContainer::HasKerb(const std::u16string& name) const { return Table().Find(name) != 0; }

bool UKerbDataContainer::HasKerb(unsigned index) const { return index < Table().Entries().size(); }

std::u16string UKerbDataContainer::GetKerbName(unsigned index) const {
  return HasKerb(index) ? Table().Entries()[index].name : std::u16string();
}

int UKerbDataContainer::GetKerbColour(unsigned index) const {
  if (!HasKerb(index)) return -1;
  const std::string text = platform::text::U8(Table().Entries()[index].Get(kColour));
  int colour = 0;
  // Text that is not a number leaves the colour at 0, since from_chars does not touch its result
  // on failure.
  std::from_chars(text.data(), text.data() + text.size(), colour);
  return colour;
}

void UKerbDataContainer::SetKerbColour(unsigned index, int colour) {
  if (!HasKerb(index)) return;
  // A copy of the whole entry is changed and saved, so its other values go along with the new
  // colour.
  kdx::UTableEntry entry = Table().Entries()[index];
  entry.Set(kColour, platform::text::U16(std::to_string(colour)));
  Table().Save(entry);
  SetModified(1);
}

int UKerbDataContainer::CanDeleteKerb(const std::u16string& name) {
  return static_cast<int>(Recorder().Call("UKerbDataContainer::CanDeleteKerb", {kdx::RecArg(name)}, 1));
}

void UKerbDataContainer::DeleteKerb(const std::u16string& name) {
  if (Table().Remove(name)) SetModified(1);
}

bool UKerbDataContainer::RenameKerb(const std::u16string& from, const std::u16string& to) {
  if (!Table().Rename(from, to)) return false;
  SetModified(1);
  return true;
}

bool UIntersectionDataContainer::CanRemoveKerb(const std::u16string& name) {
  return Recorder().Call("UIntersectionDataContainer::CanRemoveKerb", {kdx::RecArg(name)}, 1) != 0;
}

void UIntersectionDataContainer::RemoveKerb(const std::u16string& name) {
  Recorder().Call("UIntersectionDataContainer::RemoveKerb", {kdx::RecArg(name)}, 0);
}

bool UDrainDoc::InquiryPipeData(const std::u16string& pipe, const kdx::UWPoint& from, const kdx::UWPoint& to,
                                std::vector<kdx::UWPoint>& polyline) {
  const bool found =
      Recorder().Call("UDrainDoc::InquiryPipeData", {kdx::RecArg(GetStorageName()), kdx::RecArg(pipe)}, 0) != 0;
  // Without a hit the caller's polyline is left untouched; with one its former points are
  // replaced.
  if (found) polyline = {from, to};
  return found;
}

bool UDrainDataContainer::CanDeleteDrain(const std::u16string& name) {
  return Recorder().Call("UDrainDataContainer::CanDeleteDrain", {kdx::RecArg(name)}, 1) != 0;
}

bool UDrainDataContainer::Load(V5DrainFile& file) {
  // Only the address of the file object is recorded; its contents are not read here.
  return Recorder().Call("UDrainDataContainer::Load", {kdx::RecArg(static_cast<const void*>(&file))}, 1) != 0;
}

JobTableDoc* UDrainDataContainer::MakeListed() const { return new UDrainDoc; }

bool USewerDataContainer::CanDeleteSewer(const std::u16string& name) {
  return Recorder().Call("USewerDataContainer::CanDeleteSewer", {kdx::RecArg(name)}, 1) != 0;
}

JobTableDoc* USewerDataContainer::MakeListed() const { return new USewerDoc; }

bool UTrenchDataContainer::CanDeleteDocument(const std::u16string& name) {
  return Recorder().Call("UTrenchDataContainer::CanDeleteDocument", {kdx::RecArg(name)}, 1) != 0;
}

JobTableDoc* UTrenchDataContainer::MakeListed() const { return new UTrenchDoc; }

bool USewerDataContainer::Load(V5SewerFile& file) {
  return Recorder().Call("USewerDataContainer::Load", {kdx::RecArg(static_cast<const void*>(&file))}, 1) != 0;
}

bool URoadDataContainer::Load(V5RoadFile& file) {
  return Recorder().Call("URoadDataContainer::Load", {kdx::RecArg(static_cast<const void*>(&file))}, 1) != 0;
}

void UDrawingDoc::InitializeFromJobSettings() { Recorder().Call("UDrawingDoc::InitializeFromJobSettings", {}, 0); }

void UDrawingDoc::UpdateTitleBlock(const std::u16string& file) {
  kdx::UTableEntry entry;
  entry.name = kTitleBlockEntry;
  entry.Set(u"File", file);
  // Save, not Add, because a later title block has to replace the earlier one under the same entry
  // name.
  Table().Save(entry);
  SetModified(1);
}

std::u16string UDrawingDoc::GetTitleBlock() const {
  kdx::UTableEntry entry;
  return Table().Load(entry, kTitleBlockEntry) ? entry.Get(u"File") : std::u16string();
}

bool UDrawingDoc::AddSurveyObject(const std::u16string& name, const kdx::UWPoint& position, double rotation,
                                  double value) {
  kdx::UTableEntry entry;
  entry.name = name;
  entry.SetDouble(u"X", position.x);
  entry.SetDouble(u"Y", position.y);
  entry.SetDouble(u"Rotation", rotation);
  entry.SetDouble(u"Value", value);
  if (!Table().Add(entry)) return false;
  SetModified(1);
  return true;
}

JobTableDoc* UDrawingContainer::MakeListed() const { return new UDrawingDoc; }

// The table entry and the sub-document must exist together: the entry is added first and taken out
// again if the storage cannot be made. Once created, the document is reached through this
// container's document list, and the caller gets a pointer it must not delete.
JobTableDoc* UListedDocContainer::AddListed(const std::u16string& name) {
  if (FindListed(name)) return nullptr;
  kdx::UTableEntry entry;
  entry.name = name;
  if (!Table().Add(entry)) return nullptr;
  JobTableDoc* doc = MakeListed();
  if (!doc->CreateDocument(name, this)) {
    delete doc;
    Table().Remove(name);
    return nullptr;
  }
  SetModified(1);
  return doc;
}

// Works in two steps because the table ignores case but the storage names are compared exactly
// here. If "North" is the first entry, "north" gives position 1, index 0 gives the stored
// spelling, and that is matched against the open documents. A name that is listed but has no open
// document gives null.
JobTableDoc* UListedDocContainer::FindListed(const std::u16string& name) const {
  const int at = Table().Find(name);
  if (!GetDocList() || at == 0) return nullptr;
  const std::u16string& stored = Table().Entries()[static_cast<size_t>(at - 1)].name;
  for (kdxutils::UDocument* doc : GetDocList()->Docs())
    if (doc->GetStorageName() == stored) return static_cast<JobTableDoc*>(doc);
  return nullptr;
}

void UListedDocContainer::DeleteListed(const std::u16string& name) {
  const int at = Table().Find(name);
  if (at == 0) return;
  // Copied, not referenced, because Remove takes away the entry that holds the string and Delete
  // still needs the stored spelling.
  const std::u16string stored = Table().Entries()[static_cast<size_t>(at - 1)].name;
  Table().Remove(stored);
  Delete(stored);
  SetModified(1);
}

bool UListedDocContainer::RenameListed(const std::u16string& from, const std::u16string& to) {
  JobTableDoc* old = FindListed(from);
  if (!old || to.empty() || Table().Find(to) != 0) return false;
  const int at = Table().Find(from);
  const std::u16string stored = old->GetStorageName();
  JobTableDoc* renamed = MakeListed();
  // The new document is made while the old one still exists, so a failure here leaves the old
  // document and the list as they were.
  if (!renamed->CreateDocument(to, this)) {
    delete renamed;
    return false;
  }
  // The data has to be copied before Delete, after which the old document must not be used.
  renamed->Table() = old->Table();
  renamed->SetModified(1);
  Delete(stored);
  // The position found earlier still holds, as the steps between do not reorder this container's
  // table.
  Table().Rename(Table().Entries()[static_cast<size_t>(at - 1)].name, to);
  SetModified(1);
  return true;
}

bool UListedDocContainer::LoadData() {
  if (!JobTableDoc::LoadData()) return false;
  for (const kdx::UTableEntry& entry : Table().Entries()) {
    // A document that is already open is kept, so loading again does not create a second one for
    // the same entry.
    if (FindListed(entry.name)) continue;
    JobTableDoc* doc = MakeListed();
    // An entry whose document cannot be opened stays in the table and does not make the load fail;
    // FindListed then gives null for it.
    if (!doc->OpenDocument(entry.name, this)) delete doc;
  }
  return true;
}

void USymbolContainer::OpenView() { Recorder().Call("USymbolContainer::OpenView", {}, 0); }

void ULineStyleContainer::OpenView() { Recorder().Call("ULineStyleContainer::OpenView", {}, 0); }

// Gives a bare object, not yet created or opened in any storage; that step and the ownership are
// the caller's. A number without a case, even one outside the range, gets a plain JobTableDoc and
// never null.
JobTableDoc* MakeJobEntryDocument(int number) {
  switch (number) {
    case 40: return new USymbolContainer;
    case 41: return new ULineStyleContainer;
    case 46: return new URoadDataContainer;
    case 47: return new UKerbDataContainer;
    case 49: return new UIntersectionDataContainer;
    case 43: return new UDrawingContainer;
    case 52: return new UDrainDataContainer;
    case 53: return new USewerDataContainer;
    case 54: return new UTrenchDataContainer;
    default: return new JobTableDoc;
  }
}

}  // namespace office
