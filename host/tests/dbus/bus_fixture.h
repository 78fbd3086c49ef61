// A private session bus for one test, a connection for the side under test and one for the
// panel, and calls that keep the main loop turning while they wait.
#pragma once

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>

namespace orvella::tests {

struct VariantUnref {
  void operator()(GVariant* value) const { g_variant_unref(value); }
};
using Variant = std::unique_ptr<GVariant, VariantUnref>;

class BusTest : public ::testing::Test {
 protected:
  void SetUp() override {
    bus_ = g_test_dbus_new(G_TEST_DBUS_NONE);
    g_test_dbus_up(bus_);
    server_ = connect();
    panel_ = connect();
  }

  void TearDown() override {
    for (GDBusConnection* connection : {server_, panel_}) {
      g_dbus_connection_close_sync(connection, nullptr, nullptr);
      g_object_unref(connection);
    }
    g_test_dbus_down(bus_);
    g_object_unref(bus_);
  }

  GDBusConnection* connect() {
    g_autoptr(GError) error = nullptr;
    GDBusConnection* connection = g_dbus_connection_new_for_address_sync(
        g_test_dbus_get_bus_address(bus_),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &error);
    if (connection == nullptr) ADD_FAILURE() << error->message;
    return connection;
  }

  // Turns the main loop until `done` holds or five seconds have passed.
  static bool spinUntil(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!done()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      g_main_context_iteration(nullptr, FALSE);
    }
    return true;
  }

  struct Reply {
    Variant value;
    std::string error;  // the D-Bus error name, empty on success
  };

  // A call from the panel, answered while the loop turns; `sent` runs once it is on its way.
  Reply call(const std::string& service, const char* path, const char* interface,
             const char* method, GVariant* arguments, const std::function<void()>& sent = {}) {
    struct Pending {
      bool done = false;
      Reply reply;
    } pending;
    g_dbus_connection_call(
        panel_, service.c_str(), path, interface, method, arguments, nullptr,
        G_DBUS_CALL_FLAGS_NONE, 5000, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
          auto* pending = static_cast<Pending*>(data);
          GError* error = nullptr;
          pending->reply.value.reset(
              g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error));
          if (error != nullptr) {
            g_autofree gchar* name = g_dbus_error_get_remote_error(error);
            pending->reply.error = name != nullptr ? name : error->message;
            g_error_free(error);
          }
          pending->done = true;
        },
        &pending);
    if (sent) sent();
    EXPECT_TRUE(spinUntil([&] { return pending.done; }));
    return std::move(pending.reply);
  }

  Variant property(const std::string& service, const char* path, const char* interface,
                   const char* name) {
    auto reply = call(service, path, "org.freedesktop.DBus.Properties", "Get",
                      g_variant_new("(ss)", interface, name));
    if (!reply.value) return nullptr;
    GVariant* boxed = nullptr;
    g_variant_get(reply.value.get(), "(v)", &boxed);
    return Variant(boxed);
  }

  GTestDBus* bus_ = nullptr;
  GDBusConnection* server_ = nullptr;
  GDBusConnection* panel_ = nullptr;
};

// The variant as text, for comparing whole replies.
inline std::string print(const Variant& value) {
  if (!value) return "<none>";
  g_autofree gchar* text = g_variant_print(value.get(), FALSE);
  return text;
}

}  // namespace orvella::tests
