// The site-link client against a stand-in service on a private session bus: the service runs on
// a thread of its own with its own connection, as the separate program would, and records what
// arrives.
#include <gio/gio.h>
#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "site_link_driver.h"
#include "private_session_bus.h"

namespace office::automation {
namespace {

constexpr const char* kServiceXml =
    "<node><interface name='org.halcyra.kestrad.ClassFactory'>"
    "<method name='CreateInstance'><arg type='o' direction='out'/></method>"
    "<method name='ReleaseInstance'><arg type='o' direction='in'/></method></interface>"
    "<interface name='org.halcyra.kestrad.Dispatch'>"
    "<method name='Invoke'><arg type='i' direction='in'/><arg type='av' direction='in'/>"
    "<arg type='av' direction='out'/><arg type='a{uv}' direction='out'/></method></interface></node>";

// The service: one object per CreateInstance; method k answers 10 × k; arguments are recorded.
class FakeSiteLink {
 public:
  explicit FakeSiteLink(const std::string& address) {
    context_ = g_main_context_new();
    g_main_context_push_thread_default(context_);
    connection_ = g_dbus_connection_new_for_address_sync(
        address.c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, nullptr);
    info_ = g_dbus_node_info_new_for_xml(kServiceXml, nullptr);
    static const GDBusInterfaceVTable vtable = {&FakeSiteLink::OnCall, nullptr, nullptr, {}};
    factory_ = g_dbus_connection_register_object(connection_, "/KDRXYardcast/Application", info_->interfaces[0],
                                                 &vtable, this, nullptr, nullptr);
    object_ = g_dbus_connection_register_object(connection_, "/KDRXYardcast/Application/Object1",
                                                info_->interfaces[1], &vtable, this, nullptr, nullptr);
    GVariant* reply = g_dbus_connection_call_sync(connection_, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                  "org.freedesktop.DBus", "RequestName",
                                                  g_variant_new("(su)", kSiteLinkBusName, 4u), nullptr,
                                                  G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
    if (reply) g_variant_unref(reply);
    g_main_context_pop_thread_default(context_);
    loop_ = g_main_loop_new(context_, FALSE);
    thread_ = std::thread([this] {
      g_main_context_push_thread_default(context_);
      g_main_loop_run(loop_);
      g_main_context_pop_thread_default(context_);
    });
  }
  ~FakeSiteLink() {
    g_main_loop_quit(loop_);
    thread_.join();
    g_dbus_connection_unregister_object(connection_, factory_);
    g_dbus_connection_unregister_object(connection_, object_);
    g_dbus_connection_close_sync(connection_, nullptr, nullptr);
    g_object_unref(connection_);
    g_dbus_node_info_unref(info_);
    g_main_loop_unref(loop_);
    g_main_context_unref(context_);
  }

  std::vector<std::string> Log() {
    std::lock_guard<std::mutex> lock(mutex_);
    return log_;
  }

 private:
  static void OnCall(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method,
                     GVariant* parameters, GDBusMethodInvocation* invocation, gpointer self) {
    auto* me = static_cast<FakeSiteLink*>(self);
    gchar* args = g_variant_print(parameters, TRUE);
    {
      std::lock_guard<std::mutex> lock(me->mutex_);
      me->log_.push_back(std::string(method) + " " + args);
    }
    g_free(args);
    if (g_strcmp0(method, "CreateInstance") == 0) {
      g_dbus_method_invocation_return_value(invocation, g_variant_new("(o)", "/KDRXYardcast/Application/Object1"));
    } else if (g_strcmp0(method, "ReleaseInstance") == 0) {
      g_dbus_method_invocation_return_value(invocation, nullptr);
    } else {
      gint32 id = 0;
      g_variant_get_child(parameters, 0, "i", &id);
      GVariant* result = g_variant_new_variant(g_variant_new_int16(static_cast<gint16>(10 * id)));
      g_dbus_method_invocation_return_value(
          invocation, g_variant_new("(@av@a{uv})", g_variant_new_array(G_VARIANT_TYPE_VARIANT, &result, 1),
                                    g_variant_new_array(G_VARIANT_TYPE("{uv}"), nullptr, 0)));
    }
  }

  GMainContext* context_ = nullptr;
  GMainLoop* loop_ = nullptr;
  GDBusConnection* connection_ = nullptr;
  GDBusNodeInfo* info_ = nullptr;
  guint factory_ = 0;
  guint object_ = 0;
  std::thread thread_;
  std::mutex mutex_;
  std::vector<std::string> log_;
};

TEST(SiteLinkDriver, AnswersZeroUntilAttachedAndReleasesWhatItHolds) {
  testsupport::PrivateSessionBus bus;
  ASSERT_TRUE(bus.Running()) << bus.Error();
  {
    // The service does not run: nothing attaches, every call answers 0.
    CYardcastDriver idle;
    EXPECT_FALSE(idle.Connect());
    EXPECT_FALSE(idle.IsAttached());
    EXPECT_EQ(idle.InvokeMethod1(5), 0);
    EXPECT_EQ(idle.InvokeMethod2(u"x"), 0);
    EXPECT_EQ(idle.InvokeMethod3(), 0);
    EXPECT_EQ(idle.Disconnect(), "");
  }

  FakeSiteLink service(bus.Address());
  {
    CYardcastDriver link;
    ASSERT_TRUE(link.Connect()) << link.LastError();
    EXPECT_EQ(link.InvokeMethod1(-7), 10);
    EXPECT_EQ(link.InvokeMethod2(u"Gr\u00fc\u00dfe \u6e2c"), 20);
    EXPECT_EQ(link.InvokeMethod3(), 30);
  }
  const std::vector<std::string> log = service.Log();
  ASSERT_EQ(log.size(), 5u);
  EXPECT_EQ(log[0], "CreateInstance ()");
  EXPECT_EQ(log[1], "Invoke (1, [<-7>])");
  // The text arrives as UTF-16LE, every character whole.
  EXPECT_EQ(log[2], "Invoke (2, [<(true, [byte 0x47, 0x00, 0x72, 0x00, 0xfc, 0x00, 0xdf, 0x00, 0x65, 0x00, 0x20, 0x00, "
                    "0x2c, 0x6e])>])");
  EXPECT_EQ(log[3], "Invoke (3, [<0>])");
  EXPECT_EQ(log[4], "ReleaseInstance (objectpath '/KDRXYardcast/Application/Object1',)");

  // A detached object is the caller's: the driver no longer calls it nor releases it.
  CYardcastDriver link;
  ASSERT_TRUE(link.Connect());
  EXPECT_EQ(link.Disconnect(), "/KDRXYardcast/Application/Object1");
  EXPECT_EQ(link.InvokeMethod1(1), 0);
  EXPECT_EQ(service.Log().size(), 6u);
}

}  // namespace
}  // namespace office::automation
