#include "shell/gtk/tray_item.h"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gdk/gdk.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <string_view>
#include <system_error>
#include <utility>

#include "shell/gtk/activation.h"
#include "shell/gtk/pixbuf.h"
#include "shell/gtk/popup_menu.h"

namespace orvella::shell::gtk {
namespace {

// Interfaces.
constexpr const char* kItemInterface = "org.kde.StatusNotifierItem";
constexpr const char* kWatcherInterface = "org.kde.StatusNotifierWatcher";

// Names and paths.
constexpr const char* kWatcherName = "org.kde.StatusNotifierWatcher";
constexpr const char* kWatcherPath = "/StatusNotifierWatcher";
constexpr const char* kItemPath = "/StatusNotifierItem";
constexpr const char* kMenuPath = "/MenuBar";

// Methods.
constexpr const char* kRegisterItem = "RegisterStatusNotifierItem";

// Property values.
constexpr gsize kMaxTokenBytes = 1024;

constexpr const char* kCategory = "ApplicationStatus";
constexpr const char* kStatus = "Active";
constexpr const char* kPassive = "Passive";

// Some panels draw the image at their own size without scaling, so copies at the usual
// sizes go with the full image. Every copy is square: some panels (swaybar) discard any other.
constexpr std::array<int, 6> kPixmapSizes = {16, 22, 24, 32, 48, 64};

constexpr const char* kIntrospection = R"xml(<node>
  <interface name="org.kde.StatusNotifierItem">
    <property name="Category" type="s" access="read"/>
    <property name="Id" type="s" access="read"/>
    <property name="Title" type="s" access="read"/>
    <property name="Status" type="s" access="read"/>
    <property name="WindowId" type="i" access="read"/>
    <property name="IconThemePath" type="s" access="read"/>
    <property name="IconName" type="s" access="read"/>
    <property name="IconPixmap" type="a(iiay)" access="read"/>
    <property name="OverlayIconName" type="s" access="read"/>
    <property name="OverlayIconPixmap" type="a(iiay)" access="read"/>
    <property name="AttentionIconName" type="s" access="read"/>
    <property name="AttentionIconPixmap" type="a(iiay)" access="read"/>
    <property name="AttentionMovieName" type="s" access="read"/>
    <property name="ToolTip" type="(sa(iiay)ss)" access="read"/>
    <property name="ItemIsMenu" type="b" access="read"/>
    <property name="Menu" type="o" access="read"/>
    <method name="ContextMenu">
      <arg name="x" type="i" direction="in"/>
      <arg name="y" type="i" direction="in"/>
    </method>
    <method name="Activate">
      <arg name="x" type="i" direction="in"/>
      <arg name="y" type="i" direction="in"/>
    </method>
    <method name="SecondaryActivate">
      <arg name="x" type="i" direction="in"/>
      <arg name="y" type="i" direction="in"/>
    </method>
    <method name="Scroll">
      <arg name="delta" type="i" direction="in"/>
      <arg name="orientation" type="s" direction="in"/>
    </method>
    <method name="ProvideXdgActivationToken">
      <arg name="token" type="s" direction="in"/>
    </method>
    <signal name="NewTitle"/>
    <signal name="NewIcon"/>
    <signal name="NewAttentionIcon"/>
    <signal name="NewOverlayIcon"/>
    <signal name="NewToolTip"/>
    <signal name="NewStatus">
      <arg name="status" type="s"/>
    </signal>
  </interface>
</node>)xml";

GDBusInterfaceInfo* interfaceInfo() {
  static GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kIntrospection, nullptr);
  return g_dbus_node_info_lookup_interface(node, kItemInterface);
}

// Runs a GLib callback's body; nothing it throws reaches the main loop.
template <class F>
void guarded(const char* callback, F&& body) {
  try {
    body();
  } catch (...) {
    detail::reportCallbackFailure(callback);
  }
}

bool cancelled(const GError* error) {
  return g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED);
}

