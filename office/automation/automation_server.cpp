/*
 * Publishes the program's automation calls on the D-Bus session bus. StartAutomationServer
 * connects and builds a BusServer, whose Start registers the factory and copy-data interfaces
 * before it asks for the bus name. A client calls CreateInstance to get an object path of its own;
 * calls on that path reach its UKdrxProxy either by dispatch id (Invoke) or by method name
 * (RunTyped), and both go through Run to InvokeEntry. AutoValue is the form between GVariants and
 * the dispatch table. Objects, name watches and enumeration budgets are kept per client and
 * dropped when the client leaves the bus.
 */
#include "automation_server.h"

#include <gio/gio.h>
#include <unistd.h>

#include <cstring>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "copy_data.h"
#include "dispatch_table.h"
#include "kdrx_doc.h"
#include "kdrx_proxy.h"
#include "qvs_log.h"

namespace office::automation {
namespace {

constexpr const char* kFactoryInterface = "org.halcyra.kestrad.ClassFactory";
constexpr const char* kDispatchInterface = "org.halcyra.kestrad.Dispatch";
constexpr const char* kTypedInterface = "org.halcyra.kestrad.Automation";
constexpr const char* kErrorPrefix = "org.halcyra.kestrad.Error.";
constexpr const char* kCopyDataInterface = "org.halcyra.kestrad.CopyData";

// D-Bus signature of a value in the typed interface's XML. ToWire has to build the same types and
// FromWire to read them. Text travels as a flag and raw bytes, so an absent string and an empty
// one stay different.
const char* WireType(VarType type) {
  switch (type) {
    case VarType::kI2: return "n";
    case VarType::kI4: return "i";
    case VarType::kR8: return "d";
    case VarType::kBool: return "b";
    case VarType::kBstr: return "(bay)";
    case VarType::kEmpty: break;
  }
  return "";
}

// Start picks the interfaces by position, interfaces[0] for the factory and interfaces[1] for
// copy-data, so their order in this text must not change alone.
std::string FactoryXml() {
  return std::string("<node><interface name='") + kFactoryInterface +
         "'><method name='CreateInstance'><arg type='o' name='object' direction='out'/></method>"
         "<method name='ReleaseInstance'><arg type='o' name='object' direction='in'/></method>"
         "</interface><interface name='" + kCopyDataInterface +
         "'><method name='Send'><arg type='t' name='kind' direction='in'/><arg type='ay' name='data' direction='in'/>"
         "<arg type='b' name='handled' direction='out'/><arg type='t' name='reply_kind' direction='out'/>"
         "<arg type='ay' name='reply' direction='out'/></method></interface></node>";
}

// The objects' interfaces, drawn from the dispatch table.
std::string ObjectXml() {
  // CreateObject registers Dispatch as interfaces[0] and the typed interface as interfaces[1], so
  // the two must stay in this order.
  std::string xml = std::string("<node><interface name='") + kDispatchInterface +
                    "'><method name='GetIDsOfNames'><arg type='s' name='name' direction='in'/>"
                    "<arg type='i' name='id' direction='out'/></method>"
                    "<method name='Invoke'><arg type='i' name='id' direction='in'/>"
                    "<arg type='av' name='arguments' direction='in'/><arg type='av' name='result' direction='out'/>"
                    "<arg type='a{uv}' name='out' direction='out'/></method></interface>";
  xml += std::string("<interface name='") + kTypedInterface + "'>";
  std::map<std::string, bool> seen;
  for (const DispatchEntry& e : DispatchTable()) {
    if (seen[e.name]) continue;  // the second DummyFunction row cannot be named apart
    seen[e.name] = true;
    xml += std::string("<method name='") + e.name + "'>";
    for (int k = 0; k < e.param_count; ++k)
      xml += std::string("<arg type='") + WireType(e.params[k].type) + "' name='arg" + std::to_string(k) +
             "' direction='in'/>";
    if (e.result != VarType::kEmpty)
      xml += std::string("<arg type='") + WireType(e.result) + "' name='result' direction='out'/>";
    // A by-reference parameter is listed twice, as input above and as output here. With two
    // parameters, the second by reference, and an I4 result, the call takes arg0 and arg1 and
    // answers result, then arg1.
    for (int k = 0; k < e.param_count; ++k)
      if (e.params[k].by_ref)
        xml += std::string("<arg type='") + WireType(e.params[k].type) + "' name='arg" + std::to_string(k) +
               "' direction='out'/>";
    xml += "</method>";
  }
  xml += "</interface></node>";
  return xml;
}

// A value that arrived on the bus; false for a type no parameter can take.
bool FromWire(GVariant* v, AutoValue& out) {
  const GVariantType* t = g_variant_get_type(v);
  // Keeps an integer as I4 when it fits and otherwise widens it to R8: 70000 from a UINT32 stays
  // an I4, 3000000000 becomes a double. Beyond 2^53 an INT64 can lose its low digits.
  auto integer = [&](long long value) {
    if (value >= std::numeric_limits<std::int32_t>::min() && value <= std::numeric_limits<std::int32_t>::max()) {
      out = AutoValue::I4(static_cast<std::int32_t>(value));
    } else {
      out = AutoValue::R8(static_cast<double>(value));
    }
    return true;
  };
  if (g_variant_type_equal(t, G_VARIANT_TYPE_INT16)) {
    out = AutoValue::I2(g_variant_get_int16(v));
    return true;
  }
  if (g_variant_type_equal(t, G_VARIANT_TYPE_BYTE)) return integer(g_variant_get_byte(v));
  if (g_variant_type_equal(t, G_VARIANT_TYPE_UINT16)) return integer(g_variant_get_uint16(v));
  if (g_variant_type_equal(t, G_VARIANT_TYPE_INT32)) return integer(g_variant_get_int32(v));
  if (g_variant_type_equal(t, G_VARIANT_TYPE_UINT32)) return integer(g_variant_get_uint32(v));
  if (g_variant_type_equal(t, G_VARIANT_TYPE_INT64)) return integer(g_variant_get_int64(v));
  if (g_variant_type_equal(t, G_VARIANT_TYPE_UINT64)) {
    const guint64 u = g_variant_get_uint64(v);
    // Tested before the cast, because a value above the signed 64-bit maximum would turn negative
    // as a long long: 2^64 - 1 would arrive in integer as -1 and pass its range check.
    if (u > static_cast<guint64>(std::numeric_limits<std::int32_t>::max())) {
      out = AutoValue::R8(static_cast<double>(u));
      return true;
    }
    return integer(static_cast<long long>(u));
  }
  if (g_variant_type_equal(t, G_VARIANT_TYPE_DOUBLE)) {
    out = AutoValue::R8(g_variant_get_double(v));
    return true;
  }
  if (g_variant_type_equal(t, G_VARIANT_TYPE_BOOLEAN)) {
    out = AutoValue::Bool(g_variant_get_boolean(v));
    return true;
  }
  if (g_variant_type_equal(t, G_VARIANT_TYPE_STRING)) {
    glong units = 0;
    gunichar2* utf16 = g_utf8_to_utf16(g_variant_get_string(v, nullptr), -1, nullptr, &units, nullptr);
    if (!utf16) return false;
    out = AutoValue::Text(std::u16string(reinterpret_cast<const char16_t*>(utf16), static_cast<std::size_t>(units)));
    g_free(utf16);
    return true;
  }
  if (g_variant_type_equal(t, G_VARIANT_TYPE("(bay)"))) {
    GVariant* present = g_variant_get_child_value(v, 0);
    GVariant* bytes = g_variant_get_child_value(v, 1);
    gsize n = 0;
    const void* data = g_variant_get_fixed_array(bytes, &n, 1);
    // The bytes are UTF-16 code units in memory order, so an odd count cannot be text: 6 bytes
    // give 3 units, 5 bytes are refused.
    const bool even = n % 2 == 0;
    if (even) {
      AutoString s;
      s.present = g_variant_get_boolean(present);
      s.text.resize(n / 2);
      if (n) std::memcpy(s.text.data(), data, n);
      out = AutoValue::Bstr(std::move(s));
    }
    g_variant_unref(bytes);
    g_variant_unref(present);
    return even;
  }
  return false;
}

// Returns a floating GVariant that the builder or g_variant_new it is handed to takes over, so
// callers do not unref it. kEmpty ends in the string form, so callers test a result for kEmpty
// first and leave it out.
GVariant* ToWire(const AutoValue& v) {
  switch (v.type) {
    case VarType::kI2: return g_variant_new_int16(static_cast<gint16>(v.i));
    case VarType::kI4: return g_variant_new_int32(v.i);
    case VarType::kR8: return g_variant_new_double(v.d);
    case VarType::kBool: return g_variant_new_boolean(v.i != 0);
    case VarType::kBstr:
    case VarType::kEmpty: break;
  }
  GVariant* bytes = g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, v.s.Bytes(), v.s.ByteLength(), 1);
  return g_variant_new("(b@ay)", v.s.present, bytes);
}

// The name becomes the last part of the D-Bus error name, which clients can match on, so renaming
// one changes the interface.
const char* ErrorName(CallError e) {
  switch (e) {
    case CallError::kMemberNotFound: return "MemberNotFound";
    case CallError::kBadParamCount: return "BadParamCount";
    case CallError::kTypeMismatch: return "TypeMismatch";
    case CallError::kOverflow: return "Overflow";
    case CallError::kNotImplemented: return "NotImplemented";
    case CallError::kNone: break;
  }
  return "Failed";
}

// Ends the call: GDBus takes over the invocation, so the caller must return without replying
// again.
void ReturnError(GDBusMethodInvocation* invocation, const char* name, const std::string& message) {
  g_dbus_method_invocation_return_dbus_error(invocation, (std::string(kErrorPrefix) + name).c_str(), message.c_str());
}

// One instance serves all clients. GDBus gets the raw this pointer with each registration and
// watch, so the destructor has to withdraw them all. Handlers run in the main context of the
// thread that called Start, and the maps carry no lock, so use them from that thread only.
class BusServer final : public AutomationServer {
 public:
  // Takes over the caller's reference to connection, which the destructor drops, also after a
  // failed Start. host is only referenced and must outlive the server.
  BusServer(AutomationHost& host, GDBusConnection* connection) : host_(host), connection_(connection) {}

