#include "shell/gtk/dbus_menu.h"

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <algorithm>
#include <exception>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "shell/gtk/gobject_ref.h"
#include "shell/gtk/pixbuf.h"

namespace orvella::shell::gtk {
namespace {

// Interfaces.
constexpr const char* kInterface = "com.canonical.dbusmenu";

// Errors.
constexpr const char* kInvalidArgs = "org.freedesktop.DBus.Error.InvalidArgs";

// Events.
constexpr std::string_view kClicked = "clicked";

constexpr std::int32_t kRootId = 0;
constexpr const char* kLayoutUpdated = "LayoutUpdated";

constexpr const char* kIntrospection = R"xml(<node>
  <interface name="com.canonical.dbusmenu">
    <property name="Version" type="u" access="read"/>
    <property name="TextDirection" type="s" access="read"/>
    <property name="Status" type="s" access="read"/>
    <property name="IconThemePath" type="as" access="read"/>
    <method name="GetLayout">
      <arg type="i" name="parentId" direction="in"/>
      <arg type="i" name="recursionDepth" direction="in"/>
      <arg type="as" name="propertyNames" direction="in"/>
      <arg type="u" name="revision" direction="out"/>
      <arg type="(ia{sv}av)" name="layout" direction="out"/>
    </method>
    <method name="GetGroupProperties">
      <arg type="ai" name="ids" direction="in"/>
      <arg type="as" name="propertyNames" direction="in"/>
      <arg type="a(ia{sv})" name="properties" direction="out"/>
    </method>
    <method name="GetProperty">
      <arg type="i" name="id" direction="in"/>
      <arg type="s" name="name" direction="in"/>
      <arg type="v" name="value" direction="out"/>
    </method>
    <method name="Event">
      <arg type="i" name="id" direction="in"/>
      <arg type="s" name="eventId" direction="in"/>
      <arg type="v" name="data" direction="in"/>
      <arg type="u" name="timestamp" direction="in"/>
    </method>
    <method name="EventGroup">
      <arg type="a(isvu)" name="events" direction="in"/>
      <arg type="ai" name="idErrors" direction="out"/>
    </method>
    <method name="AboutToShow">
      <arg type="i" name="id" direction="in"/>
      <arg type="b" name="needUpdate" direction="out"/>
    </method>
    <method name="AboutToShowGroup">
      <arg type="ai" name="ids" direction="in"/>
      <arg type="ai" name="updatesNeeded" direction="out"/>
      <arg type="ai" name="idErrors" direction="out"/>
    </method>
    <signal name="ItemsPropertiesUpdated">
      <arg type="a(ia{sv})" name="updatedProps"/>
      <arg type="a(ias)" name="removedProps"/>
    </signal>
    <signal name="LayoutUpdated">
      <arg type="u" name="revision"/>
      <arg type="i" name="parent"/>
    </signal>
    <signal name="ItemActivationRequested">
      <arg type="i" name="id"/>
      <arg type="u" name="timestamp"/>
    </signal>
  </interface>
</node>)xml";

GDBusInterfaceInfo* interfaceInfo() {
  static GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kIntrospection, nullptr);
  return g_dbus_node_info_lookup_interface(node, kInterface);
}

// In a label "_" marks the access key; a literal one is written twice.
std::string escapeLabel(std::string_view label) {
  std::string out;
  for (const char c : label) {
    out += c;
    if (c == '_') out += '_';
  }
  return out;
}

const char* modifierName(Accelerator::Modifier modifier) {
  switch (modifier) {
    case Accelerator::Modifier::Control:
      return "Control";
    case Accelerator::Modifier::Alt:
      return "Alt";
    case Accelerator::Modifier::Shift:
      return "Shift";
    case Accelerator::Modifier::Super:
      return "Super";
  }
  return "";
}

// A shortcut is a list of key chords, each its modifiers and then its key.
GVariant* shortcutOf(const std::string& accelerator) {
  const auto parsed = parseAccelerator(accelerator);  // checked when the item was made
  GVariantBuilder chord;
  g_variant_builder_init(&chord, G_VARIANT_TYPE("as"));
  if (parsed) {
    for (const auto modifier : parsed->modifiers) {
      g_variant_builder_add(&chord, "s", modifierName(modifier));
    }
    g_variant_builder_add(&chord, "s", parsed->key.c_str());
  }
  GVariantBuilder chords;
  g_variant_builder_init(&chords, G_VARIANT_TYPE("aas"));
  g_variant_builder_add_value(&chords, g_variant_builder_end(&chord));
  return g_variant_builder_end(&chords);
}

