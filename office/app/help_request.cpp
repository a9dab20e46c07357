#include "help_request.h"

namespace office {

HelpRequest MapHelpRequest(std::uintptr_t data, unsigned command, int helpCommandId) {
  HelpRequest request{data, command};
  switch (command) {
    case 1: request.command = 15; break;
    case 3: request.command = 1; break;
    case 11: request.command = 0; break;
    default: break;
  }
  if (data == kGenericHelpData && helpCommandId != 0)
    request.data = static_cast<std::uintptr_t>(static_cast<unsigned>(helpCommandId)) + kCommandHelpBase;
  return request;
}

}  // namespace office
