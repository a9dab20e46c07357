// The job document's forwards to its sewer and trench containers, the renames of kerbs, drains,
// sewers and trenches, and the removal of a temporary kerb.
#include "job_containers.h"
#include "kdrx_doc.h"

namespace office {

namespace {
// Entry numbers follow the creation order of storage_names.h, which starts at 1: 54 is the last
// entry and would sit at index 53 of kJobStorageEntries.
constexpr int kSewerDataEntry = 53;
constexpr int kTrenchDataEntry = 54;
}  // namespace

// Null when the entry is absent and also when it holds another type, since dynamic_cast gives null
// in both cases. The sewer methods below therefore test the result before using it.
USewerDataContainer* KdrxDoc::GetSewerDataContainer() const {
  return dynamic_cast<USewerDataContainer*>(GetEntry(kSewerDataEntry));
}

UTrenchDataContainer* KdrxDoc::GetTrenchDataContainer() const {
  return dynamic_cast<UTrenchDataContainer*>(GetEntry(kTrenchDataEntry));
}

bool KdrxDoc::FindSewer(const std::u16string& name) const {
  USewerDataContainer* sewers = GetSewerDataContainer();
  return sewers && sewers->GetSewerDoc(name);
}

// Without a container the answer is true, the opposite of FindSewer's default: no sewer is there
// to object, and a DeleteSewer that follows does nothing.
bool KdrxDoc::CanDeleteSewer(const std::u16string& name) const {
  USewerDataContainer* sewers = GetSewerDataContainer();
  return !sewers || sewers->CanDeleteSewer(name);
}

void KdrxDoc::DeleteSewer(const std::u16string& name) {
  if (USewerDataContainer* sewers = GetSewerDataContainer()) sewers->DeleteSewer(name);
}

bool KdrxDoc::FindTrench(const std::u16string& name) const {
  UTrenchDataContainer* trenches = GetTrenchDataContainer();
  return trenches && trenches->GetDoc(name);
}

bool KdrxDoc::CanDeleteTrench(const std::u16string& name) const {
  UTrenchDataContainer* trenches = GetTrenchDataContainer();
  return !trenches || trenches->CanDeleteDocument(name);
}

// Does not ask CanDeleteTrench itself, so a caller that must respect that answer has to ask first.
void KdrxDoc::DeleteTrench(const std::u16string& name) {
  if (UTrenchDataContainer* trenches = GetTrenchDataContainer()) trenches->DeleteDocument(name);
}

bool KdrxDoc::RenameKerb(const std::u16string& from, const std::u16string& to) {
  UKerbDataContainer* kerbs = GetKerbDataContainer();
  // False covers two cases a caller cannot tell apart: no kerb container, or a container that
  // refused the rename.
  return kerbs && kerbs->RenameKerb(from, to);
}

bool KdrxDoc::RenameDrain(const std::u16string& from, const std::u16string& to) {
  UDrainDataContainer* drains = GetDrainDataContainer();
  return drains && drains->RenameDrain(from, to);
}

bool KdrxDoc::RenameSewer(const std::u16string& from, const std::u16string& to) {
  USewerDataContainer* sewers = GetSewerDataContainer();
  return sewers && sewers->RenameSewer(from, to);
}

bool KdrxDoc::RenameTrench(const std::u16string& from, const std::u16string& to) {
  UTrenchDataContainer* trenches = GetTrenchDataContainer();
  return trenches && trenches->RenameDocument(from, to);
}

void KdrxDoc::DeleteTempKerb(const std::u16string& name) {
  if (kdx::UTempKerbDataContainer* kerbs = GetTempKerbDataContainer()) kerbs->DeleteTempKerb(name);
}

}  // namespace office