// A menu entry's icon as PNG bytes, which DBusMenu carries in "icon-data".
GVariant* pngOf(const Image& image) {
  auto pixbuf = pixbufOver(image.rgba, image.width, image.height);
  gchar* png = nullptr;
  gsize size = 0;
  if (!pixbuf || !gdk_pixbuf_save_to_buffer(pixbuf.get(), &png, &size, "png", nullptr, nullptr)) {
    return nullptr;
  }
  return g_variant_new_from_data(G_VARIANT_TYPE("ay"), png, size, TRUE, g_free, png);
}

void returnUnknown(GDBusMethodInvocation* invocation, std::int32_t id) {
  g_dbus_method_invocation_return_dbus_error(
      invocation, kInvalidArgs, ("there is no menu entry " + std::to_string(id)).c_str());
}

std::vector<std::int32_t> idsOf(GVariant* array) {
  gsize count = 0;
  const auto* ids =
      static_cast<const gint32*>(g_variant_get_fixed_array(array, &count, sizeof(gint32)));
  return {ids, ids + count};
}

GVariant* idArray(std::span<const std::int32_t> ids) {
  return g_variant_new_fixed_array(G_VARIANT_TYPE_INT32, ids.data(), ids.size(),
                                   sizeof(std::int32_t));
}

struct Method {
  std::string_view name;
  void (DbusMenu::*handle)(GVariant*, GDBusMethodInvocation*);
};

}  // namespace

class PropertyFilter {
 public:
  explicit PropertyFilter(GVariant* names) {
    gsize count = 0;
    g_autofree const gchar** list = g_variant_get_strv(names, &count);
    for (gsize i = 0; i < count; ++i) names_.emplace_back(list[i]);
  }
  // An empty list asks for every property.
  bool wants(std::string_view name) const {
    return names_.empty() || std::ranges::find(names_, name) != names_.end();
  }

 private:
  std::vector<std::string> names_;
};

// Walks the entries of `menu` and their submenus in the layout's order until `visit` says
// to stop.
template <class Visit>
bool walk(const MenuNode& menu, Visit&& visit) {
  for (const auto& entry : menu.entries) {
    if (!visit(entry)) return false;
    if (entry->submenu && !walk(*entry->submenu, visit)) return false;
  }
  return true;
}

std::int32_t DbusMenu::idOf(const std::shared_ptr<MenuEntry>& entry) const {
  const auto [at, added] = ids_.try_emplace(entry, nextId_);
  if (added) ++nextId_;
  return at->second;
}

MenuEntry* DbusMenu::entryOf(std::int32_t id) const {
  MenuEntry* found = nullptr;
  walk(*menu_, [&](const std::shared_ptr<MenuEntry>& entry) {
    if (idOf(entry) == id) found = entry.get();
    return found == nullptr;
  });
  return found;
}

bool DbusMenu::exists(std::int32_t id) const { return id == kRootId || entryOf(id) != nullptr; }

std::vector<std::int32_t> DbusMenu::allIds() const {
  std::vector<std::int32_t> ids{kRootId};
  walk(*menu_, [&](const std::shared_ptr<MenuEntry>& entry) {
    ids.push_back(idOf(entry));
    return true;
  });
  return ids;
}

// The properties of the root (0) or of the entry `id`.
GVariant* DbusMenu::propertiesOf(std::int32_t id, const PropertyFilter& filter) const {
  GVariantBuilder props;
  g_variant_builder_init(&props, G_VARIANT_TYPE("a{sv}"));
  auto add = [&](const char* name, GVariant* value) {
    if (value == nullptr) return;
    g_autoptr(GVariant) owned = g_variant_ref_sink(value);
    if (filter.wants(name)) g_variant_builder_add(&props, "{sv}", name, owned);
  };
  const MenuEntry* entry = entryOf(id);
  if (entry == nullptr) {
    add("children-display", g_variant_new_string("submenu"));
    return g_variant_builder_end(&props);
  }
  using Kind = MenuEntry::Kind;
  if (entry->kind == Kind::separator) {
    add("type", g_variant_new_string("separator"));
    add("visible", g_variant_new_boolean(TRUE));
    return g_variant_builder_end(&props);
  }
  add("label", g_variant_new_string(escapeLabel(entry->text).c_str()));
  add("enabled", g_variant_new_boolean(entry->enabled));
  add("visible", g_variant_new_boolean(TRUE));
  if (entry->accelerator) add("shortcut", shortcutOf(*entry->accelerator));
  if (entry->kind == Kind::check) {
    add("toggle-type", g_variant_new_string("checkmark"));
    add("toggle-state", g_variant_new_int32(entry->checked ? 1 : 0));
  }
  if (entry->kind == Kind::submenu) add("children-display", g_variant_new_string("submenu"));
  if (entry->kind == Kind::icon && entry->icon) add("icon-data", pngOf(*entry->icon));
  return g_variant_builder_end(&props);
}

