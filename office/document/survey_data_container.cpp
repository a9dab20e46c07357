/*
 * Keeps an optional layer translation table in memory in step with its copy in the container's
 * storage. Once the class is registered, the base document can create it; LoadData then fills the
 * table, SetLayerTransTable replaces it in both places, and SaveData writes the held table again.
 * These three fail when there is no storage.
 */
#include "survey_data_container.h"

#include "storage_names.h"

namespace office {

using kdxutils::UDocument;
IMPLEMENT_DYNCREATE(USurveyDataContainer, UDocument)

namespace stg = platform::storage;

void USurveyDataContainer::Register() {
  static const bool registered =
      (UDocument::RegisterBaseDocument(kSurveyDataStorage, RUNTIME_CLASS(USurveyDataContainer)), true);
  (void)registered;
}

bool USurveyDataContainer::SetLayerTransTable(const LayerTransTable& table) {
  stg::Storage* storage = GetStorage();
  if (!storage || !kdx::WriteLayerTransTable(*storage, std::u16string(kLayerTransTable), table.header, table.entries))
    return false;
  // Kept only after the write succeeded, so a failed write leaves the table in memory as it was.
  layerTrans_ = table;
  return true;
}

bool USurveyDataContainer::LoadData() {
  stg::Storage* storage = GetStorage();
  if (!storage) return false;
  layerTrans_.reset();
  stg::StreamPtr stream;
  if (storage->OpenStream(kLayerTransTable, stg::STGM_READ | stg::STGM_SHARE_EXCLUSIVE, &stream) != stg::S_OK)
    return true;
  // The stream was opened just to see whether a table exists. It is released before the read
  // because its exclusive sharing would block a second open.
  stream.reset();
  LayerTransTable table;
  if (!kdx::ReadLayerTransTable(*storage, std::u16string(kLayerTransTable), table.header, table.entries)) return false;
  layerTrans_ = std::move(table);
  return true;
}

bool USurveyDataContainer::SaveData() {
  stg::Storage* storage = GetStorage();
  if (!storage) return false;
  return !layerTrans_ || kdx::WriteLayerTransTable(*storage, std::u16string(kLayerTransTable), layerTrans_->header,
                                                   layerTrans_->entries);
}

}  // namespace office