  // Runs also after a Start that stopped halfway, so ids, flag and infos are tested first. The
  // connection goes last because the steps before it still use it, and the flush sends queued
  // replies before the reference is dropped.
  ~BusServer() override {
    while (!objects_.empty()) FreeObject(objects_.begin()->first);
    for (auto& [owner, watch] : watches_) g_bus_unwatch_name(watch);
    if (owns_name_) ReleaseName();
    if (factory_id_) g_dbus_connection_unregister_object(connection_, factory_id_);
    if (copy_data_id_) g_dbus_connection_unregister_object(connection_, copy_data_id_);
    if (factory_info_) g_dbus_node_info_unref(factory_info_);
    if (object_info_) g_dbus_node_info_unref(object_info_);
    g_dbus_connection_flush_sync(connection_, nullptr, nullptr);
    g_object_unref(connection_);
  }

  bool Start(const std::string& bus_name, std::string* error) {
    GError* e = nullptr;
    factory_info_ = g_dbus_node_info_new_for_xml(FactoryXml().c_str(), &e);
    if (factory_info_) object_info_ = g_dbus_node_info_new_for_xml(ObjectXml().c_str(), &e);
    if (object_info_) {
      static const GDBusInterfaceVTable vtable = {&BusServer::OnFactoryCall, nullptr, nullptr, {}};
      factory_id_ = g_dbus_connection_register_object(connection_, kFactoryPath, factory_info_->interfaces[0],
                                                      &vtable, this, nullptr, &e);
    }
    if (factory_id_) {
      static const GDBusInterfaceVTable vtable = {&BusServer::OnCopyDataCall, nullptr, nullptr, {}};
      copy_data_id_ = g_dbus_connection_register_object(connection_, kFactoryPath, factory_info_->interfaces[1],
                                                        &vtable, this, nullptr, &e);
    }
    // Each step above runs only if the one before it succeeded, so a zero id here stands for a
    // failure of any of them, and e holds that first error.
    if (!copy_data_id_) {
      if (error) *error = e ? e->message : "the automation interface could not be registered";
      if (e) g_error_free(e);
      return false;
    }
    for (int k = 1; k <= kDispatchCount; ++k) typed_ids_.emplace(FindEntry(k)->name, k);  // first row wins
    bus_name_ = bus_name;
    // The name is requested last, so a client that finds it can already reach the factory and the
    // typed method ids.
    return RequestName(error);
  }