GVariant* DbusMenu::layoutOf(std::int32_t id, std::int32_t depth,
                             const PropertyFilter& filter) const {
  GVariantBuilder children;
  g_variant_builder_init(&children, G_VARIANT_TYPE("av"));
  const MenuEntry* entry = entryOf(id);
  const MenuNode* below = id == kRootId ? menu_.get() : entry->submenu.get();
  if (below != nullptr && depth != 0) {
    for (const auto& child : below->entries) {
      g_variant_builder_add(&children, "v", layoutOf(idOf(child), depth - 1, filter));
    }
  }
  return g_variant_new("(i@a{sv}av)", id, propertiesOf(id, filter), &children);
}

Result<std::unique_ptr<DbusMenu>> DbusMenu::exportOn(GDBusConnection* connection,
                                                     const std::string& path,
                                                     std::shared_ptr<const MenuNode> menu,
                                                     Chosen chosen) {
  std::unique_ptr<DbusMenu> self(
      new DbusMenu(connection, path, std::move(menu), std::move(chosen)));
  static const GDBusInterfaceVTable vtable{
      &DbusMenu::onMethodCall, &DbusMenu::onGetProperty, nullptr, {}};
  g_autoptr(GError) error = nullptr;
  self->registration_ = g_dbus_connection_register_object(connection, path.c_str(), interfaceInfo(),
                                                          &vtable, self.get(), nullptr, &error);
  if (self->registration_ == 0) {
    return std::unexpected("unable to export the menu at " + path + ": " + error->message);
  }
  return self;
}

DbusMenu::DbusMenu(GDBusConnection* connection, std::string path,
                   std::shared_ptr<const MenuNode> menu, Chosen chosen)
    : connection_(connection),
      path_(std::move(path)),
      menu_(std::move(menu)),
      chosen_(std::move(chosen)) {}

void DbusMenu::update(std::shared_ptr<const MenuNode> menu) {
  menu_ = std::move(menu);
  // Entries that are gone give their ids up for good: a panel's late click on one is refused.
  std::erase_if(ids_, [](const auto& id) { return id.first.expired(); });
  ++revision_;
  g_dbus_connection_emit_signal(connection_, nullptr, path_.c_str(), kInterface, kLayoutUpdated,
                                g_variant_new("(ui)", revision_, kRootId), nullptr);
}

DbusMenu::~DbusMenu() {
  if (registration_ != 0) g_dbus_connection_unregister_object(connection_, registration_);
}

void DbusMenu::onMethodCall(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                            const gchar* method, GVariant* parameters,
                            GDBusMethodInvocation* invocation, gpointer self) {
  static constexpr Method kMethods[] = {
      {"GetLayout", &DbusMenu::getLayout},
      {"GetGroupProperties", &DbusMenu::getGroupProperties},
      {"GetProperty", &DbusMenu::getProperty},
      {"Event", &DbusMenu::event},
      {"EventGroup", &DbusMenu::eventGroup},
      {"AboutToShow", &DbusMenu::aboutToShow},
      {"AboutToShowGroup", &DbusMenu::aboutToShowGroup},
  };
  // The bus checked the call against the interface, so the method is one of these.
  const auto* found = std::ranges::find(kMethods, std::string_view(method), &Method::name);
  try {
    (static_cast<DbusMenu*>(self)->*(found->handle))(parameters, invocation);
  } catch (...) {
    detail::reportCallbackFailure(method);
  }
}

GVariant* DbusMenu::onGetProperty(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                                  const gchar* property, GError** error, gpointer) {
  const std::string_view name = property;
  if (name == "Version") return g_variant_new_uint32(3);
  if (name == "TextDirection") return g_variant_new_string("ltr");
  if (name == "Status") return g_variant_new_string("normal");
  if (name == "IconThemePath") return g_variant_new_strv(nullptr, 0);
  g_set_error(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_PROPERTY, "no property %s", property);
  return nullptr;
}

void DbusMenu::getLayout(GVariant* parameters, GDBusMethodInvocation* invocation) {
  std::int32_t parent = 0, depth = 0;
  g_autoptr(GVariant) names = nullptr;
  g_variant_get(parameters, "(ii@as)", &parent, &depth, &names);
  if (!exists(parent)) return returnUnknown(invocation, parent);
  g_dbus_method_invocation_return_value(
      invocation,
      g_variant_new("(u@(ia{sv}av))", revision_, layoutOf(parent, depth, PropertyFilter(names))));
}