// One pixmap entry: ARGB32 in network byte order, that is A, R, G, B for each pixel.
GVariant* pixmapOf(GdkPixbuf* image) {
  const int width = gdk_pixbuf_get_width(image);
  const int height = gdk_pixbuf_get_height(image);
  const int stride = gdk_pixbuf_get_rowstride(image);
  const int channels = gdk_pixbuf_get_n_channels(image);
  const guint8* pixels = gdk_pixbuf_read_pixels(image);
  std::vector<guint8> argb(static_cast<std::size_t>(width) * height * 4);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const guint8* in = pixels + static_cast<std::ptrdiff_t>(y) * stride +
                         static_cast<std::ptrdiff_t>(x) * channels;
      guint8* out = argb.data() + (static_cast<std::size_t>(y) * width + x) * 4;
      out[0] = channels == 4 ? in[3] : 0xff;
      out[1] = in[0];
      out[2] = in[1];
      out[3] = in[2];
    }
  }
  return g_variant_new("(ii@ay)", width, height,
                       g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, argb.data(), argb.size(), 1));
}

// The image centred on a transparent square of its longer side (an odd margin puts the extra
// row below, as the hicolor images have it), then a copy of that square at each of
// kPixmapSizes.
GVariant* pixmapsOf(const Image& image) {
  const int width = static_cast<int>(image.width);
  const int height = static_cast<int>(image.height);
  auto full = pixbufOver(image.rgba, image.width, image.height);
  const int side = std::max(width, height);
  auto square = Ref<GdkPixbuf>::adopt(gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, side, side));
  gdk_pixbuf_fill(square.get(), 0);
  gdk_pixbuf_copy_area(full.get(), 0, 0, width, height, square.get(), (side - width + 1) / 2,
                       (side - height + 1) / 2);
  GVariantBuilder out;
  g_variant_builder_init(&out, G_VARIANT_TYPE("a(iiay)"));
  g_variant_builder_add_value(&out, pixmapOf(square.get()));
  for (const int size : kPixmapSizes) {
    auto scaled =
        Ref<GdkPixbuf>::adopt(gdk_pixbuf_scale_simple(square.get(), size, size, GDK_INTERP_HYPER));
    if (scaled) g_variant_builder_add_value(&out, pixmapOf(scaled.get()));
  }
  return g_variant_ref_sink(g_variant_builder_end(&out));
}

// The folder that holds the hicolor theme with the program's icon, for panels that look the
// icon up by name: the install prefix's share/icons when the program runs installed (from
// <prefix>/bin), else the source tree's icons when it runs from its build folder, else none
// (the panel searches the desktop's usual folders).
std::string iconThemePath(const std::string& iconName) {
  namespace fs = std::filesystem;
  std::error_code error;
  const fs::path self = fs::read_symlink("/proc/self/exe", error);
  const fs::path icon = fs::path("hicolor") / "scalable" / "apps" / (iconName + ".svg");
  for (const fs::path& folder :
       {error ? fs::path() : self.parent_path().parent_path() / "share" / "icons",
        fs::path(ORVELLA_SOURCE_ICONS)}) {
    if (!folder.empty() && fs::is_regular_file(folder / icon, error)) return folder.string();
  }
  return {};
}

GVariant* noPixmaps() { return g_variant_new_array(G_VARIANT_TYPE("(iiay)"), nullptr, 0); }

struct Method {
  std::string_view name;
  void (*handle)(StatusNotifierItem&, GVariant*);
};

}  // namespace

StatusNotifierItem::StatusNotifierItem(AppHandle& app, const config::AppConfig& config,
                                       std::string busName, TrayItemContent content,
                                       TrayItemHandlers handlers)
    : app_(app),
      busName_(std::move(busName)),
      appId_(config.identifier),
      // The hicolor theme holds the icon under the application's identifier.
      iconName_(config.identifier),
      iconThemePath_(iconThemePath(iconName_)),
      content_(std::move(content)),
      handlers_(std::move(handlers)),
      pixmaps_(pixmapsOf(*content_.image)),
      cancellable_(Ref<GCancellable>::adopt(g_cancellable_new())) {
  connect();
}

