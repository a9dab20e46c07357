#include "job_host.h"

#include "job_doc_util.h"
#include "message_types.h"

namespace office {
namespace {
JobHost* g_host = nullptr;
JobClosingListener& Listener() {
  static JobClosingListener listener;
  return listener;
}
}  // namespace
int JobHost::CustomisedMessage(const std::u16string& message, const std::u16string&, const std::u16string&,
                               const std::u16string&) {
  TellUser(message);
  return platform::ui::kIdCancel;
}

JobHost* GetJobHost() { return g_host; }
void SetJobHost(JobHost* host) { g_host = host; }
void SetJobClosingListener(JobClosingListener listener) { Listener() = std::move(listener); }
void NotifyJobClosing(KdrxDoc& job) {
  if (Listener()) Listener()(job);
}
}  // namespace office