void DbusMenu::getGroupProperties(GVariant* parameters, GDBusMethodInvocation* invocation) {
  g_autoptr(GVariant) ids = nullptr;
  g_autoptr(GVariant) names = nullptr;
  g_variant_get(parameters, "(@ai@as)", &ids, &names);
  const PropertyFilter filter(names);
  std::vector<std::int32_t> wanted = idsOf(ids);
  // An empty list asks for every entry.
  if (wanted.empty()) wanted = allIds();
  GVariantBuilder out;
  g_variant_builder_init(&out, G_VARIANT_TYPE("a(ia{sv})"));
  for (const std::int32_t id : wanted) {
    if (exists(id)) {
      g_variant_builder_add(&out, "(i@a{sv})", id, propertiesOf(id, filter));
    }
  }
  g_dbus_method_invocation_return_value(invocation, g_variant_new("(a(ia{sv}))", &out));
}

void DbusMenu::getProperty(GVariant* parameters, GDBusMethodInvocation* invocation) {
  std::int32_t id = 0;
  const gchar* name = nullptr;
  g_variant_get(parameters, "(i&s)", &id, &name);
  if (!exists(id)) return returnUnknown(invocation, id);
  const char* names[] = {name, nullptr};
  g_autoptr(GVariant) filterNames = g_variant_ref_sink(g_variant_new_strv(names, 1));
  g_autoptr(GVariant) props = g_variant_ref_sink(propertiesOf(id, PropertyFilter(filterNames)));
  g_autoptr(GVariant) value = g_variant_lookup_value(props, name, nullptr);
  if (value == nullptr) {
    return g_dbus_method_invocation_return_dbus_error(
        invocation, kInvalidArgs,
        ("menu entry " + std::to_string(id) + " has no property " + name).c_str());
  }
  g_dbus_method_invocation_return_value(invocation, g_variant_new("(v)", value));
}

void DbusMenu::event(GVariant* parameters, GDBusMethodInvocation* invocation) {
  std::int32_t id = 0;
  const gchar* eventId = nullptr;
  guint32 time = 0;
  g_autoptr(GVariant) data = nullptr;
  g_variant_get(parameters, "(i&svu)", &id, &eventId, &data, &time);
  if (!exists(id)) return returnUnknown(invocation, id);
  // Answered first: the command may end the process.
  const std::string kind = eventId;
  g_dbus_method_invocation_return_value(invocation, nullptr);
  dispatch(id, kind.c_str(), time);
}

void DbusMenu::eventGroup(GVariant* parameters, GDBusMethodInvocation* invocation) {
  struct Pending {
    std::int32_t id;
    std::string kind;
    guint32 time;
  };
  std::vector<Pending> pending;
  std::vector<std::int32_t> unknown;
  g_autoptr(GVariantIter) events = nullptr;
  g_variant_get(parameters, "(a(isvu))", &events);
  std::int32_t id = 0;
  const gchar* eventId = nullptr;
  GVariant* data = nullptr;
  guint32 time = 0;
  while (g_variant_iter_loop(events, "(i&svu)", &id, &eventId, &data, &time)) {
    if (exists(id)) {
      pending.push_back({id, eventId, time});
    } else {
      unknown.push_back(id);
    }
  }
  g_dbus_method_invocation_return_value(invocation, g_variant_new("(@ai)", idArray(unknown)));
  for (const auto& event : pending) dispatch(event.id, event.kind.c_str(), event.time);
}

void DbusMenu::aboutToShow(GVariant* parameters, GDBusMethodInvocation* invocation) {
  std::int32_t id = 0;
  g_variant_get(parameters, "(i)", &id);
  if (!exists(id)) return returnUnknown(invocation, id);
  g_dbus_method_invocation_return_value(invocation, g_variant_new("(b)", FALSE));
}

void DbusMenu::aboutToShowGroup(GVariant* parameters, GDBusMethodInvocation* invocation) {
  g_autoptr(GVariant) ids = nullptr;
  g_variant_get(parameters, "(@ai)", &ids);
  std::vector<std::int32_t> unknown;
  for (const std::int32_t id : idsOf(ids)) {
    if (!exists(id)) unknown.push_back(id);
  }
  g_dbus_method_invocation_return_value(invocation,
                                        g_variant_new("(@ai@ai)", idArray({}), idArray(unknown)));
}

bool DbusMenu::dispatch(std::int32_t id, const char* eventId, std::uint32_t time) {
  if (!exists(id)) return false;
  MenuEntry* entry = entryOf(id);
  if (entry == nullptr || eventId != kClicked) return true;
  // The entry stays alive through the call, whatever the handler changes.
  const auto held = menu_;
  if (entry->enabled && chosen_) chosen_(*entry, time);
  return true;
}

}  // namespace orvella::shell::gtk
