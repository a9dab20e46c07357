/*
 * Holds the one installed host and the one closing listener for the whole program, and routes the
 * job files' two-button questions to the host.
 */
#include "job_host.h"

#include <utility>

#include "job_doc_util.h"
#include "job_files.h"
#include "message_types.h"

namespace office {
namespace {
JobHost* g_host = nullptr;
// A function-local static is built on first use, so it is ready even for callers that run during
// static initialisation.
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
void SetJobHost(JobHost* host) {
  g_host = host;
  // The job files ask their two-button questions (a full temporary disk) through the host.
  jobfile::TwoButtonQuestion question;
  if (host)
    question = [host](const std::u16string& message, const std::u16string& caption, const std::u16string& first,
                      const std::u16string& second) {
      // The question keeps the bare host pointer, so a host must be uninstalled with
      // SetJobHost(nullptr), which installs an empty question, before it is destroyed.
      return host->CustomisedMessage(message, caption, first, second);
    };
  jobfile::SetTwoButtonQuestion(std::move(question));
}
void SetJobClosingListener(JobClosingListener listener) { Listener() = std::move(listener); }
void NotifyJobClosing(KdrxDoc& job) {
  if (Listener()) Listener()(job);
}
}  // namespace office
