// Feeds any arguments of the right D-Bus types to every method of the real DBusMenu export, as
// another process on the session bus may: the menu holds a shared submenu, a
// check item and an icon. Every call is answered, with a value or an error, and nothing ends
// the process.
#include <gio/gio.h>
#include <sys/socket.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "shell/gtk/dbus_menu.h"

namespace {

using namespace orvella;

constexpr const char* kPath = "/MenuBar";
constexpr const char* kInterface = "com.canonical.dbusmenu";

struct Method {
  const char* name;
  const char* arguments;  // their types, as one tuple
};
constexpr std::array<Method, 7> kMethods = {{
    {"GetLayout", "(iias)"},
    {"GetGroupProperties", "(aias)"},
    {"GetProperty", "(is)"},
    {"Event", "(isvu)"},
    {"EventGroup", "(a(isvu))"},
    {"AboutToShow", "(i)"},
    {"AboutToShowGroup", "(ai)"},
}};

std::shared_ptr<shell::MenuEntry> entry(shell::MenuEntry::Kind kind, std::string text) {
  auto made = std::make_shared<shell::MenuEntry>();
  made->kind = kind;
  made->id = text;
  made->text = std::move(text);
  return made;
}

// The export and its caller at the two ends of one socket, as peers with no bus between them
// (a bus would be a process of its own, forked from the fuzzer), made once.
struct Bus {
  Bus() {
    int ends[2];
    if (socketpair(AF_UNIX, SOCK_STREAM, 0, ends) != 0) __builtin_trap();
    g_autofree gchar* guid = g_dbus_generate_guid();
    struct Made {
      GDBusConnection* connection = nullptr;
    } made[2];
    const auto start = [&](int fd, GDBusConnectionFlags flags, const gchar* id, Made& into) {
      g_autoptr(GSocket) socket = g_socket_new_from_fd(fd, nullptr);
      if (socket == nullptr) __builtin_trap();
      g_autoptr(GSocketConnection) stream = g_socket_connection_factory_create_connection(socket);
      g_dbus_connection_new(
          G_IO_STREAM(stream), id, flags, nullptr, nullptr,
          [](GObject*, GAsyncResult* result, gpointer user) {
            static_cast<Made*>(user)->connection = g_dbus_connection_new_finish(result, nullptr);
            if (static_cast<Made*>(user)->connection == nullptr) __builtin_trap();
          },
          &into);
    };
    start(ends[0],
          static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_SERVER |
                                            G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_ALLOW_ANONYMOUS),
          guid, made[0]);
    start(ends[1], G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT, nullptr, made[1]);
    while (made[0].connection == nullptr || made[1].connection == nullptr) {
      g_main_context_iteration(nullptr, TRUE);
    }
    server = made[0].connection;
    caller = made[1].connection;
    using Kind = shell::MenuEntry::Kind;
    auto shared = std::make_shared<shell::MenuNode>();
    shared->entries = {entry(Kind::plain, "uno"), entry(Kind::check, "due")};
    auto icon = entry(Kind::icon, "icona");
    icon->icon = std::make_shared<const shell::Image>(
        shell::Image{2, 2, std::vector<std::uint8_t>(16, 0x80)});
    auto first = entry(Kind::submenu, "primo");
    first->submenu = shared;
    auto second = entry(Kind::submenu, "secondo");
    second->submenu = shared;
    auto menu = std::make_shared<shell::MenuNode>();
    menu->entries = {first, second, icon, entry(Kind::separator, "")};
    auto exported = shell::gtk::DbusMenu::exportOn(server, kPath, menu,
                                                   [](shell::MenuEntry&, std::uint32_t) {});
    if (!exported) __builtin_trap();
    exportedMenu = std::move(*exported);
  }

  GDBusConnection* server = nullptr;
  GDBusConnection* caller = nullptr;
  std::unique_ptr<shell::gtk::DbusMenu> exportedMenu;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static Bus* bus = new Bus();  // lives as long as the process
  if (size == 0) return 0;
  const Method& method = kMethods[data[0] % kMethods.size()];
  // The rest, read as serialised arguments of the method's types: whatever it holds, the value
  // is of those types (GVariant reads a damaged value as a default one).
  g_autoptr(GBytes) bytes = g_bytes_new(data + 1, size - 1);
  g_autoptr(GVariant) arguments =
      g_variant_ref_sink(g_variant_new_from_bytes(G_VARIANT_TYPE(method.arguments), bytes, FALSE));

  struct Pending {
    bool done = false;
  } pending;
  g_dbus_connection_call(
      bus->caller, nullptr, kPath, kInterface, method.name, arguments, nullptr,
      G_DBUS_CALL_FLAGS_NONE, 5000, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer user) {
        g_autoptr(GError) error = nullptr;
        g_autoptr(GVariant) reply =
            g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
        // A time-out means the export never answered.
        if (error != nullptr && g_error_matches(error, G_IO_ERROR, G_IO_ERROR_TIMED_OUT)) {
          __builtin_trap();
        }
        static_cast<Pending*>(user)->done = true;
      },
      &pending);
  while (!pending.done) g_main_context_iteration(nullptr, TRUE);
  return 0;
}