  // Must be called while the job still has its survey document, since a null one returns before
  // any proxy is told. The proxies of all clients are told, as more than one may be using the same
  // job.
  void JobClosing(office::KdrxDoc& job) override {
    kdx::USurveyDoc* doc = job.GetSurveyDocument();
    if (!doc) return;
    for (auto& [path, object] : objects_) object->proxy->JobClosing(doc);
  }

  int ObjectCount() const override { return static_cast<int>(objects_.size()); }

 private:
  // Blocking call to the bus daemon. It takes over the floating parameters; the caller owns the
  // reply and must unref it. Null means a failure, including a reply of another type than
  // reply_type.
  GVariant* CallBus(const char* method, GVariant* parameters, const char* reply_type, GError** e = nullptr) {
    return g_dbus_connection_call_sync(connection_, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                       "org.freedesktop.DBus", method, parameters, G_VARIANT_TYPE(reply_type),
                                       G_DBUS_CALL_FLAGS_NONE, -1, nullptr, e);
  }

  // Asks for the well-known name, without queueing behind another owner: the server is the
  // running object only when the bus daemon made it the name's owner.
  bool RequestName(std::string* error) {
    constexpr guint32 kDoNotQueue = 4;
    constexpr guint32 kPrimaryOwner = 1;
    constexpr guint32 kAlreadyOwner = 4;
    GError* e = nullptr;
    GVariant* reply = CallBus("RequestName", g_variant_new("(su)", bus_name_.c_str(), kDoNotQueue), "(u)", &e);
    guint32 answer = 0;
    if (reply) {
      g_variant_get(reply, "(u)", &answer);
      g_variant_unref(reply);
    }
    // answer stays 0 when the call itself failed, which is neither accepted value; e then tells
    // that failure from a name held by another program.
    if (answer == kPrimaryOwner || answer == kAlreadyOwner) {
      owns_name_ = true;
      return true;
    }
    if (error) {
      *error = e ? std::string("the bus name ") + bus_name_ + " could not be requested: " + e->message
                 : "the bus name " + bus_name_ + " is held by another program" + NameOwnerText();
    }
    if (e) g_error_free(e);
    return false;
  }

