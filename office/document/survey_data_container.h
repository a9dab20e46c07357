// The survey data's container in the job storage ("SurveyData", made and opened by the base
// document with its other sub-documents): it keeps what belongs to the survey data apart from
// the job database, today the layer translation table "LayerTransLookUpTable" (layer_trans.h).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "layer_trans.h"
#include "udocument.h"

namespace office {

inline constexpr char16_t kSurveyDataStorage[] = u"SurveyData";

class USurveyDataContainer : public kdxutils::UDocument {
  DECLARE_DYNCREATE(USurveyDataContainer)

 public:
  struct LayerTransTable {
    std::vector<std::u16string> header;
    std::vector<kdx::ULayerTransEntry> entries;
  };

  // Registers the container with the base document, so that every job makes or opens it.
  static void Register();

  // Writes the layer translation table into the container's storage and keeps it; false when
  // it could not be written.
  bool SetLayerTransTable(const LayerTransTable& table);
  const std::optional<LayerTransTable>& GetLayerTransTable() const { return layerTrans_; }

  // A stored table that cannot be read fails the load; a container without one loads empty.
  bool LoadData() override;
  bool SaveData() override;

 private:
  std::optional<LayerTransTable> layerTrans_;
};

}  // namespace office