StatusNotifierItem::~StatusNotifierItem() {
  g_cancellable_cancel(cancellable_.get());
  if (watcherWatch_ != 0) g_bus_unwatch_name(watcherWatch_);
  if (nameOwnership_ != 0) g_bus_unown_name(nameOwnership_);
  menu_.reset();
  if (connection_) {
    if (itemRegistration_ != 0) {
      g_dbus_connection_unregister_object(connection_.get(), itemRegistration_);
    }
    // Replies already queued, such as the one to the menu choice that ended the program, go
    // out before the connection closes; the bus then drops the item's name.
    g_dbus_connection_flush_sync(connection_.get(), nullptr, nullptr);
    g_dbus_connection_close_sync(connection_.get(), nullptr, nullptr);
  }
}

// A connection of the icon's own, so that its bus name and objects come and go with it.
void StatusNotifierItem::connect() {
  g_autoptr(GError) error = nullptr;
  g_autofree gchar* address =
      g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, cancellable_.get(), &error);
  if (address == nullptr) {
    g_message("no session bus, so the notification-area icon is not shown: %s", error->message);
    return;
  }
  g_dbus_connection_new_for_address(
      address,
      static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, cancellable_.get(), &StatusNotifierItem::onConnected, this);
}

void StatusNotifierItem::onConnected(GObject*, GAsyncResult* result, gpointer data) {
  g_autoptr(GError) error = nullptr;
  GDBusConnection* connection = g_dbus_connection_new_for_address_finish(result, &error);
  if (connection == nullptr) {
    if (!cancelled(error)) {
      g_message("no session bus, so the notification-area icon is not shown: %s", error->message);
    }
    return;  // when cancelled, the item is gone
  }
  auto* self = static_cast<StatusNotifierItem*>(data);
  self->connection_ = Ref<GDBusConnection>::adopt(connection);
  g_dbus_connection_set_exit_on_close(connection, FALSE);
  guarded("session bus connected", [&] { self->exportObjects(); });
}

void StatusNotifierItem::exportObjects() {
  static const GDBusInterfaceVTable vtable{
      &StatusNotifierItem::onMethodCall, &StatusNotifierItem::onGetProperty, nullptr, {}};
  g_autoptr(GError) error = nullptr;
  itemRegistration_ = g_dbus_connection_register_object(
      connection_.get(), kItemPath, interfaceInfo(), &vtable, this, nullptr, &error);
  if (itemRegistration_ == 0) {
    g_warning("unable to export the notification-area icon: %s", error->message);
    return;
  }
  auto menu = DbusMenu::exportOn(
      connection_.get(), kMenuPath, content_.menu,
      [this](MenuEntry& entry, std::uint32_t time) { chooseMenuEntry(entry, time); });
  if (!menu) {
    g_warning("%s", menu.error().c_str());
    return;
  }
  menu_ = std::move(*menu);
  ownName();
}

void StatusNotifierItem::ownName() {
  nameOwnership_ = g_bus_own_name_on_connection(
      connection_.get(), busName_.c_str(), G_BUS_NAME_OWNER_FLAGS_DO_NOT_QUEUE,
      [](GDBusConnection*, const gchar*, gpointer data) {
        auto* self = static_cast<StatusNotifierItem*>(data);
        self->nameOwned_ = true;
        guarded("bus name acquired", [&] { self->watchWatcher(); });
      },
      [](GDBusConnection*, const gchar* name, gpointer data) {
        auto* self = static_cast<StatusNotifierItem*>(data);
        if (!self->nameOwned_) g_warning("unable to own the bus name %s", name);
        self->nameOwned_ = false;
      },
      this, nullptr);
}