  // " (process N)" for the program that owns the well-known name, when the bus says which.
  std::string NameOwnerText() {
    // This text only adds to an error message, so a failure yields nothing rather than an error of
    // its own.
    GVariant* reply = CallBus("GetConnectionUnixProcessID", g_variant_new("(s)", bus_name_.c_str()), "(u)");
    if (!reply) return "";
    guint32 pid = 0;
    g_variant_get(reply, "(u)", &pid);
    g_variant_unref(reply);
    return " (process " + std::to_string(pid) + ")";
  }

  void ReleaseName() {
    if (GVariant* reply = CallBus("ReleaseName", g_variant_new("(s)", bus_name_.c_str()), "(u)"))
      g_variant_unref(reply);
    owns_name_ = false;
  }

  // The result of one CreateInstance. owner is the client's unique bus name, against which the
  // sender of a call is checked. The two ids are the registrations of the same path under its two
  // interfaces; 0 means not registered.
  struct ClientObject {
    std::string owner;
    std::unique_ptr<UKdrxProxy> proxy;
    guint dispatch_id = 0;
    guint typed_id = 0;
  };

  // This and the next static functions are the C callbacks GDBus needs: self is the this pointer
  // given at registration, and they pass on only the arguments their method uses.
  static void OnFactoryCall(GDBusConnection*, const gchar* sender, const gchar*, const gchar*, const gchar* method,
                            GVariant* parameters, GDBusMethodInvocation* invocation, gpointer self) {
    static_cast<BusServer*>(self)->FactoryCall(sender, method, parameters, invocation);
  }

