#include "panel.h"

#include <stdexcept>

#include "harness.h"

namespace orvella::tests {
namespace {

constexpr const char* kWatcherName = "org.kde.StatusNotifierWatcher";
constexpr const char* kWatcherPath = "/StatusNotifierWatcher";
constexpr const char* kWatcherXml = R"xml(<node>
  <interface name="org.kde.StatusNotifierWatcher">
    <method name="RegisterStatusNotifierItem"><arg name="service" type="s" direction="in"/></method>
    <method name="RegisterStatusNotifierHost"><arg name="service" type="s" direction="in"/></method>
    <property name="RegisteredStatusNotifierItems" type="as" access="read"/>
    <property name="IsStatusNotifierHostRegistered" type="b" access="read"/>
    <property name="ProtocolVersion" type="i" access="read"/>
    <signal name="StatusNotifierItemRegistered"><arg type="s"/></signal>
    <signal name="StatusNotifierItemUnregistered"><arg type="s"/></signal>
    <signal name="StatusNotifierHostRegistered"/>
  </interface>
</node>)xml";

GDBusConnection* connectTo(const std::string& address) {
  GError* error = nullptr;
  GDBusConnection* connection = g_dbus_connection_new_for_address_sync(
      address.c_str(),
      static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, &error);
  if (connection == nullptr) {
    std::string message = error->message;
    g_error_free(error);
    throw std::runtime_error("cannot connect to the session bus: " + message);
  }
  return connection;
}

}  // namespace

Watcher::Watcher(const std::string& busAddress) {
  thread_ = std::thread([this, busAddress] { serve(busAddress); });
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [&] { return ready_; });
  if (!failure_.empty()) {
    lock.unlock();
    thread_.join();
    throw std::runtime_error(failure_);
  }
}

Watcher::~Watcher() {
  g_main_context_invoke(
      context_,
      [](gpointer loop) {
        g_main_loop_quit(static_cast<GMainLoop*>(loop));
        return G_SOURCE_REMOVE;
      },
      loop_);
  thread_.join();
}

void Watcher::serve(const std::string& busAddress) {
  context_ = g_main_context_new();
  g_main_context_push_thread_default(context_);
  loop_ = g_main_loop_new(context_, FALSE);
  GDBusConnection* connection = nullptr;
  unsigned registration = 0;
  try {
    connection = connectTo(busAddress);
    GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kWatcherXml, nullptr);
    static const GDBusInterfaceVTable vtable{
        [](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method,
           GVariant* parameters, GDBusMethodInvocation* invocation, gpointer data) {
          auto* self = static_cast<Watcher*>(data);
          if (g_str_equal(method, "RegisterStatusNotifierItem")) {
            const gchar* service = nullptr;
            g_variant_get(parameters, "(&s)", &service);
            std::lock_guard lock(self->mutex_);
            self->registered_.emplace_back(service);
            self->changed_.notify_all();
          }
          g_dbus_method_invocation_return_value(invocation, nullptr);
        },
        [](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* property,
           GError**, gpointer data) -> GVariant* {
          auto* self = static_cast<Watcher*>(data);
          if (g_str_equal(property, "IsStatusNotifierHostRegistered")) {
            return g_variant_new_boolean(TRUE);
          }
          if (g_str_equal(property, "ProtocolVersion")) return g_variant_new_int32(0);
          std::lock_guard lock(self->mutex_);
          std::vector<const char*> names;
          for (const auto& name : self->registered_) names.push_back(name.c_str());
          return g_variant_new_strv(names.data(), static_cast<gssize>(names.size()));
        },
        nullptr,
        {}};
    registration = g_dbus_connection_register_object(connection, kWatcherPath, node->interfaces[0],
                                                     &vtable, this, nullptr, nullptr);
    g_dbus_node_info_unref(node);
    // DO_NOT_QUEUE: a panel that finds the name taken does not wait for it.
    GVariant* reply = g_dbus_connection_call_sync(
        connection, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
        "RequestName", g_variant_new("(su)", kWatcherName, 4u), G_VARIANT_TYPE("(u)"),
        G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
    guint32 result = 0;
    if (reply != nullptr) {
      g_variant_get(reply, "(u)", &result);
      g_variant_unref(reply);
    }
    if (result != 1) throw std::runtime_error("cannot own the watcher's name");
  } catch (const std::exception& e) {
    failure_ = e.what();
  }
  {
    std::lock_guard lock(mutex_);
    ready_ = true;
    changed_.notify_all();
  }
  if (failure_.empty()) g_main_loop_run(loop_);
  if (connection != nullptr) {
    if (registration != 0) g_dbus_connection_unregister_object(connection, registration);
    g_dbus_connection_close_sync(connection, nullptr, nullptr);
    g_object_unref(connection);
  }
  g_main_loop_unref(loop_);
  g_main_context_pop_thread_default(context_);
  g_main_context_unref(context_);
}

std::vector<std::string> Watcher::awaitRegistrations(std::size_t count) {
  std::unique_lock lock(mutex_);
  changed_.wait_for(lock, kPatience, [&] { return registered_.size() >= count; });
  return registered_;
}

BusClient::BusClient(const std::string& busAddress) : connection_(connectTo(busAddress)) {}

BusClient::~BusClient() {
  g_dbus_connection_close_sync(connection_, nullptr, nullptr);
  g_object_unref(connection_);
}

BusClient::Reply BusClient::call(const std::string& service, const char* path,
                                 const char* interface, const char* method, GVariant* arguments) {
  GError* error = nullptr;
  GVariant* value =
      g_dbus_connection_call_sync(connection_, service.c_str(), path, interface, method, arguments,
                                  nullptr, G_DBUS_CALL_FLAGS_NONE, 10000, nullptr, &error);
  Reply reply{Variant(value), ""};
  if (error != nullptr) {
    reply.error = error->message;
    g_error_free(error);
  }
  return reply;
}

Variant BusClient::property(const std::string& service, const char* path, const char* interface,
                            const char* name) {
  auto reply = call(service, path, "org.freedesktop.DBus.Properties", "Get",
                    g_variant_new("(ss)", interface, name));
  if (!reply.value) return nullptr;
  GVariant* boxed = nullptr;
  g_variant_get(reply.value.get(), "(v)", &boxed);
  return Variant(boxed);
}

bool BusClient::hasOwner(const std::string& name) {
  auto reply = call("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                    "NameHasOwner", g_variant_new("(s)", name.c_str()));
  gboolean owned = FALSE;
  if (reply.value) g_variant_get(reply.value.get(), "(b)", &owned);
  return owned;
}

std::vector<std::string> BusClient::namesStartingWith(const std::string& prefix) {
  auto reply = call("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                    "ListNames", nullptr);
  std::vector<std::string> out;
  if (!reply.value) return out;
  GVariantIter* names = nullptr;
  g_variant_get(reply.value.get(), "(as)", &names);
  const gchar* name = nullptr;
  while (g_variant_iter_next(names, "&s", &name)) {
    if (g_str_has_prefix(name, prefix.c_str())) out.emplace_back(name);
  }
  g_variant_iter_free(names);
  return out;
}

}  // namespace orvella::tests
