#include "job_host.h"

namespace office {
namespace {
JobHost* g_host = nullptr;
}
JobHost* GetJobHost() { return g_host; }
void SetJobHost(JobHost* host) { g_host = host; }
}  // namespace office