  static void OnObjectCall(GDBusConnection*, const gchar* sender, const gchar* path, const gchar* interface,
                           const gchar* method, GVariant* parameters, GDBusMethodInvocation* invocation,
                           gpointer self) {
    static_cast<BusServer*>(self)->ObjectCall(sender, path, interface, method, parameters, invocation);
  }

  static void OnCopyDataCall(GDBusConnection*, const gchar* sender, const gchar*, const gchar*, const gchar*,
                             GVariant* parameters, GDBusMethodInvocation* invocation, gpointer self) {
    static_cast<BusServer*>(self)->CopyDataCall(sender, parameters, invocation);
  }

  // name is copied into a std::string for the call, so it stays valid while OwnerLeft removes the
  // very watch that reported it.
  static void OnOwnerVanished(GDBusConnection*, const gchar* name, gpointer self) {
    static_cast<BusServer*>(self)->OwnerLeft(name);
  }

  void FactoryCall(const char* sender, const char* method, GVariant* parameters, GDBusMethodInvocation* invocation) {
    if (!sender) return ReturnError(invocation, "AccessDenied", "the caller has no name on the bus");
    if (std::strcmp(method, "CreateInstance") == 0) {
      // Counted from objects_ at each call, so a release makes room at once: a client holding
      // kObjectsPerClient objects is refused, and after one ReleaseInstance its next request gets
      // past this test.
      if (ObjectsOf(sender) >= kObjectsPerClient) {
        QvsLogPrintfA("Automation: %s asked for more than %d objects", sender, kObjectsPerClient);
        return ReturnError(invocation, "LimitExceeded",
                           "this client holds " + std::to_string(kObjectsPerClient) +
                               " automation objects, the most one client may hold; release one (ReleaseInstance) "
                               "before asking for another");
      }
      std::string path;
      if (!CreateObject(sender, path)) return ReturnError(invocation, "Failed", "the object could not be registered");
      g_dbus_method_invocation_return_value(invocation, g_variant_new("(o)", path.c_str()));
      return;
    }
    // ReleaseInstance is the only other method the factory's XML declares, and GDBus refuses
    // undeclared ones before this handler. path borrows from parameters, so it must not be used
    // once the invocation is answered.
    const gchar* path = nullptr;
    g_variant_get(parameters, "(&o)", &path);
    auto it = objects_.find(path);
    // An unknown path and another client's path get the same answer, so a caller cannot learn from
    // it which paths exist.
    if (it == objects_.end() || it->second->owner != sender)
      return ReturnError(invocation, "AccessDenied", "the caller holds no object of that path");
    FreeObject(path);
    g_dbus_method_invocation_return_value(invocation, nullptr);
  }

  // True when the sender runs as this program's user: copy-data changes the user's job.
  bool SentBySameUser(const char* sender) {
    if (!sender) return false;
    GVariant* reply = g_dbus_connection_call_sync(connection_, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                  "org.freedesktop.DBus", "GetConnectionUnixUser",
                                                  g_variant_new("(s)", sender), G_VARIANT_TYPE("(u)"),
                                                  G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
    // A failure to learn the user counts as a different user.
    if (!reply) return false;
    guint32 uid = 0;
    g_variant_get(reply, "(u)", &uid);
    g_variant_unref(reply);
    return uid == static_cast<guint32>(::getuid());
  }

  // CopyData.Send: the request runs now and its answer is the reply of the same call.
  void CopyDataCall(const char* sender, GVariant* parameters, GDBusMethodInvocation* invocation) {
    if (!SentBySameUser(sender))
      return ReturnError(invocation, "AccessDenied", "copy-data is open to the programs of this user only");
    guint64 kind = 0;
    GVariant* bytes = nullptr;
    g_variant_get(parameters, "(t@ay)", &kind, &bytes);
    gsize n = 0;
    const auto* data = static_cast<const std::uint8_t*>(g_variant_get_fixed_array(bytes, &n, 1));
    // data points into bytes, which therefore must stay referenced until HandleCopyData has
    // returned.
    const CopyDataReply reply = HandleCopyData(host_, kind, std::span<const std::uint8_t>(data, n));
    g_variant_unref(bytes);
    GVariant* answer = g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, reply.data.data(), reply.data.size(), 1);
    g_dbus_method_invocation_return_value(invocation,
                                          g_variant_new("(bt@ay)", reply.handled, static_cast<guint64>(reply.kind), answer));
  }

