// The job document's forwards to its attribute database, and the ePlan menu lists that opening
// merges into the job's attributes.
#include "attributes.h"
#include "kdrx_doc.h"

namespace office {

namespace {
// Attribute types the ePlan menu lists cover: 1, 2 and 4.
constexpr std::uint32_t kEPlanAttributeTypes = 7;
}  // namespace

// Each of these forwards does nothing when the job has no attribute database, so callers need no
// test of their own. They also get no sign that nothing was stored or loaded.
void KdrxDoc::StartTransactionAttributesDatabase() {
  if (m_pAttributeDatabase) m_pAttributeDatabase->startTransaction();
}

void KdrxDoc::EndTransactionAttributesDatabase() {
  if (m_pAttributeDatabase) m_pAttributeDatabase->endTransaction();
}

void KdrxDoc::SaveAttributesToDatabase(std::uint32_t objectId, const kdx::UAttributeArray& attributes, bool replace) {
  if (m_pAttributeDatabase) m_pAttributeDatabase->SaveAttributesToDatabase(objectId, attributes, replace);
}

void KdrxDoc::LoadAttributesFromDatabase(std::uint32_t objectId, kdx::UAttributeArray& attributes) {
  if (m_pAttributeDatabase) m_pAttributeDatabase->LoadAttributesFromDatabase(objectId, attributes);
}

void KdrxDoc::LoadAttributeObjectsMenuList(const kdx::UAttributeTable& table, kdx::UAttributeArray& attributes) {
  if (m_pAttributeDatabase) m_pAttributeDatabase->LoadAttributeObjectsMenuList(table, attributes);
}

void KdrxDoc::SaveAttributeTableToDatabase(const kdx::UAttributeTable& table, bool replace) {
  // The last argument is fixed to true here, so callers choose only whether to replace.
  if (m_pAttributeDatabase) m_pAttributeDatabase->SaveAttributeTableToDatabase(table, replace, true);
}

void KdrxDoc::LoadAttributeTableFromDatabase(kdx::UAttributeTable& table) {
  if (m_pAttributeDatabase) m_pAttributeDatabase->LoadAttributeTableFromDatabase(table, true, 0);
}

// The jurisdiction stored in the job details is turned into an index, and the index into the state
// id the ePlan library is asked for. The job details must therefore be loaded before this gives a
// meaningful answer.
int KdrxDoc::ePlanAttributesStateId() const {
  const int index = kdx::get_eplan_jurisdiction_enum(m_JobDetails.Get(kdx::UJobDetailsData::kJurisdiction));
  return kdx::ePlanAttributesStateIdByStateIndex(index);
}

// Returns 1 only when the merge reports a change, which LoadJobModel passes on to its caller. With
// the ePlan options off or no database it returns 0 before touching anything.
int KdrxDoc::UpdateEPlanAttributeMenuList() {
  if (!kdx::ePlanOptionsActive() || !m_pAttributeDatabase) return 0;
  kdx::UAttributeTable job(kEPlanAttributeTypes);
  m_pAttributeDatabase->LoadAttributeTableFromDatabase(job, true, 0);
  kdx::UAttributeTable library(kEPlanAttributeTypes);
  kdx::LoadAttributeTableFromEPlanLibrary(library, ePlanAttributesStateId(), kEPlanAttributeTypes);
  kdx::UAttributeTable merged(0);
  // The job's table comes first and the library's second; both are only read into locals, so an
  // unchanged merge leaves the database as it was.
  const bool changed = merged.BuildEntryWithMenuListFrom(job, library);
  if (changed) {
    m_pAttributeDatabase->SaveAttributeMenuList(merged);
    // The lists went straight to the database, past the document, so the document has to be marked
    // modified by hand.
    SetModified(1);
  }
  return changed ? 1 : 0;
}

}  // namespace office
