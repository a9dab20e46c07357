// A client of the automation server for the benchmarks: one automation object on the session
// bus, invoked by dispatch id, and the start of the test host that serves it.
#pragma once

#include <gio/gio.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "process.h"
#include "utf.h"

namespace automation_bench {

constexpr const char* kBus = "org.halcyra.kestrad.Application";
inline GVariant* Record(const std::vector<unsigned char>& bytes) {
  return g_variant_new("(b@ay)", TRUE, g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, bytes.data(), bytes.size(), 1));
}

class Client {
 public:
  explicit Client(GDBusConnection* connection) : connection_(connection) {
    GVariant* reply = g_dbus_connection_call_sync(connection_, kBus, "/org/halcyra/kestrad/Application",
                                                  "org.halcyra.kestrad.ClassFactory", "CreateInstance", nullptr,
                                                  G_VARIANT_TYPE("(o)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
    if (!reply) return;
    const gchar* path = nullptr;
    g_variant_get(reply, "(&o)", &path);
    path_ = path;
    g_variant_unref(reply);
  }
  bool ok() const { return !path_.empty(); }

  // Invoke by dispatch id; answers the 16-bit result and, when asked, the bytes of argument
  // `out_index` as they came back.
  // `timeout_ms` -1 is the bus's default (25 s), G_MAXINT none.
  int Invoke(int id, GVariant* args, std::vector<unsigned char>* out = nullptr, guint32 out_index = 0,
             int timeout_ms = -1) {
    GVariant* reply = g_dbus_connection_call_sync(connection_, kBus, path_.c_str(), "org.halcyra.kestrad.Dispatch",
                                                  "Invoke", g_variant_new("(i@av)", id, args), nullptr,
                                                  G_DBUS_CALL_FLAGS_NONE, timeout_ms, nullptr, nullptr);
    if (!reply) return -32768;
    GVariant* results = g_variant_get_child_value(reply, 0);
    int status = -32768;
    if (g_variant_n_children(results) == 1) {
      GVariant* boxed = g_variant_get_child_value(results, 0);
      GVariant* value = g_variant_get_variant(boxed);
      status = g_variant_get_int16(value);
      g_variant_unref(value);
      g_variant_unref(boxed);
    }
    if (out) {
      GVariant* outs = g_variant_get_child_value(reply, 1);
      GVariantIter it;
      g_variant_iter_init(&it, outs);
      guint32 key = 0;
      GVariant* v = nullptr;
      while (g_variant_iter_next(&it, "{uv}", &key, &v)) {
        if (key == out_index) {
          GVariant* bytes = g_variant_get_child_value(v, 1);
          gsize n = 0;
          const auto* data = static_cast<const unsigned char*>(g_variant_get_fixed_array(bytes, &n, 1));
          out->assign(data, data + n);
          g_variant_unref(bytes);
        }
        g_variant_unref(v);
      }
      g_variant_unref(outs);
    }
    g_variant_unref(results);
    g_variant_unref(reply);
    return status;
  }

 private:
  GDBusConnection* connection_;
  std::string path_;
};

// Dispatch ids of the bulk point list.
inline constexpr int kStartPointList = 80;
inline constexpr int kAddToPointList = 81;
inline constexpr int kEndPointList = 82;

// Point-list entries (AddToPointList) for the points `prefix`+first to `prefix`+(first+count-1),
// back to back.
inline constexpr std::size_t kPointListEntry = 672;
inline std::vector<unsigned char> PointListEntries(const std::string& prefix, int first, int count) {
  std::vector<unsigned char> list(static_cast<std::size_t>(count) * kPointListEntry, 0);
  for (int k = 0; k < count; ++k) {
    const std::size_t at = static_cast<std::size_t>(k) * kPointListEntry;
    const std::string name = prefix + std::to_string(first + k);
    for (std::size_t c = 0; c < name.size() && c < 63; ++c) list[at + 4 + 2 * c] = static_cast<unsigned char>(name[c]);
    const double x = first + k, y = (first + k) * 0.5;
    std::memcpy(&list[at + 648], &x, 8);
    std::memcpy(&list[at + 656], &y, 8);
  }
  return list;
}

inline GVariant* Args(std::initializer_list<GVariant*> values) {
  GVariantBuilder b;
  g_variant_builder_init(&b, G_VARIANT_TYPE("av"));
  for (GVariant* v : values) g_variant_builder_add(&b, "v", v);
  return g_variant_builder_end(&b);
}

inline bool NameOwned(GDBusConnection* c) {
  GVariant* reply = g_dbus_connection_call_sync(c, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                "org.freedesktop.DBus", "NameHasOwner", g_variant_new("(s)", kBus),
                                                G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
  gboolean owned = FALSE;
  if (reply) {
    g_variant_get(reply, "(b)", &owned);
    g_variant_unref(reply);
  }
  return owned;
}

inline double Seconds(std::chrono::steady_clock::duration d) { return std::chrono::duration<double>(d).count(); }

// The test host serving the session bus, with a temporary folder of its own.
class TestHostRun {
 public:
  // Makes the temporary folder "<temp>/<prefix><pid>", connects to the session bus and starts the
  // host; false (with a message on stderr) when any of that failed.
  bool Start(const std::string& prefix) {
    tmp_ = std::filesystem::temp_directory_path() / (prefix + std::to_string(::getpid()));
    std::filesystem::create_directories(tmp_);
    connection_ = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    if (!connection_) {
      std::fprintf(stderr, "no session bus: run under dbus-run-session\n");
      return false;
    }
    platform::process::StartOptions options;
    options.environment.push_back({u"TMPDIR", platform::text::U16(tmp_.string())});
    if (platform::process::StartProcess({platform::text::U16(AUTOMATION_TEST_HOST)}, options, &host_) == 0) {
      for (int k = 0; k < 3000 && !NameOwned(connection_); ++k)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      if (NameOwned(connection_)) return true;
    }
    std::fprintf(stderr, "the test host did not start\n");
    return false;
  }
  // Ends the host and removes the temporary folder.
  void Stop() {
    if (host_.valid()) {
      host_.Kill(5000);
      host_.Wait(60000);
    }
    std::error_code ignored;
    std::filesystem::remove_all(tmp_, ignored);
  }
  GDBusConnection* connection() const { return connection_; }

 private:
  std::filesystem::path tmp_;
  GDBusConnection* connection_ = nullptr;
  platform::process::Process host_;
};

}  // namespace automation_bench