// Each owner of the watcher's name, the first and every later one (the panel restarted),
// hears of the item.
void StatusNotifierItem::watchWatcher() {
  if (watcherWatch_ != 0) return;
  watcherWatch_ = g_bus_watch_name_on_connection(
      connection_.get(), kWatcherName, G_BUS_NAME_WATCHER_FLAGS_NONE,
      [](GDBusConnection*, const gchar*, const gchar* owner, gpointer data) {
        auto* self = static_cast<StatusNotifierItem*>(data);
        guarded("watcher appeared", [&] {
          self->watcher_ = owner;
          self->registerWithWatcher();
        });
      },
      [](GDBusConnection*, const gchar*, gpointer data) {
        auto* self = static_cast<StatusNotifierItem*>(data);
        self->watcher_.reset();
        // Said once: the desktop may have no panel for such icons at all (GNOME without an
        // extension for them); the program works the same, and the icon appears with a panel.
        if (!std::exchange(self->noPanelReported_, true)) {
          g_message(
              "no panel shows the notification-area icon: nothing owns %s on the session "
              "bus; the icon appears when a panel starts",
              kWatcherName);
        }
      },
      this, nullptr);
}

void StatusNotifierItem::registerWithWatcher() {
  if (!nameOwned_ || !watcher_) return;
  g_dbus_connection_call(connection_.get(), watcher_->c_str(), kWatcherPath, kWatcherInterface,
                         kRegisterItem, g_variant_new("(s)", busName_.c_str()), nullptr,
                         G_DBUS_CALL_FLAGS_NONE, -1, cancellable_.get(),
                         &StatusNotifierItem::onRegistered, this);
}

void StatusNotifierItem::onRegistered(GObject* source, GAsyncResult* result, gpointer) {
  g_autoptr(GError) error = nullptr;
  g_autoptr(GVariant) reply =
      g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
  if (reply == nullptr && !cancelled(error)) {
    g_message("the panel did not take the notification-area icon: %s", error->message);
  }
}

void StatusNotifierItem::onMethodCall(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                                      const gchar* method, GVariant* parameters,
                                      GDBusMethodInvocation* invocation, gpointer data) {
  static constexpr Method kMethods[] = {
      {"Activate",
       [](StatusNotifierItem& self, GVariant* p) { self.activate(PointerEvent::Button::Left, p); }},
      {"SecondaryActivate", [](StatusNotifierItem& self,
                               GVariant* p) { self.activate(PointerEvent::Button::Middle, p); }},
      // The panel shows the menu itself from the Menu property, if it can; one that cannot
      // asks for the item's own.
      {"ContextMenu", [](StatusNotifierItem& self, GVariant* p) { self.showOwnMenu(p); }},
      {"Scroll", [](StatusNotifierItem&, GVariant*) {}},
      {"ProvideXdgActivationToken",
       [](StatusNotifierItem& self, GVariant* p) {
         // A token is a short name; a longer string is no token.
         g_autoptr(GVariant) token = g_variant_get_child_value(p, 0);
         if (g_variant_get_size(token) <= kMaxTokenBytes) {
           self.activationToken_ = g_variant_get_string(token, nullptr);
         }
       }},
  };
  // The bus checked the call against the interface, so the method is one of these. It is
  // answered first: the handler may end the process.
  const auto* found = std::ranges::find(kMethods, std::string_view(method), &Method::name);
  g_dbus_method_invocation_return_value(invocation, nullptr);
  guarded(method, [&] { found->handle(*static_cast<StatusNotifierItem*>(data), parameters); });
}

GVariant* StatusNotifierItem::onGetProperty(GDBusConnection*, const gchar*, const gchar*,
                                            const gchar*, const gchar* property, GError** error,
                                            gpointer data) {
  GVariant* value = static_cast<StatusNotifierItem*>(data)->property(property);
  if (value == nullptr) {
    g_set_error(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_PROPERTY, "no property %s", property);
  }
  return value;
}

