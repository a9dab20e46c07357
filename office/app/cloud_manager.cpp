#include "cloud_manager.h"

#include "cmd_target.h"

namespace office {

void CloudApplicationManager::UpdateCommand(platform::framework::CCmdUI* ui) {
  // Only the redline settings act (the program's own dialog); the cloud library's commands are
  // not part of this build and stay disabled rather than look live.
  if (ui) ui->Enable(ui->m_nID == kRedlineSettingsCommand);
}

}  // namespace office
