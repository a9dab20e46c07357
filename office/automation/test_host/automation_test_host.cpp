// A small program that serves one job on the session bus without windows, for the bus tests and
// the benchmark: it opens the job named on its command line (a new job when none is named),
// starts the automation server and runs until SIGTERM or SIGINT.
//
//   automation_test_host [--bus-name NAME] [--no-job] [JOB]
//
// It also serves a control interface, org.halcyra.kestrad.TestHost on /org/halcyra/kestrad/TestHost,
// through which tests play the user: run an interactive command, show a view, close and open jobs.
#include <gio/gio.h>
#include <glib-unix.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "automation_server.h"
#include "db_sqlite.h"
#include "kdrx_doc.h"
#include "message_box.h"
#include "qvs_fs_path.h"
#include "survey_doc.h"
#include "utf.h"

namespace {

using office::KdrxDoc;
using office::automation::AutomationHost;

class TestHost final : public AutomationHost {
 public:
  KdrxDoc* ActiveJob() override {
    last_call_depth_ = g_main_depth();
    return job_;
  }
  bool IsViewIdle() override { return job_ && !command_running_; }
  bool ZoomAll(KdrxDoc&) override { return CountZoom(); }
  bool ZoomWindow(KdrxDoc&, const kdx::UWRect&) override { return CountZoom(); }
  // The host shows one job: opening or making one replaces it.
  bool OpenJobFile(const std::u16string& path) override { return OpenJob(platform::text::U8(path)); }
  bool NewJob() override { return OpenJob(""); }

  bool OpenJob(const std::string& path) {
    auto job = std::make_unique<KdrxDoc>();
    const bool ok = path.empty() ? job->OnNewDocument() : job->OnOpenDocument(platform::text::U16(path));
    if (!ok) return false;
    CloseJob();
    job_ = job.release();
    return true;
  }
  void CloseJob() {
    if (!job_) return;
    if (server_) server_->JobClosing(*job_);
    KdrxDoc* job = job_;
    job_ = nullptr;
    job->OnCloseDocument();  // deletes the job
  }

  office::automation::AutomationServer* server_ = nullptr;
  KdrxDoc* job_ = nullptr;
  bool command_running_ = false;
  bool shows_view_ = false;
  int zooms_ = 0;
  int last_call_depth_ = 0;
  GMainLoop* nested_ = nullptr;  // a loop of its own, as a modal dialog runs one

