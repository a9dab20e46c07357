// The elevated helper ("admin_stub_mode"): it runs nothing but the "setup.lua" of the folders the
// installer that started it names, and only a script whose SHA-1 is the one the request gives
// (read once, without following a link, and run from that copy in memory).
#pragma once

#include <atomic>

#include "InstallerController.h"
#include "RunAsChannel.h"

namespace instlogic {

// Results of a run request beside the script's own (0 or more).
enum AdminStubResult : int {
  kStubOutOfMemory = 200,
  kStubScriptMissing = 201,
  kStubScriptError = 202,
  kStubEntryMissing = 203,
  kStubFailed = 204,
  kStubNoFolder = 300,
  kStubBusy = 400,
  kStubUnknownRequest = -27,
};

class AdminStub {
 public:
  // Takes the connected socket.
  AdminStub(InstallerController& controller, int socket);
  // Serves requests until a stop request or the end of the channel; false when the channel
  // failed or was never there.
  bool Run();
  void OnRequest(const RunAsMessage& message);
  // The request text is "<SHA-1 hex>;<folder>" (the folder may hold semicolons); a text without
  // a digest part is a folder whose script cannot be checked, and is refused.
  int RunSetup(const CQvsStringW& request, uint32_t* value);

 private:
  InstallerController& m_controller;
  RunAsChannel m_channel;
  std::atomic<bool> m_busy{false};
};

}  // namespace instlogic
