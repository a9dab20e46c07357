/*
 * Calls the methods of another program's running object over D-Bus and reads a 16-bit result from
 * the reply. Connect opens a private session bus connection once and asks the class factory for an
 * object, whose path is kept; a non-empty path is what counts as attached. The public methods pack
 * their argument and share Invoke, which sends nothing without that path. Release hands the object
 * back and has to run while the connection is still open.
 */
#include "site_link_driver.h"

#include <gio/gio.h>

#include <algorithm>
#include <utility>

namespace office::automation {

namespace {

constexpr const char* kFactoryInterface = "org.halcyra.kestrad.ClassFactory";
constexpr const char* kDispatchInterface = "org.halcyra.kestrad.Dispatch";

// Takes over the error: it is freed here, so the message is copied out first and the caller must
// not touch the pointer again. The fallback serves when no error was set.
std::string TakeError(GError* e, const char* fallback) {
  std::string message = e ? e->message : fallback;
  if (e) g_error_free(e);
  return message;
}

}  // namespace

CYardcastDriver::CYardcastDriver(std::string busName) : busName_(std::move(busName)) {}

CYardcastDriver::~CYardcastDriver() {
  Release();
  if (connection_) {
    g_dbus_connection_close_sync(connection_, nullptr, nullptr);
    g_object_unref(connection_);
  }
}

std::string CYardcastDriver::FactoryPath() const {
  std::string path = "/" + busName_;
  std::replace(path.begin(), path.end(), '.', '/');
  return path;
}

bool CYardcastDriver::Connect() {
  if (IsAttached()) return true;
  GError* e = nullptr;
  // The connection outlives Disconnect and a refused CreateInstance, so a later Connect goes
  // straight to the factory call.
  if (!connection_) {
    // A connection of its own, closed with the driver.
    gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, &e);
    if (address) {
      connection_ = g_dbus_connection_new_for_address_sync(
          address,
          static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                            G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
          nullptr, nullptr, &e);
      g_free(address);
    }
  }
  if (!connection_) {
    error_ = TakeError(e, "the session bus cannot be reached");
    return false;
  }
  // The running object is wanted: a service that does not run is not started for us.
  GVariant* reply = g_dbus_connection_call_sync(connection_, busName_.c_str(), FactoryPath().c_str(), kFactoryInterface,
                                                "CreateInstance", nullptr, G_VARIANT_TYPE("(o)"),
                                                G_DBUS_CALL_FLAGS_NO_AUTO_START, -1, nullptr, &e);
  if (!reply) {
    error_ = TakeError(e, "the site link service gave no object");
    return false;
  }
  const gchar* path = nullptr;
  // With "&o" the path points into the reply, so it is copied into path_ before the reply is
  // dropped.
  g_variant_get(reply, "(&o)", &path);
  path_ = path;
  g_variant_unref(reply);
  return IsAttached();
}

// Emptying path_ is what keeps the destructor's Release from handing back an object the caller now
// holds.
std::string CYardcastDriver::Disconnect() { return std::exchange(path_, std::string()); }

void CYardcastDriver::Release() {
  if (!IsAttached() || !connection_) return;
  GVariant* reply = g_dbus_connection_call_sync(connection_, busName_.c_str(), FactoryPath().c_str(), kFactoryInterface,
                                                "ReleaseInstance", g_variant_new("(o)", path_.c_str()), nullptr,
                                                G_DBUS_CALL_FLAGS_NO_AUTO_START, -1, nullptr, nullptr);
  if (reply) g_variant_unref(reply);
  // The path is dropped even if the call failed, so a release is tried once per attachment.
  path_.clear();
}

std::int16_t CYardcastDriver::Invoke(int id, GVariant* argument) {
  // The argument may arrive floating. Owning it here lets the unref at the end free it on both
  // paths: unattached, where nothing consumes it, and attached, where the boxed variant holds a
  // reference of its own.
  g_variant_ref_sink(argument);
  std::int16_t result = 0;
  if (IsAttached()) {
    GVariant* boxed = g_variant_new_variant(argument);
    GError* e = nullptr;
    GVariant* reply = g_dbus_connection_call_sync(connection_, busName_.c_str(), path_.c_str(), kDispatchInterface,
                                                  "Invoke", g_variant_new("(i@av)", id, g_variant_new_array(G_VARIANT_TYPE_VARIANT, &boxed, 1)),
                                                  G_VARIANT_TYPE("(ava{uv})"), G_DBUS_CALL_FLAGS_NO_AUTO_START, -1,
                                                  nullptr, &e);
    if (!reply) {
      error_ = TakeError(e, "the call failed");
    } else {
      GVariant* results = g_variant_get_child_value(reply, 0);
      if (g_variant_n_children(results) > 0) {
        GVariant* first = g_variant_get_child_value(results, 0);
        GVariant* value = g_variant_get_variant(first);
        if (g_variant_is_of_type(value, G_VARIANT_TYPE_INT16))
          result = g_variant_get_int16(value);
        else
          error_ = "the method answered no 16-bit integer";
        g_variant_unref(value);
        g_variant_unref(first);
      }
      g_variant_unref(results);
      g_variant_unref(reply);
    }
  }
  g_variant_unref(argument);
  return result;
}

std::int16_t CYardcastDriver::InvokeMethod1(std::int32_t value) { return Invoke(1, g_variant_new_int32(value)); }

std::int16_t CYardcastDriver::InvokeMethod2(std::u16string_view text) {
  // The length is in bytes, two per UTF-16 unit and no terminator: u"ab" sends 4 bytes.
  GVariant* bytes = g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, text.data(), text.size() * sizeof(char16_t), 1);
  return Invoke(2, g_variant_new("(b@ay)", TRUE, bytes));
}

std::int16_t CYardcastDriver::InvokeMethod3() { return Invoke(3, g_variant_new_int32(0)); }

}  // namespace office::automation
