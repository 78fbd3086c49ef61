// A menu exported on D-Bus with the DBusMenu protocol (com.canonical.dbusmenu), which the
// panels of StatusNotifierItem hosts read to draw an item's menu and tell back what was chosen.
#pragma once

#include <gio/gio.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "shell/menu_model.h"
#include "shell/result.h"
#include "shell/tray.h"

namespace orvella::shell::gtk {

class PropertyFilter;

class DbusMenu {
 public:
  // Called when the user chooses an enabled entry, with the time of the panel's click (0 when
  // the panel gave none).
  using Chosen = std::function<void(MenuEntry&, std::uint32_t time)>;

  // Exports `menu` on `connection` at `path`. Under the root 0 each entry gets an id the first
  // time the layout shows it (1, 2, ... in the layout's order) and keeps it across revisions.
  // The export ends with this object.
  static Result<std::unique_ptr<DbusMenu>> exportOn(GDBusConnection* connection,
                                                    const std::string& path,
                                                    std::shared_ptr<const MenuNode> menu,
                                                    Chosen chosen);
  // The menu changed, or `menu` replaces it: a new revision, announced with LayoutUpdated.
  void update(std::shared_ptr<const MenuNode> menu);
  std::uint32_t revision() const { return revision_; }
  DbusMenu(const DbusMenu&) = delete;
  DbusMenu& operator=(const DbusMenu&) = delete;
  ~DbusMenu();

 private:
  DbusMenu(GDBusConnection* connection, std::string path, std::shared_ptr<const MenuNode> menu,
           Chosen chosen);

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

  // The entries the menu reaches by id, made once for a call: every lookup of the call is one
  // find, and the walk goes no further than the menu limits.
  class Index;
  Index index() const;
  std::int32_t idOf(const std::shared_ptr<MenuEntry>& entry) const;
  // The properties of the root (`entry` null) or of an entry.
  GVariant* propertiesOf(const MenuEntry* entry, const PropertyFilter& filter) const;
  GVariant* layoutOf(std::int32_t id, const MenuEntry* entry, std::int32_t depth,
                     const PropertyFilter& filter, std::size_t level, std::size_t& budget) const;
  // An icon as PNG bytes at the size menus show, made once per image.
  GVariant* iconOf(const std::shared_ptr<const Image>& image) const;
  // Reports a click on the entry `id`: false when there is no such entry.
  bool dispatch(const Index& index, std::int32_t id, const char* eventId, std::uint32_t time);

  GDBusConnection* connection_;  // the owner of this object keeps it alive
  std::string path_;
  std::shared_ptr<const MenuNode> menu_;
  // Keyed by the entry's ownership, not its address: an entry made where a freed one lay is
  // another entry, with an id of its own.
  mutable std::map<std::weak_ptr<MenuEntry>, std::int32_t, std::owner_less<>> ids_;
  mutable std::int32_t nextId_ = 1;
  struct VariantUnref {
    void operator()(GVariant* value) const { g_variant_unref(value); }
  };
  mutable std::map<std::weak_ptr<const Image>, std::unique_ptr<GVariant, VariantUnref>,
                   std::owner_less<>>
      icons_;
  std::uint32_t revision_ = 1;
  Chosen chosen_;
  unsigned registration_ = 0;
  unsigned filter_ = 0;  // refuses oversized calls on the bus library's thread
};

}  // namespace orvella::shell::gtk
