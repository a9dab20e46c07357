/*
 * Keeps one template pointer for each kind in a fixed array indexed by the enum value, and lets
 * the main window look them up. The templates are not owned here.
 */
#include "frame_templates.h"

#include "main_frame.h"

namespace office {

void EngineeringTemplates::Set(EngineeringTemplate kind, kdxutils::UDocTemplate* tmpl) {
  const auto index = static_cast<std::size_t>(kind);
  // A kind beyond the array is ignored.
  if (index < templates_.size()) templates_[index] = tmpl;
}

kdxutils::UDocTemplate* EngineeringTemplates::Get(EngineeringTemplate kind) const {
  const auto index = static_cast<std::size_t>(kind);
  return index < templates_.size() ? templates_[index] : nullptr;
}

kdxutils::UDocTemplate* CMainFrame::GetEngineeringTemplate(EngineeringTemplate kind) const {
  return m_engineeringTemplates.Get(kind);
}

}  // namespace office
