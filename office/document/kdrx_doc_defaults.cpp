// What a new job starts with besides the program setup: the "$$DEFAULT" entries of the text-style
// and survey libraries with every style they name, and the survey data's layer translation table.
#include "job_doc_util.h"
#include "kdrx_doc.h"
#include "qvs_xlate.h"
#include "style_library.h"
#include "survey_data_container.h"

namespace office {

namespace {

using kdx::StyleKind;

// Kinds whose entries added from the library bring their own text style along.
bool CompletesItsTextStyle(StyleKind kind) {
  return kind == StyleKind::kBearing || kind == StyleKind::kDistance || kind == StyleKind::kAngle ||
         kind == StyleKind::kArea;
}

// The job's table of the entry stored under `name` (one of entries 2 to 39), or null.
kdx::UNamedTable* JobTable(const KdrxDoc& job, std::u16string_view name) {
  for (const StorageEntry& entry : kJobStorageEntries)
    if (entry.name == name) {
      JobTableDoc* doc = job.GetEntry(entry.number);
      return doc ? &doc->Table() : nullptr;
    }
  return nullptr;
}

// Gives the job the style `name` of that kind unless it has it: the library's entry of that name
// (which may bring its own text style), else an entry that carries only the name.
void CompleteStyle(const KdrxDoc& job, const kdx::UTextStyleLibDoc& library, StyleKind kind, const std::u16string& name) {
  kdx::UNamedTable* table = JobTable(job, kdx::StyleTableName(kind));
  if (!table || table->Find(name)) return;
  kdx::UTableEntry entry;
  const kdx::UNamedTable* source = library.GetTable(kind);
  if (!source || !source->Load(entry, name)) {
    table->Add(kdx::UTableEntry{name, 0, {}});
    return;
  }
  entry.recordIndex = 0;
  table->Add(entry);
  if (!CompletesItsTextStyle(kind)) return;
  for (const auto& [namedKind, named] : kdx::NamedStyles(kind, entry)) CompleteStyle(job, library, namedKind, named);
}

}  // namespace

void KdrxDoc::SeedStyleDefaults() {
  kdx::UTextStyleLibDoc library;
  const std::u16string path = kdx::UTextStyleLibDoc::GetTextLibraryPath();
  if (!library.OpenDocument(path, 0) && !library.OpenTextStyleLibDoc(path, 1)) {
    TellUser(std::u16string(Xlate(u"Failed to open text style library!").View()));
    return;
  }
  for (StyleKind kind : kdx::kStyleKinds) {
    const kdx::UNamedTable* source = library.GetTable(kind);
    kdx::UTableEntry entry;
    if (!source || !source->Load(entry, kdx::kDefaultStyleName)) continue;
    if (kdx::UNamedTable* table = JobTable(*this, kdx::StyleTableName(kind))) table->Save(entry);
    for (const auto& [namedKind, named] : kdx::NamedStyles(kind, entry)) CompleteStyle(*this, library, namedKind, named);
  }
  library.CloseDocument();
}

void KdrxDoc::SeedSurveyLibraryDefaults() {
  const struct {
    int entry;
    const kdx::UNamedTable* (kdx::USurveyLibDoc::*table)() const;
  } kinds[] = {{22, &kdx::USurveyLibDoc::GetContourTable}, {23, &kdx::USurveyLibDoc::GetInstrumentTable}};
  for (const auto& kind : kinds) {
    JobTableDoc* target = GetEntry(kind.entry);
    if (!target) continue;
    kdx::USurveyLibDoc library;
    if (library.OpenSurveyLibDoc(kdx::USurveyLibDoc::GetSurveyLibraryPath(), 0)) {
      kdx::UTableEntry entry;
      const kdx::UNamedTable* source = (library.*kind.table)();
      if (source && source->Load(entry, kdx::kDefaultStyleName)) target->Table().Save(entry);
    }
    library.CloseDocument();
  }
}

void KdrxDoc::WriteLayerTransTable() {
  USurveyDataContainer* container = GetSurveyDataContainer();
  if (!GetSurveyDocument() || !container) return;
  container->SetLayerTransTable({{std::u16string(kDefaultEntryName), u"0"}, {kdx::ULayerTransEntry{}}});
}

}  // namespace office