 private:
  bool CountZoom() {
    if (!shows_view_) return false;
    ++zooms_;
    return true;
  }
};

constexpr const char* kControlXml =
    "<node><interface name='org.halcyra.kestrad.TestHost'>"
    "<method name='SetCommandRunning'><arg type='b' direction='in'/></method>"
    "<method name='SetShowsView'><arg type='b' direction='in'/></method>"
    "<method name='CloseJob'/>"
    "<method name='NewJob'><arg type='b' direction='out'/></method>"
    "<method name='IsModified'><arg type='b' direction='out'/></method>"
    "<method name='ZoomCount'><arg type='i' direction='out'/></method>"
    "<method name='ObjectCount'><arg type='i' direction='out'/></method>"
    "<method name='DatabasePath'><arg type='s' direction='out'/></method>"
    "<method name='RunNestedLoop'/><method name='EndNestedLoop'/>"
    "<method name='NestedLoopRuns'><arg type='b' direction='out'/></method>"
    "<method name='LastCallDepth'><arg type='i' direction='out'/></method>"
    "</interface></node>";

// Runs a nested main loop until EndNestedLoop, from an idle callback: what a modal dialog does.
gboolean RunNested(gpointer data) {
  auto* host = static_cast<TestHost*>(data);
  host->nested_ = g_main_loop_new(nullptr, FALSE);
  g_main_loop_run(host->nested_);
  g_main_loop_unref(host->nested_);
  host->nested_ = nullptr;
  return G_SOURCE_REMOVE;
}

void OnControlCall(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method,
                   GVariant* parameters, GDBusMethodInvocation* invocation, gpointer data) {
  auto* host = static_cast<TestHost*>(data);
  GVariant* reply = nullptr;
  if (std::strcmp(method, "SetCommandRunning") == 0) {
    gboolean on = FALSE;
    g_variant_get(parameters, "(b)", &on);
    host->command_running_ = on;
  } else if (std::strcmp(method, "SetShowsView") == 0) {
    gboolean on = FALSE;
    g_variant_get(parameters, "(b)", &on);
    host->shows_view_ = on;
  } else if (std::strcmp(method, "CloseJob") == 0) {
    host->CloseJob();
  } else if (std::strcmp(method, "NewJob") == 0) {
    reply = g_variant_new("(b)", host->OpenJob(""));
  } else if (std::strcmp(method, "IsModified") == 0) {
    reply = g_variant_new("(b)", host->job_ && host->job_->IsModified());
  } else if (std::strcmp(method, "ZoomCount") == 0) {
    reply = g_variant_new("(i)", host->zooms_);
  } else if (std::strcmp(method, "ObjectCount") == 0) {
    reply = g_variant_new("(i)", host->server_ ? host->server_->ObjectCount() : 0);
  } else if (std::strcmp(method, "RunNestedLoop") == 0) {
    g_idle_add(&RunNested, host);
  } else if (std::strcmp(method, "EndNestedLoop") == 0) {
    if (host->nested_) g_main_loop_quit(host->nested_);
  } else if (std::strcmp(method, "NestedLoopRuns") == 0) {
    reply = g_variant_new("(b)", host->nested_ != nullptr);
  } else if (std::strcmp(method, "LastCallDepth") == 0) {
    reply = g_variant_new("(i)", host->last_call_depth_);
  } else if (std::strcmp(method, "DatabasePath") == 0) {
    // The file is settled first, as before every copy of it, so that a reader of the file alone
    // finds every commit.
    std::string path;
    if (host->job_) path = platform::text::U8(qvs_fs::FolderOf(host->job_->GetTempFileNameW())) + "/HXO.db";
    kdx::USurveyDoc* survey = host->job_ ? host->job_->GetSurveyDocument() : nullptr;
    if (survey && survey->GetDatabase()) survey->GetDatabase()->SettleFile();
    reply = g_variant_new("(s)", path.c_str());
  }
  g_dbus_method_invocation_return_value(invocation, reply);
}

gboolean OnSignal(gpointer loop) {
  g_main_loop_quit(static_cast<GMainLoop*>(loop));
  return G_SOURCE_REMOVE;
}

}  // namespace

int main(int argc, char** argv) {
  std::string bus_name = office::automation::kBusName;
  std::string job_path;
  bool with_job = true;
  for (int k = 1; k < argc; ++k) {
    const std::string arg = argv[k];
    if (arg == "--bus-name" && k + 1 < argc) bus_name = argv[++k];
    else if (arg == "--no-job") with_job = false;
    else job_path = arg;
  }
  // No user sits at this program: every message box takes its default answer.
  platform::ui::SetMessageBoxService(std::make_shared<platform::ui::ScriptedMessageBoxService>());

  TestHost host;
  if (with_job && !host.OpenJob(job_path)) {
    std::fprintf(stderr, "automation_test_host: the job could not be opened\n");
    return 2;
  }
  std::string error;
  auto server = office::automation::StartAutomationServer(host, &error, bus_name);
  if (!server) {
    std::fprintf(stderr, "automation_test_host: %s\n", error.c_str());
    return 3;
  }
  host.server_ = server.get();

  GDBusConnection* connection = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  GDBusNodeInfo* info = g_dbus_node_info_new_for_xml(kControlXml, nullptr);
  static const GDBusInterfaceVTable vtable = {&OnControlCall, nullptr, nullptr, {}};
  const guint control = g_dbus_connection_register_object(connection, "/org/halcyra/kestrad/TestHost",
                                                          info->interfaces[0], &vtable, &host, nullptr, nullptr);

  GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
  g_unix_signal_add(SIGTERM, &OnSignal, loop);
  g_unix_signal_add(SIGINT, &OnSignal, loop);
  g_main_loop_run(loop);

  g_dbus_connection_unregister_object(connection, control);
  g_dbus_node_info_unref(info);
  host.server_ = nullptr;
  server.reset();
  host.CloseJob();
  g_main_loop_unref(loop);
  g_object_unref(connection);
  return 0;
}
