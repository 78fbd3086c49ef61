// The notification-area icon on Linux desktops: a StatusNotifierItem on the session bus with
// its menu over DBusMenu, registered with the panel's StatusNotifierWatcher whenever one is
// there.
#pragma once

#include <gio/gio.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "config/app_config.h"
#include "shell/app.h"
#include "shell/gtk/dbus_menu.h"
#include "shell/gtk/gobject_ref.h"
#include "shell/tray.h"
#include "shell/tray_model.h"

namespace orvella::shell::gtk {

class PopupMenu;

// What an item shows, as the panel reads it from the item's properties and its menu.
struct TrayItemContent {
  std::shared_ptr<const Image> image;
  // Whether the image is the program's own, which panels may also look up by name in the icon
  // theme (and some prefer to): any other image goes by its pixels alone.
  bool ownImage = true;
  std::optional<std::string> tooltip;
  std::string title;
  bool passive = false;  // the panel may hide a passive item
  bool itemIsMenu = false;
  std::shared_ptr<const MenuNode> menu;
};

struct TrayItemHandlers {
  std::function<void(TrayIcon&, const PointerEvent&)> pointer;
  std::function<void(MenuEntry&)> chosen;
};

class StatusNotifierItem final : public TrayIcon {
 public:
  // Starts on a connection of its own to the session bus: exports the item and its menu, owns
  // the bus name `busName` and registers with each watcher that appears. Without a session bus
  // it waits for nothing and shows nowhere.
  StatusNotifierItem(AppHandle& app, const config::AppConfig& config, std::string busName,
                     TrayItemContent content, TrayItemHandlers handlers);

  // Shows `content` from now on, and tells the panel what changed with the item's signals; the
  // menu gets a new revision.
  void show(TrayItemContent content);
  // The menu's entries changed in place: a new revision.
  void menusChanged() {
    if (menu_) menu_->update(content_.menu);
  }
  StatusNotifierItem(const StatusNotifierItem&) = delete;
  StatusNotifierItem& operator=(const StatusNotifierItem&) = delete;
  ~StatusNotifierItem() override;

  const std::string& id() const override { return busName_; }
  AppHandle& app() override { return app_; }

 private:
  static void onConnected(GObject* source, GAsyncResult* result, gpointer self);
  static void onMethodCall(GDBusConnection*, const gchar* sender, const gchar* path,
                           const gchar* interface, const gchar* method, GVariant* parameters,
                           GDBusMethodInvocation* invocation, gpointer self);
  static GVariant* onGetProperty(GDBusConnection*, const gchar* sender, const gchar* path,
                                 const gchar* interface, const gchar* property, GError** error,
                                 gpointer self);
  static void onRegistered(GObject* source, GAsyncResult* result, gpointer self);

  // The steps of start-up, in order.
  void connect();
  void exportObjects();
  void ownName();
  void watchWatcher();
  void registerWithWatcher();

  GVariant* property(std::string_view name) const;
  void activate(PointerEvent::Button button, GVariant* parameters);
  // ContextMenu: the menu drawn by the program at the panel's point.
  void showOwnMenu(GVariant* parameters);
  void chooseMenuEntry(MenuEntry& entry, std::uint32_t time);
  void emitSignal(const char* name, GVariant* parameters);

  AppHandle& app_;
  std::string busName_;
  std::string appId_;
  std::string iconName_;
  std::string iconThemePath_;
  TrayItemContent content_;
  TrayItemHandlers handlers_;
  struct VariantUnref {
    void operator()(GVariant* value) const { g_variant_unref(value); }
  };
  std::unique_ptr<GVariant, VariantUnref> pixmaps_;  // IconPixmap, made once

  Ref<GCancellable> cancellable_;
  Ref<GDBusConnection> connection_;
  unsigned itemRegistration_ = 0;
  std::unique_ptr<DbusMenu> menu_;
  std::unique_ptr<PopupMenu> popup_;  // made at the first ContextMenu
  unsigned nameOwnership_ = 0;
  unsigned watcherWatch_ = 0;
  bool nameOwned_ = false;
  bool noPanelReported_ = false;
  std::optional<std::string> watcher_;  // the unique name of the watcher's owner
  std::string activationToken_;         // handed over by the panel for the next activation
};

}  // namespace orvella::shell::gtk