  int ObjectsOf(const std::string& owner) const {
    int count = 0;
    for (const auto& [path, object] : objects_) count += object->owner == owner ? 1 : 0;
    return count;
  }

  bool CreateObject(const std::string& owner, std::string& path) {
    // The number goes up with each attempt, so until the counter wraps, the path of a released
    // object does not come to name a newer one: after /Object1 the next is /Object2, even if the
    // first is gone.
    path = std::string(kFactoryPath) + "/Object" + std::to_string(next_object_++);
    auto object = std::make_unique<ClientObject>();
    object->owner = owner;
    // The objects of one client share one enumeration budget.
    std::shared_ptr<EnumerationBudget>& budget = budgets_[owner];
    // The entry outlives the objects and goes only when the client leaves the bus, so releasing
    // objects and creating new ones continues the same budget.
    if (!budget) budget = std::make_shared<EnumerationBudget>();
    object->proxy = std::make_unique<UKdrxProxy>(host_, budget);
    static const GDBusInterfaceVTable vtable = {&BusServer::OnObjectCall, nullptr, nullptr, {}};
    object->dispatch_id = g_dbus_connection_register_object(connection_, path.c_str(), object_info_->interfaces[0],
                                                            &vtable, this, nullptr, nullptr);
    object->typed_id = g_dbus_connection_register_object(connection_, path.c_str(), object_info_->interfaces[1],
                                                         &vtable, this, nullptr, nullptr);
    // An object counts only with both interfaces, so a half-registered path is withdrawn; GDBus
    // would otherwise keep routing calls to a path that objects_ does not hold.
    if (!object->dispatch_id || !object->typed_id) {
      if (object->dispatch_id) g_dbus_connection_unregister_object(connection_, object->dispatch_id);
      if (object->typed_id) g_dbus_connection_unregister_object(connection_, object->typed_id);
      return false;
    }
    // One watch serves all objects of a client. It stays after the last ReleaseInstance and ends
    // in OwnerLeft or the destructor.
    if (!watches_.count(owner)) {
      watches_[owner] = g_bus_watch_name_on_connection(connection_, owner.c_str(), G_BUS_NAME_WATCHER_FLAGS_NONE,
                                                       nullptr, &BusServer::OnOwnerVanished, this, nullptr);
    }
    objects_[path] = std::move(object);
    return true;
  }

  void FreeObject(const std::string& path) {
    auto it = objects_.find(path);
    if (it == objects_.end()) return;
    // Unregistering comes first, so that GDBus has no handler for the path once the erase destroys
    // its proxy.
    g_dbus_connection_unregister_object(connection_, it->second->dispatch_id);
    g_dbus_connection_unregister_object(connection_, it->second->typed_id);
    objects_.erase(it);
  }

  // A client left the bus: every object it held is freed now.
  void OwnerLeft(const std::string& owner) {
    // Paths are collected first because FreeObject erases from objects_, which would invalidate
    // the iterator of a loop running over it.
    std::vector<std::string> paths;
    for (auto& [path, object] : objects_)
      if (object->owner == owner) paths.push_back(path);
    for (const std::string& path : paths) FreeObject(path);
    auto watch = watches_.find(owner);
    if (watch != watches_.end()) {
      g_bus_unwatch_name(watch->second);
      watches_.erase(watch);
    }
    budgets_.erase(owner);
  }

