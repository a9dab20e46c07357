#include "job_host.h"

namespace office {
namespace {
JobHost* g_host = nullptr;
JobClosingListener& Listener() {
  static JobClosingListener listener;
  return listener;
}
}  // namespace
JobHost* GetJobHost() { return g_host; }
void SetJobHost(JobHost* host) { g_host = host; }
void SetJobClosingListener(JobClosingListener listener) { Listener() = std::move(listener); }
void NotifyJobClosing(KdrxDoc& job) {
  if (Listener()) Listener()(job);
}
}  // namespace office
