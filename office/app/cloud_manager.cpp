#include "cloud_manager.h"

#include "cmd_target.h"

namespace office {

void CloudApplicationManager::UpdateCommand(platform::framework::CCmdUI* ui) {
  if (ui) ui->Enable(true);
}

}  // namespace office
