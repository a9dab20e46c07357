// The engineering libraries' templates that the main window hands the jobs (drawing, preview,
// symbol, road, resurface, drainage, drainage surface, sewer, trench). The application fills the
// table once its templates are registered; a kind it registered nothing for answers null.
#pragma once

#include <array>
#include <cstddef>

#include "job_host.h"

namespace office {

class EngineeringTemplates {
 public:
  void Set(EngineeringTemplate kind, kdxutils::UDocTemplate* tmpl);
  kdxutils::UDocTemplate* Get(EngineeringTemplate kind) const;

 private:
  static constexpr std::size_t kKinds = static_cast<std::size_t>(EngineeringTemplate::kTrench) + 1;
  std::array<kdxutils::UDocTemplate*, kKinds> templates_{};
};

}  // namespace office