  void ObjectCall(const char* sender, const char* path, const char* interface, const char* method,
                  GVariant* parameters, GDBusMethodInvocation* invocation) {
    auto it = objects_.find(path);
    if (it == objects_.end()) return ReturnError(invocation, "AccessDenied", "no such object");
    if (!sender || it->second->owner != sender)
      return ReturnError(invocation, "AccessDenied", "the object belongs to another client");
    UKdrxProxy& proxy = *it->second->proxy;
    if (std::strcmp(interface, kDispatchInterface) == 0) {
      if (std::strcmp(method, "GetIDsOfNames") == 0) {
        const gchar* name = nullptr;
        g_variant_get(parameters, "(&s)", &name);
        // Dispatch ids start at 1, which leaves 0 to mean that no row has this name.
        const int id = LookUpDispatchId(name);
        if (id == 0) return ReturnError(invocation, "UnknownName", std::string("no method is named ") + name);
        g_dbus_method_invocation_return_value(invocation, g_variant_new("(i)", id));
        return;
      }
      return Invoke(proxy, parameters, invocation);
    }
    auto id = typed_ids_.find(method);
    if (id == typed_ids_.end()) return ReturnError(invocation, "MemberNotFound", "no such method");
    RunTyped(proxy, id->second, parameters, invocation);
  }

  // Dispatch.Invoke: coerce, run, answer the result and the by-reference values.
  void Invoke(UKdrxProxy& proxy, GVariant* parameters, GDBusMethodInvocation* invocation) {
    gint32 id = 0;
    GVariant* list = nullptr;
    g_variant_get(parameters, "(i@av)", &id, &list);
    // The position in the list is the parameter number, and after Run the by-reference values are
    // read back from the same slots.
    std::vector<AutoValue> args(g_variant_n_children(list));
    for (std::size_t k = 0; k < args.size(); ++k) {
      GVariant* boxed = g_variant_get_child_value(list, k);
      GVariant* value = g_variant_get_variant(boxed);
      const bool ok = FromWire(value, args[k]);
      g_variant_unref(value);
      g_variant_unref(boxed);
      if (!ok) {
        g_variant_unref(list);
        return ReturnError(invocation, "TypeMismatch", "argument " + std::to_string(k) + " has a type no parameter takes");
      }
    }
    g_variant_unref(list);
    AutoValue result;
    if (!Run(proxy, id, args, result, invocation)) return;
    GVariantBuilder results;
    g_variant_builder_init(&results, G_VARIANT_TYPE("av"));
    // The result travels as an array of zero or one value, because a D-Bus variant cannot be empty
    // for a call that returns nothing.
    if (result.type != VarType::kEmpty) g_variant_builder_add(&results, "v", ToWire(result));
    GVariantBuilder outs;
    g_variant_builder_init(&outs, G_VARIANT_TYPE("a{uv}"));
    const DispatchEntry* entry = FindEntry(id);
    // Each value is keyed by its parameter number: with parameters 0 and 2 by reference, outs
    // holds the keys 0 and 2. Indexing params up to args.size() depends on Run having failed for a
    // wrong argument count.
    for (std::size_t k = 0; k < args.size(); ++k)
      if (entry->params[k].by_ref) g_variant_builder_add(&outs, "{uv}", static_cast<guint32>(k), ToWire(args[k]));
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(ava{uv})", &results, &outs));
  }

