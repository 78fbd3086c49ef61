// A menu exported on D-Bus with the DBusMenu protocol (com.canonical.dbusmenu), which the
// panels of StatusNotifierItem hosts read to draw an item's menu and tell back what was chosen.
#pragma once

#include <gio/gio.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "shell/result.h"
#include "shell/tray.h"

namespace orvella::shell::gtk {

class DbusMenu {
 public:
  // Called when the user chooses an enabled entry, with the time of the panel's click (0 when
  // the panel gave none).
  using Chosen = std::function<void(const MenuItem&, std::uint32_t time)>;

  // Exports `menu` on `connection` at `path`; the entries get the ids 1, 2, ... in order under
  // the root 0. The export ends with this object.
  static Result<std::unique_ptr<DbusMenu>> exportOn(GDBusConnection* connection,
                                                    const std::string& path,
                                                    std::shared_ptr<const Menu> menu,
                                                    Chosen chosen);
  DbusMenu(const DbusMenu&) = delete;
  DbusMenu& operator=(const DbusMenu&) = delete;
  ~DbusMenu();

 private:
  DbusMenu(GDBusConnection* connection, std::shared_ptr<const Menu> menu, Chosen chosen);

  static void onMethodCall(GDBusConnection*, const gchar* sender, const gchar* path,
                           const gchar* interface, const gchar* method, GVariant* parameters,
                           GDBusMethodInvocation* invocation, gpointer self);
  static GVariant* onGetProperty(GDBusConnection*, const gchar* sender, const gchar* path,
                                 const gchar* interface, const gchar* property, GError** error,
                                 gpointer self);

  void getLayout(GVariant* parameters, GDBusMethodInvocation* invocation);
  void getGroupProperties(GVariant* parameters, GDBusMethodInvocation* invocation);
  void getProperty(GVariant* parameters, GDBusMethodInvocation* invocation);
  void event(GVariant* parameters, GDBusMethodInvocation* invocation);
  void eventGroup(GVariant* parameters, GDBusMethodInvocation* invocation);
  void aboutToShow(GVariant* parameters, GDBusMethodInvocation* invocation);
  void aboutToShowGroup(GVariant* parameters, GDBusMethodInvocation* invocation);

  bool exists(std::int32_t id) const;
  // Reports a click on the entry `id`: false when there is no such entry.
  bool dispatch(std::int32_t id, const char* eventId, std::uint32_t time);

  GDBusConnection* connection_;  // the owner of this object keeps it alive
  std::shared_ptr<const Menu> menu_;
  Chosen chosen_;
  unsigned registration_ = 0;
};

}  // namespace orvella::shell::gtk
