/*
 * Makes, writes and reads the two library files. A missing library opened with `create` is built
 * from the standard entries as tables, laid out as a compound file in memory and then put at its
 * path in one step. The text-style side then reads that file back like any other, while the survey
 * side keeps the standard tables it already has. A style kind ties the parts together: it selects
 * the standard entries, the stream name and the keys through which an entry refers to other
 * styles.
 */
#include "style_library.h"

#include "byte_device.h"
#include "files.h"
#include "kdx_settings.h"

namespace kdx {

namespace stg = platform::storage;

namespace {

// These names are used both for writing and for loading, so a changed name would leave the table
// of an existing library unfound.
constexpr char16_t kContourTable[] = u"ContourSettings";
constexpr char16_t kInstrumentTable[] = u"InstrumentSettings";

// A reference from one entry to another: the value stored under `key` is the name of a style of
// kind `kind`.
struct StyleRef {
  const char16_t* key;
  StyleKind kind;
};

// The keys of an entry that name other styles, by kind.
std::vector<StyleRef> StyleRefs(StyleKind kind) {
  switch (kind) {
    case StyleKind::kBearing:
    case StyleKind::kDistance:
    case StyleKind::kAngle:
    case StyleKind::kArea:
      return {{u"TextStyle", StyleKind::kText}};
    case StyleKind::kPointAnnotation:
      return {{u"NumberTextStyle", StyleKind::kText},
              {u"CodeTextStyle", StyleKind::kText},
              {u"HeightTextStyle", StyleKind::kText},
              {u"Justification", StyleKind::kJustification}};
    case StyleKind::kLineAnnotation:
    case StyleKind::kDimension:
      return {{u"BearingStyle", StyleKind::kBearing}, {u"DistanceStyle", StyleKind::kDistance}};
    case StyleKind::kArcAnnotation:
      return {{u"BearingStyle", StyleKind::kBearing},
              {u"ArcLengthStyle", StyleKind::kDistance},
              {u"ChordStyle", StyleKind::kDistance},
              {u"RadiusStyle", StyleKind::kDistance},
              {u"AngleStyle", StyleKind::kAngle}};
    case StyleKind::kLotAnnotation:
      return {{u"NameTextStyle", StyleKind::kText},
              {u"AngleStyle", StyleKind::kAngle},
              {u"AreaStyle", StyleKind::kArea}};
    // Texts, justifications, polyline annotations and arrows refer to no other style.
    default:
      return {};
  }
}

// Builds an entry with record index 0 and sets the values in the order given.
UTableEntry Entry(const std::u16string& name, std::vector<std::pair<std::u16string, std::u16string>> values) {
  UTableEntry entry{name, 0, {}};
  for (auto& [key, value] : values) entry.Set(key, value);
  return entry;
}

// The standard entries a new library is made with.
std::vector<UTableEntry> StandardEntries(StyleKind kind) {
  // The names used here must exist among the standard entries of the kind they refer to. A default
  // line annotation, for example, leads to the default bearing style, and that one to the text
  // style "Annotation" with height 2.0. Renaming "Annotation", "Point Label" or "Point" therefore
  // means changing the entries that use them as well.
  const std::u16string def = kDefaultStyleName;
  switch (kind) {
    case StyleKind::kText:
      return {Entry(def, {{u"Font", u"DejaVu Sans"}, {u"Height", u"2.5"}}),
              Entry(u"Annotation", {{u"Font", u"DejaVu Sans"}, {u"Height", u"2.0"}}),
              Entry(u"Point Label", {{u"Font", u"DejaVu Sans"}, {u"Height", u"1.8"}})};
    case StyleKind::kJustification:
      return {Entry(def, {{u"Position", u"MiddleLeft"}}), Entry(u"Point", {{u"Position", u"TopLeft"}})};
    case StyleKind::kBearing:
    case StyleKind::kAngle:
      return {Entry(def, {{u"TextStyle", u"Annotation"}, {u"Format", u"DDD MM SS"}})};
    case StyleKind::kDistance:
      return {Entry(def, {{u"TextStyle", u"Annotation"}, {u"Decimals", u"3"}})};
    case StyleKind::kArea:
      return {Entry(def, {{u"TextStyle", u"Annotation"}, {u"Decimals", u"2"}})};
    case StyleKind::kPointAnnotation:
      return {Entry(def, {{u"NumberTextStyle", u"Point Label"},
                          {u"CodeTextStyle", u"Point Label"},
                          {u"HeightTextStyle", u"Point Label"},
                          {u"Justification", u"Point"}})};
    case StyleKind::kLineAnnotation:
    case StyleKind::kDimension:
      return {Entry(def, {{u"BearingStyle", def}, {u"DistanceStyle", def}})};
    case StyleKind::kArcAnnotation:
      return {Entry(def, {{u"BearingStyle", def},
                          {u"ArcLengthStyle", def},
                          {u"ChordStyle", def},
                          {u"RadiusStyle", def},
                          {u"AngleStyle", def}})};
    case StyleKind::kLotAnnotation:
      return {Entry(def, {{u"NameTextStyle", u"Annotation"}, {u"AngleStyle", def}, {u"AreaStyle", def}})};
    case StyleKind::kPolyLineAnnotation:
      return {Entry(def, {{u"Show", u"Length"}})};
    case StyleKind::kArrow:
      return {Entry(def, {{u"Kind", u"Closed"}, {u"Size", u"1.0"}})};
  }
  // Reached only with a value that is no listed kind. Since the switch has no default, a compiler
  // with that warning on points out a new kind that has no entries yet.
  return {};
}

// The order is part of the contract: OpenSurveyLibDoc takes the contour settings from position 0
// and the instrument settings from position 1.
std::vector<std::pair<std::u16string, UNamedTable>> StandardSurveyTables() {
  UNamedTable contours, instruments;
  contours.Add(Entry(kDefaultStyleName, {{u"Interval", u"1.0"}, {u"MajorEvery", u"5"}}));
  instruments.Add(Entry(kDefaultStyleName, {{u"InstrumentHeight", u"1.5"}, {u"TargetHeight", u"1.5"}}));
  return {{kContourTable, contours}, {kInstrumentTable, instruments}};
}

// Writes the tables as a new library file at `path` (through a sibling renamed over it).
bool WriteLibrary(const std::u16string& path, const std::vector<std::pair<std::u16string, UNamedTable>>& tables) {
  // The whole compound file is built in memory first, so a failure on the way to the last step
  // leaves a file already at `path` as it was.
  auto device = std::make_shared<stg::MemoryDevice>();
  stg::StoragePtr root;
  if (stg::StgCreateDocfileOnDevice(device, stg::STGM_CREATE | stg::STGM_READWRITE | stg::STGM_SHARE_EXCLUSIVE,
                                    &root) != stg::S_OK)
    return false;
  for (const auto& [name, table] : tables)
    if (!table.Save(name, *root)) return false;
  if (root->Commit(stg::STGC_DEFAULT) != stg::S_OK) return false;
  // The storage is released before the bytes are taken, so that nothing it might still hold back
  // is absent from the file.
  root.reset();
  return platform::files::WriteFileAtomically(std::u16string_view(path), device->bytes()) == platform::kErrorSuccess;
}

// Opens for reading and keeps others from writing meanwhile. A null answer covers every failure
// alike, whether the file is absent or is no compound file.
stg::StoragePtr OpenLibrary(const std::u16string& path) {
  stg::StoragePtr root;
  if (stg::StgOpenStorage(path.c_str(), stg::STGM_READ | stg::STGM_SHARE_DENY_WRITE, &root) != stg::S_OK) return nullptr;
  return root;
}

// Adds the slash only where the folder lacks one. With an empty folder the bare file name comes
// back, not a path in the root directory.
std::u16string LibraryFile(const char16_t* name) {
  std::u16string folder = GetLibraryDir(false);
  if (!folder.empty() && folder.back() != u'/') folder += u'/';
  return folder + name;
}

}  // namespace

// The kind's numeric value is the index, so the names must follow the enumeration exactly. The
// array takes its size from kStyleKinds: a name too many does not compile, but a name too few
// leaves an empty name at the end.
std::u16string_view StyleTableName(StyleKind kind) {
  // In the order of the kinds.
  static constexpr std::array<std::u16string_view, kStyleKinds.size()> kNames = {
      u"Text",           u"Justification",  u"BearingAnnotation", u"DistanceAnnotation", u"AngleAnnotation",
      u"AreaAnnotation", u"PointAnnotation", u"LineAnnotation",   u"ArcAnnotation",      u"LotAnnotation",
      u"PolyLineAnnotation", u"DimensionStyles", u"ArrowStyles"};
  return kNames[static_cast<std::size_t>(kind)];
}

// Looks up each key that StyleRefs lists for the kind. Repeated names are kept: the standard point
// annotation gives "Point Label" three times as a text style and then "Point" as a justification.
std::vector<std::pair<StyleKind, std::u16string>> NamedStyles(StyleKind kind, const UTableEntry& entry) {
  std::vector<std::pair<StyleKind, std::u16string>> named;
  for (const StyleRef& ref : StyleRefs(kind))
    if (std::u16string name = entry.Get(ref.key); !name.empty()) named.emplace_back(ref.kind, std::move(name));
  return named;
}

std::u16string UTextStyleLibDoc::GetTextLibraryPath() { return LibraryFile(u"TextStyles.kdxl"); }

// Closes first, so a failed open leaves the document empty rather than with the tables of an
// earlier library.
bool UTextStyleLibDoc::OpenDocument(const std::u16string& path, int) {
  CloseDocument();
  const stg::StoragePtr root = OpenLibrary(path);
  if (!root) return false;
  for (StyleKind kind : kStyleKinds) {
    UNamedTable table;
    // A table that does not load is left out and the open still succeeds; GetTable then answers
    // null for that kind.
    if (table.Load(std::u16string(StyleTableName(kind)), *root)) tables_.emplace_back(kind, std::move(table));
  }
  return true;
}

// Only a path where no file is found gets a new library. A file that is there but is no library is
// not overwritten; it goes on to OpenDocument, which refuses it.
bool UTextStyleLibDoc::OpenTextStyleLibDoc(const std::u16string& path, int create) {
  if (create && stg::StgIsStorageFile(path.c_str()) == stg::STG_E_FILENOTFOUND) {
    std::vector<std::pair<std::u16string, UNamedTable>> tables;
    for (StyleKind kind : kStyleKinds) {
      UNamedTable table;
      for (const UTableEntry& entry : StandardEntries(kind)) table.Add(entry);
      tables.emplace_back(std::u16string(StyleTableName(kind)), std::move(table));
    }
    // Comes before the write, which needs its folder to be there.
    GetLibraryDir(true);
    if (!WriteLibrary(path, tables)) return false;
  }
  return OpenDocument(path, 0);
}

// The pointer leads into the document's own list, so it holds only until the next open or close.
const UNamedTable* UTextStyleLibDoc::GetTable(StyleKind kind) const {
  for (const auto& [k, table] : tables_)
    if (k == kind) return &table;
  return nullptr;
}

void UTextStyleLibDoc::CloseDocument() { tables_.clear(); }

std::u16string USurveyLibDoc::GetSurveyLibraryPath() { return LibraryFile(u"Survey.kdxl"); }

// The check for a missing file comes before opening because OpenLibrary cannot tell a missing file
// from a damaged one, and only the missing one may be replaced by the standard tables. Any false
// answer leaves both tables null.
bool USurveyLibDoc::OpenSurveyLibDoc(const std::u16string& path, int create) {
  CloseDocument();
  if (stg::StgIsStorageFile(path.c_str()) == stg::STG_E_FILENOTFOUND) {
    const auto standard = StandardSurveyTables();
    if (create) {
      GetLibraryDir(true);
      if (!WriteLibrary(path, standard)) return false;
    }
    // The tables are used directly from memory, so the result is the same whether or not the
    // library was written just before.
    contours_ = std::make_unique<UNamedTable>(standard[0].second);
    instruments_ = std::make_unique<UNamedTable>(standard[1].second);
    return true;
  }
  const stg::StoragePtr root = OpenLibrary(path);
  if (!root) return false;
  // Loading goes into temporary tables that are handed over only on success, so a table the
  // library lacks shows as null and not as an empty table.
  auto contours = std::make_unique<UNamedTable>();
  auto instruments = std::make_unique<UNamedTable>();
  if (contours->Load(kContourTable, *root)) contours_ = std::move(contours);
  if (instruments->Load(kInstrumentTable, *root)) instruments_ = std::move(instruments);
  return true;
}

// Pointers handed out by GetContourTable and GetInstrumentTable end here, as they also do at the
// next open.
void USurveyLibDoc::CloseDocument() {
  contours_.reset();
  instruments_.reset();
}

}  // namespace kdx