  // The typed interface: D-Bus has checked the types already.
  void RunTyped(UKdrxProxy& proxy, int id, GVariant* parameters, GDBusMethodInvocation* invocation) {
    std::vector<AutoValue> args(g_variant_n_children(parameters));
    for (std::size_t k = 0; k < args.size(); ++k) {
      GVariant* value = g_variant_get_child_value(parameters, k);
      // The types are those of WireType, all of which FromWire takes, so what can still fail is a
      // string with an odd byte count.
      const bool ok = FromWire(value, args[k]);
      g_variant_unref(value);
      if (!ok) return ReturnError(invocation, "TypeMismatch", "argument " + std::to_string(k) + " is malformed");
    }
    AutoValue result;
    if (!Run(proxy, id, args, result, invocation)) return;
    GVariantBuilder reply;
    g_variant_builder_init(&reply, G_VARIANT_TYPE_TUPLE);
    if (result.type != VarType::kEmpty) g_variant_builder_add_value(&reply, ToWire(result));
    const DispatchEntry* entry = FindEntry(id);
    // By-reference values follow the result in parameter order, which has to match the out
    // arguments ObjectXml declares for the method.
    for (std::size_t k = 0; k < args.size(); ++k)
      if (entry->params[k].by_ref) g_variant_builder_add_value(&reply, ToWire(args[k]));
    g_dbus_method_invocation_return_value(invocation, g_variant_builder_end(&reply));
  }

  // True leaves the call unanswered, for the caller to send result; false means the error reply
  // has gone out and the caller must only return. A mismatch in argument 2 of id 7 reads
  // "TypeMismatch in dispatch id 7, argument 2".
  bool Run(UKdrxProxy& proxy, int id, std::vector<AutoValue>& args, AutoValue& result,
           GDBusMethodInvocation* invocation) {
    // Stays -1 for an error that is not tied to one argument; the message then leaves the position
    // out.
    int bad = -1;
    const CallError e = InvokeEntry(proxy, id, args, result, bad);
    if (e == CallError::kNone) return true;
    std::string message = std::string(ErrorName(e)) + " in dispatch id " + std::to_string(id);
    if (bad >= 0) message += ", argument " + std::to_string(bad);
    ReturnError(invocation, ErrorName(e), message);
    return false;
  }

  AutomationHost& host_;
  GDBusConnection* connection_;
  GDBusNodeInfo* factory_info_ = nullptr;
  GDBusNodeInfo* object_info_ = nullptr;
  guint factory_id_ = 0;
  guint copy_data_id_ = 0;
  std::string bus_name_;
  bool owns_name_ = false;
  unsigned next_object_ = 1;
  // Keyed by object path, while watches_ and budgets_ are keyed by the client's unique bus name.
  std::map<std::string, std::unique_ptr<ClientObject>> objects_;
  std::map<std::string, guint> watches_;
  std::map<std::string, std::shared_ptr<EnumerationBudget>> budgets_;
  // Method name to dispatch id for the typed interface. A name used by several rows keeps its
  // first id, as ObjectXml declares such a name once.
  std::map<std::string, int> typed_ids_;
};

}  // namespace

std::unique_ptr<AutomationServer> StartAutomationServer(AutomationHost& host, std::string* error,
                                                        const std::string& bus_name) {
  GError* e = nullptr;
  GDBusConnection* connection = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &e);
  if (!connection) {
    if (error) *error = e ? e->message : "the session bus cannot be reached";
    if (e) g_error_free(e);
    return nullptr;
  }
  auto server = std::make_unique<BusServer>(host, connection);
  // On failure the unique_ptr destroys the server, whose destructor undoes what Start had
  // registered and drops the connection.
  if (!server->Start(bus_name, error)) return nullptr;
  return server;
}

// Asks the bus daemon only whether the name has an owner, which may be this very process. No bus,
// or a failed call, counts as not registered.
bool IsActiveObjectRegistered(const std::string& bus_name) {
  GDBusConnection* connection = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  if (!connection) return false;
  GVariant* reply = g_dbus_connection_call_sync(connection, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                "org.freedesktop.DBus", "NameHasOwner",
                                                g_variant_new("(s)", bus_name.c_str()), G_VARIANT_TYPE("(b)"),
                                                G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
  // The b format writes a gboolean, which is wider than a C++ bool, so the variable must have this
  // type.
  gboolean owned = FALSE;
  if (reply) {
    g_variant_get(reply, "(b)", &owned);
    g_variant_unref(reply);
  }
  // g_bus_get_sync hands out one shared session connection, so this drops only the reference taken
  // here and a running server keeps its own.
  g_object_unref(connection);
  return owned != FALSE;
}

}  // namespace office::automation