GVariant* StatusNotifierItem::property(std::string_view name) const {
  if (name == "Category") return g_variant_new_string(kCategory);
  if (name == "Id") return g_variant_new_string(appId_.c_str());
  if (name == "Title") return g_variant_new_string(content_.title.c_str());
  if (name == "Status") return g_variant_new_string(content_.passive ? kPassive : kStatus);
  if (name == "WindowId") return g_variant_new_int32(0);
  if (name == "IconPixmap") return g_variant_ref(pixmaps_.get());
  if (name == "ToolTip") {
    return g_variant_new("(s@a(iiay)ss)", "", noPixmaps(), content_.tooltip.value_or("").c_str(),
                         "");
  }
  if (name == "ItemIsMenu") return g_variant_new_boolean(content_.itemIsMenu);
  if (name == "Menu") return g_variant_new_object_path(kMenuPath);
  if (name == "OverlayIconPixmap" || name == "AttentionIconPixmap") return noPixmaps();
  if (name == "IconName") return g_variant_new_string(content_.ownImage ? iconName_.c_str() : "");
  if (name == "IconThemePath") return g_variant_new_string(iconThemePath_.c_str());
  if (name == "OverlayIconName" || name == "AttentionIconName" || name == "AttentionMovieName") {
    return g_variant_new_string("");
  }
  return nullptr;
}

// Activate and SecondaryActivate report a released click of the left or middle button at a
// point of the screen; the panel's token, if any, goes with it and is used up.
void StatusNotifierItem::activate(PointerEvent::Button button, GVariant* parameters) {
  gint32 x = 0, y = 0;
  g_variant_get(parameters, "(ii)", &x, &y);
  ActivationScope scope({.token = std::exchange(activationToken_, {}), .time = 0});
  if (!handlers_.pointer) return;
  handlers_.pointer(*this, PointerEvent{.kind = PointerEvent::Kind::Click,
                                        .button = button,
                                        .state = PointerEvent::State::Up,
                                        .position = {double(x), double(y)},
                                        .iconRect = {},
                                        .iconId = busName_});
}

void StatusNotifierItem::showOwnMenu(GVariant* parameters) {
  gint32 x = 0, y = 0;
  g_variant_get(parameters, "(ii)", &x, &y);
  if (gdk_display_get_default() == nullptr) return;  // nowhere to show it
  if (!popup_) {
    popup_ = std::make_unique<PopupMenu>(
        content_.menu,
        [this](MenuEntry& entry, std::uint32_t time) { chooseMenuEntry(entry, time); });
  }
  popup_->showAt(x, y);
}

void StatusNotifierItem::chooseMenuEntry(MenuEntry& entry, std::uint32_t time) {
  ActivationScope scope({.token = std::exchange(activationToken_, {}), .time = time});
  if (handlers_.chosen) handlers_.chosen(entry);
}

void StatusNotifierItem::emitSignal(const char* name, GVariant* parameters) {
  if (!connection_ || itemRegistration_ == 0) {
    if (parameters != nullptr) g_variant_unref(g_variant_ref_sink(parameters));
    return;
  }
  g_dbus_connection_emit_signal(connection_.get(), nullptr, kItemPath, kItemInterface, name,
                                parameters, nullptr);
}

void StatusNotifierItem::show(TrayItemContent content) {
  const bool newIcon = content.image != content_.image;
  const bool newTooltip = content.tooltip != content_.tooltip;
  const bool newTitle = content.title != content_.title;
  const bool newStatus = content.passive != content_.passive;
  const bool newMenu = content.menu != content_.menu;
  content_ = std::move(content);
  if (newIcon) {
    pixmaps_.reset(pixmapsOf(*content_.image));
    emitSignal("NewIcon", nullptr);
  }
  if (newTooltip) emitSignal("NewToolTip", nullptr);
  if (newTitle) emitSignal("NewTitle", nullptr);
  if (newStatus) {
    emitSignal("NewStatus", g_variant_new("(s)", content_.passive ? kPassive : kStatus));
  }
  // The menu's entries may have changed in place as well: it gets a new revision either way.
  if (menu_) menu_->update(content_.menu);
  if (newMenu) popup_.reset();
}

}  // namespace orvella::shell::gtk
