/*
 * Loads and saves one table through the document's own storage; both calls fail when the document
 * has no storage.
 */
#include "job_table_doc.h"

namespace office {

using kdxutils::UDocument;
IMPLEMENT_DYNCREATE(JobTableDoc, UDocument)

namespace {
constexpr char16_t kContents[] = u"Contents";
}

bool JobTableDoc::LoadData() {
  platform::storage::Storage* storage = GetStorage();
  return storage && table_.Load(kContents, *storage);
}

bool JobTableDoc::SaveData() {
  platform::storage::Storage* storage = GetStorage();
  return storage && table_.Save(kContents, *storage);
}

}  // namespace office
