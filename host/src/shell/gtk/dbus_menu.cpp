/*
 * Exports a MenuNode tree on a D-Bus connection under the com.canonical.dbusmenu interface, so
 * that a panel can read the menu and click its entries. exportOn registers the object and adds a
 * connection filter that drops oversized calls before they reach the event loop, and onMethodCall
 * sends each method to a member handler. Each handler builds a fresh Index of the current menu,
 * which gives entries stable integer ids through the ids_ map, and keeps its reply within fixed
 * size limits. update swaps in a new menu, forgets the ids of entries that no longer exist and
 * emits LayoutUpdated with a raised revision. Clicks pass through dispatch to the chosen_
 * callback.
 */
#include "shell/gtk/dbus_menu.h"

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <algorithm>
#include <exception>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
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

// Id 0 stands for the menu itself, never a MenuEntry; Index::exists accepts it although
// Index::find returns null for it.
constexpr std::int32_t kRootId = 0;
// The signal update emits so that panels read the layout again.
constexpr const char* kLayoutUpdated = "LayoutUpdated";

// What a caller may send in one call: every entry a menu may reach and the root, a few property
// names (the protocol has about a dozen), a few events. A larger call is refused unread.
constexpr gsize kMaxIds = kMaxMenuReach + 1;
// Caps the property-name list of GetLayout, GetGroupProperties and GetProperty's one-name filter.
constexpr gsize kMaxPropertyNames = 32;
// Caps the number of events one EventGroup call may carry.
constexpr gsize kMaxEvents = 64;
// No panel's call comes near this size; a larger one is refused before the menu sees it.
constexpr gsize kMaxCallBytes = gsize{64} * 1024;
// A reply stays far below the bus's message limit (128 MiB).
constexpr gsize kMaxReplyBytes = gsize{32} * 1024 * 1024;
// Menus show icons at 16 px, twice that on a dense screen; bigger ones are sent scaled down.
constexpr int kMaxIconSide = 48;

// The interface description used at registration, so GDBus checks each call's argument types
// against it before onMethodCall runs.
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

// Parsed once, on first use, and kept for the life of the process.
GDBusInterfaceInfo* interfaceInfo() {
  static GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kIntrospection, nullptr);
  return g_dbus_node_info_lookup_interface(node, kInterface);
}

// In a label "_" marks the access key; a literal one is written twice.
std::string escapeLabel(std::string_view label) {
  // Doubles each underscore, so "Save_As" becomes "Save__As" and shows a literal underscore with
  // no access key.
  std::string out;
  for (const char c : label) {
    out += c;
    if (c == '_') out += '_';
  }
  return out;
}

// A value outside the four cases gives an empty string.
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
  // A parse failure still yields one chord with no elements, [[]]; a Control modifier with key "S"
  // gives [["Control","S"]].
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

// A menu entry's icon as PNG bytes, which DBusMenu carries in "icon-data", at most
// kMaxIconSide pixels a side.
GVariant* pngOf(const Image& image) {
  // A failed wrap of the RGBA bytes yields null, and propertiesOf then sends no icon-data.
  auto pixbuf = pixbufOver(image.rgba, image.width, image.height);
  if (!pixbuf) return nullptr;
  // The scale keeps the aspect ratio: a 96 by 64 image gives side 96 and becomes 48 by 32, and no
  // side drops below 1.
  const int side = static_cast<int>(std::max(image.width, image.height));
  if (side > kMaxIconSide) {
    const auto scaled = [&](std::uint32_t length) {
      return std::max(1, static_cast<int>(length) * kMaxIconSide / side);
    };
    pixbuf = Ref<GdkPixbuf>::adopt(gdk_pixbuf_scale_simple(
        pixbuf.get(), scaled(image.width), scaled(image.height), GDK_INTERP_BILINEAR));
    if (!pixbuf) return nullptr;
  }
  gchar* png = nullptr;
  gsize size = 0;
  if (!gdk_pixbuf_save_to_buffer(pixbuf.get(), &png, &size, "png", nullptr, nullptr)) {
    return nullptr;
  }
  // The variant takes over the PNG buffer, and g_free releases it when the variant is freed.
  return g_variant_new_from_data(G_VARIANT_TYPE("ay"), png, size, TRUE, g_free, png);
}

// Used when an id is neither the root nor an entry the current menu reaches.
void returnUnknown(GDBusMethodInvocation* invocation, std::int32_t id) {
  g_dbus_method_invocation_return_dbus_error(
      invocation, kInvalidArgs, ("there is no menu entry " + std::to_string(id)).c_str());
}

// The message names the limit, such as "at most 32 property names in one call".
void returnTooMany(GDBusMethodInvocation* invocation, const char* what, gsize limit) {
  g_dbus_method_invocation_return_dbus_error(
      invocation, kInvalidArgs,
      ("at most " + std::to_string(limit) + " " + what + " in one call").c_str());
}

// Sends `reply`, or an error when it would not fit in a message.
void returnBounded(GDBusMethodInvocation* invocation, GVariant* reply) {
  // The floating reply is sunk first, so it is freed whether it is sent or refused.
  g_autoptr(GVariant) owned = g_variant_ref_sink(reply);
  if (g_variant_get_size(owned) > kMaxReplyBytes) {
    return g_dbus_method_invocation_return_dbus_error(invocation, kInvalidArgs,
                                                      "the menu is too large to send");
  }
  g_dbus_method_invocation_return_value(invocation, owned);
}

// The ids of an "ai" argument, each once, in the order first given.
std::vector<std::int32_t> idsOf(GVariant* array) {
  // Reads the ints in place without copying the array and drops repeats: [3, 5, 3] becomes [3, 5].
  gsize count = 0;
  const auto* ids =
      static_cast<const gint32*>(g_variant_get_fixed_array(array, &count, sizeof(gint32)));
  std::vector<std::int32_t> out;
  std::unordered_set<std::int32_t> seen;
  for (gsize i = 0; i < count; ++i) {
    if (seen.insert(ids[i]).second) out.push_back(ids[i]);
  }
  return out;
}

// Returns a floating variant that the enclosing g_variant_new takes over.
GVariant* idArray(std::span<const std::int32_t> ids) {
  return g_variant_new_fixed_array(G_VARIANT_TYPE_INT32, ids.data(), ids.size(),
                                   sizeof(std::int32_t));
}

// The int32 argument at `index`. The arguments are taken apart one by one, never with
// g_variant_get: that checks the whole message from the bus before it hands anything over, a cost
// that grows with what the caller sent.
std::int32_t intArg(GVariant* parameters, gsize index) {
  // The type is already checked by GDBus against the interface, so no check is made here.
  g_autoptr(GVariant) value = g_variant_get_child_value(parameters, index);
  return g_variant_get_int32(value);
}

// The string argument at `index`, unless it is longer than any name of the protocol.
constexpr gsize kMaxNameBytes = 256;
std::optional<std::string> shortStringArg(GVariant* parameters, gsize index) {
  g_autoptr(GVariant) value = g_variant_get_child_value(parameters, index);
  // The serialized size counts the terminating nul, so at most 255 characters pass; the check
  // comes before any copy.
  if (g_variant_get_size(value) > kMaxNameBytes) return std::nullopt;
  return std::string(g_variant_get_string(value, nullptr));
}

// One row of the method table: a D-Bus method name and the member that answers it.
struct Method {
  std::string_view name;
  void (DbusMenu::*handle)(GVariant*, GDBusMethodInvocation*);
};

// Runs on the bus library's own thread for every message of the connection, before any of it
// reaches the event loop: a call to the menu larger than kMaxCallBytes is answered with an
// error there and dropped. The library hands the loop a call's arguments as a tree of values
// (about 80 MB and a tenth of a second to free for a hundred thousand events), so a refusal in
// the menu's own handler would already have cost the loop that much.
GDBusMessage* refuseOversizedCalls(GDBusConnection* connection, GDBusMessage* message,
                                   gboolean incoming, gpointer menuPath) {
  // Outgoing messages, non-calls and calls to other object paths pass untouched; menuPath is the
  // string exportOn allocated for this filter.
  if (!incoming || g_dbus_message_get_message_type(message) != G_DBUS_MESSAGE_TYPE_METHOD_CALL ||
      g_strcmp0(g_dbus_message_get_path(message), static_cast<std::string*>(menuPath)->c_str()) !=
          0) {
    return message;
  }
  GVariant* body = g_dbus_message_get_body(message);
  // Calls with no body, or with one within the limit, go on to the event loop.
  if (body == nullptr || g_variant_get_size(body) <= kMaxCallBytes) return message;
  // An error reply is sent only when the caller expects a reply at all.
  if ((g_dbus_message_get_flags(message) & G_DBUS_MESSAGE_FLAGS_NO_REPLY_EXPECTED) == 0) {
    const std::string refusal =
        "at most " + std::to_string(kMaxCallBytes) + " bytes of arguments in one call";
    g_autoptr(GDBusMessage) reply =
        g_dbus_message_new_method_error_literal(message, kInvalidArgs, refusal.c_str());
    g_dbus_connection_send_message(connection, reply, G_DBUS_SEND_MESSAGE_FLAGS_NONE, nullptr,
                                   nullptr);
  }
  // Returning null drops the call, and the filter owns the message, so it must release it here.
  g_object_unref(message);
  return nullptr;
}

}  // namespace

// Holds the property names a call asked for; lookups are linear over at most kMaxPropertyNames
// names.
class PropertyFilter {
 public:
  explicit PropertyFilter(GVariant* names) {
    gsize count = 0;
    // Only the pointer array is freed; the strings point into the variant and are copied into
    // names_ before it goes.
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

// A snapshot of which ids the current menu reaches, built anew for each call.
class DbusMenu::Index {
 public:
  // The entry `id`, or null for the root and for ids the menu does not reach.
  const std::shared_ptr<MenuEntry>* find(std::int32_t id) const {
    const auto found = entries_.find(id);
    return found != entries_.end() ? &found->second : nullptr;
  }
  // The root exists even though find gives null for it.
  bool exists(std::int32_t id) const { return id == kRootId || entries_.contains(id); }
  // The root's id and every entry's, in the layout's order.
  const std::vector<std::int32_t>& ids() const { return ids_; }

 private:
  friend class DbusMenu;
  std::unordered_map<std::int32_t, std::shared_ptr<MenuEntry>> entries_;
  std::vector<std::int32_t> ids_{kRootId};
};

// Each entry gets its id through idOf; an entry reached twice keeps one id and appears once in
// ids_.
DbusMenu::Index DbusMenu::index() const {
  Index index;
  walkMenu(*menu_, [&](const std::shared_ptr<MenuEntry>& entry, std::size_t) {
    const std::int32_t id = idOf(entry);
    if (index.entries_.emplace(id, entry).second) index.ids_.push_back(id);
    return true;
  });
  return index;
}

// An entry seen before keeps its id; a new one takes nextId_, which only grows, so an id is never
// given to a second entry.
std::int32_t DbusMenu::idOf(const std::shared_ptr<MenuEntry>& entry) const {
  const auto [at, added] = ids_.try_emplace(entry, nextId_);
  if (added) ++nextId_;
  return at->second;
}

// Encoded icons are cached per image; a failed encoding leaves the slot empty, so the next call
// tries again.
GVariant* DbusMenu::iconOf(const std::shared_ptr<const Image>& image) const {
  auto& png = icons_[image];
  if (!png) {
    GVariant* made = pngOf(*image);
    if (made == nullptr) return nullptr;
    png.reset(g_variant_ref_sink(made));
  }
  return png.get();
}

// A null entry is the root, which reports only that it has children.
GVariant* DbusMenu::propertiesOf(const MenuEntry* entry, const PropertyFilter& filter) const {
  GVariantBuilder props;
  g_variant_builder_init(&props, G_VARIANT_TYPE("a{sv}"));
  auto add = [&](const char* name, GVariant* value) {
    if (value == nullptr) return;
    // Each value is sunk even when the filter drops it, so nothing leaks.
    g_autoptr(GVariant) owned = g_variant_ref_sink(value);
    if (filter.wants(name)) g_variant_builder_add(&props, "{sv}", name, owned);
  };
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
  // The filter is checked first, so no PNG is made when icon-data was not asked for.
  if (entry->kind == Kind::icon && entry->icon && filter.wants("icon-data")) {
    // An extra reference is taken because add releases one and the cache keeps its own.
    if (GVariant* png = iconOf(entry->icon)) add("icon-data", g_variant_ref(png));
  }
  return g_variant_builder_end(&props);
}

// A negative depth asks for every level; the walk still stops at the menu limits.
GVariant* DbusMenu::layoutOf(std::int32_t id, const MenuEntry* entry, std::int32_t depth,
                             const PropertyFilter& filter, std::size_t level,
                             std::size_t& budget) const {
  GVariantBuilder children;
  g_variant_builder_init(&children, G_VARIANT_TYPE("av"));
  const MenuNode* below = entry == nullptr ? menu_.get() : entry->submenu.get();
  // Children are added only while depth is not zero and the level is within kMaxMenuDepth; budget
  // is shared by reference across the whole walk, so one reply carries at most kMaxMenuReach
  // entries.
  if (below != nullptr && depth != 0 && level <= kMaxMenuDepth) {
    for (const auto& child : below->entries) {
      if (budget == 0) break;
      --budget;
      g_variant_builder_add(&children, "v",
                            layoutOf(idOf(child), child.get(), depth < 0 ? -1 : depth - 1, filter,
                                     level + 1, budget));
    }
  }
  // When a limit stopped the walk, the node is sent with an empty child list.
  return g_variant_new("(i@a{sv}av)", id, propertiesOf(entry, filter), &children);
}

// Registers with self as user data; on failure the unique_ptr frees the object while registration_
// is still 0, so the destructor undoes nothing.
Result<std::unique_ptr<DbusMenu>> DbusMenu::exportOn(GDBusConnection* connection,
                                                     const std::string& path,
                                                     std::shared_ptr<const MenuNode> menu,
                                                     Chosen chosen) {
  std::unique_ptr<DbusMenu> self(
      new DbusMenu(connection, path, std::move(menu), std::move(chosen)));
  // There is no property setter, so every property is read-only.
  static const GDBusInterfaceVTable vtable{
      &DbusMenu::onMethodCall, &DbusMenu::onGetProperty, nullptr, {}};
  g_autoptr(GError) error = nullptr;
  self->registration_ = g_dbus_connection_register_object(connection, path.c_str(), interfaceInfo(),
                                                          &vtable, self.get(), nullptr, &error);
  if (self->registration_ == 0) {
    return std::unexpected("unable to export the menu at " + path + ": " + error->message);
  }
  // The filter is added only after registration succeeds, and its destroy function frees the
  // copied path.
  self->filter_ = g_dbus_connection_add_filter(
      connection, &refuseOversizedCalls, new std::string(path),
      [](gpointer menuPath) { delete static_cast<std::string*>(menuPath); });
  return self;
}

DbusMenu::DbusMenu(GDBusConnection* connection, std::string path,
                   std::shared_ptr<const MenuNode> menu, Chosen chosen)
    : connection_(connection),
      path_(std::move(path)),
      menu_(std::move(menu)),
      chosen_(std::move(chosen)) {}

// Ids of entries no longer alive are dropped, and their numbers are never handed out again.
void DbusMenu::update(std::shared_ptr<const MenuNode> menu) {
  menu_ = std::move(menu);
  // Entries that are gone give their ids up for good: a panel's late click on one is refused.
  std::erase_if(ids_, [](const auto& id) { return id.first.expired(); });
  std::erase_if(icons_, [](const auto& icon) { return icon.first.expired(); });
  // The revision rises before the signal, which names the root as the changed parent and goes to
  // every listener.
  ++revision_;
  g_dbus_connection_emit_signal(connection_, nullptr, path_.c_str(), kInterface, kLayoutUpdated,
                                g_variant_new("(ui)", revision_, kRootId), nullptr);
}

// Each hook is undone only if it was made.
DbusMenu::~DbusMenu() {
  if (filter_ != 0) g_dbus_connection_remove_filter(connection_, filter_);
  if (registration_ != 0) g_dbus_connection_unregister_object(connection_, registration_);
}

// Exceptions from a handler stop here and are reported, so none crosses into GDBus's C code.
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

// Fixed answers; any other name fails with an unknown-property error.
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

// The name count is checked before the Index is built, so an oversized list costs no walk of the
// menu.
void DbusMenu::getLayout(GVariant* parameters, GDBusMethodInvocation* invocation) {
  const std::int32_t parent = intArg(parameters, 0);
  const std::int32_t depth = intArg(parameters, 1);
  g_autoptr(GVariant) names = g_variant_get_child_value(parameters, 2);
  if (g_variant_n_children(names) > kMaxPropertyNames) {
    return returnTooMany(invocation, "property names", kMaxPropertyNames);
  }
  const Index entries = index();
  if (!entries.exists(parent)) return returnUnknown(invocation, parent);
  const auto* entry = entries.find(parent);
  std::size_t budget = kMaxMenuReach;
  returnBounded(invocation,
                g_variant_new("(u@(ia{sv}av))", revision_,
                              layoutOf(parent, entry != nullptr ? entry->get() : nullptr, depth,
                                       PropertyFilter(names), 0, budget)));
}

// Both limits are checked before any work; ids that the menu does not reach are skipped silently
// rather than refused.
void DbusMenu::getGroupProperties(GVariant* parameters, GDBusMethodInvocation* invocation) {
  g_autoptr(GVariant) ids = g_variant_get_child_value(parameters, 0);
  g_autoptr(GVariant) names = g_variant_get_child_value(parameters, 1);
  if (g_variant_n_children(ids) > kMaxIds) return returnTooMany(invocation, "ids", kMaxIds);
  if (g_variant_n_children(names) > kMaxPropertyNames) {
    return returnTooMany(invocation, "property names", kMaxPropertyNames);
  }
  const PropertyFilter filter(names);
  const Index entries = index();
  std::vector<std::int32_t> wanted = idsOf(ids);
  // An empty list asks for every entry.
  if (wanted.empty()) wanted = entries.ids();
  GVariantBuilder out;
  g_variant_builder_init(&out, G_VARIANT_TYPE("a(ia{sv})"));
  for (const std::int32_t id : wanted) {
    if (!entries.exists(id)) continue;
    const auto* entry = entries.find(id);
    g_variant_builder_add(&out, "(i@a{sv})", id,
                          propertiesOf(entry != nullptr ? entry->get() : nullptr, filter));
  }
  returnBounded(invocation, g_variant_new("(a(ia{sv}))", &out));
}

// Builds a one-name filter so propertiesOf adds only the asked property; asking a plain item for
// "toggle-state" therefore ends in the no-property error.
void DbusMenu::getProperty(GVariant* parameters, GDBusMethodInvocation* invocation) {
  const std::int32_t id = intArg(parameters, 0);
  const auto name = shortStringArg(parameters, 1);
  if (!name) return returnTooMany(invocation, "bytes of a name", kMaxNameBytes);
  const Index entries = index();
  if (!entries.exists(id)) return returnUnknown(invocation, id);
  const auto* entry = entries.find(id);
  const char* names[] = {name->c_str(), nullptr};
  g_autoptr(GVariant) filterNames = g_variant_ref_sink(g_variant_new_strv(names, 1));
  g_autoptr(GVariant) props = g_variant_ref_sink(
      propertiesOf(entry != nullptr ? entry->get() : nullptr, PropertyFilter(filterNames)));
  g_autoptr(GVariant) value = g_variant_lookup_value(props, name->c_str(), nullptr);
  if (value == nullptr) {
    return g_dbus_method_invocation_return_dbus_error(
        invocation, kInvalidArgs,
        ("menu entry " + std::to_string(id) + " has no property " + *name).c_str());
  }
  // The value is wrapped in a tuple holding one variant, as the method's signature needs.
  g_dbus_method_invocation_return_value(invocation, g_variant_new("(v)", value));
}

// Argument 2, the event's data, is never read.
void DbusMenu::event(GVariant* parameters, GDBusMethodInvocation* invocation) {
  // The event's data is not looked at.
  const std::int32_t id = intArg(parameters, 0);
  const auto kind = shortStringArg(parameters, 1);
  g_autoptr(GVariant) stamp = g_variant_get_child_value(parameters, 3);
  const guint32 time = g_variant_get_uint32(stamp);
  if (!kind) return returnTooMany(invocation, "bytes of an event's name", kMaxNameBytes);
  const Index entries = index();
  if (!entries.exists(id)) return returnUnknown(invocation, id);
  // Answered first: the command may end the process.
  g_dbus_method_invocation_return_value(invocation, nullptr);
  dispatch(entries, id, kind->c_str(), time);
}

// Repeats of the same id and kind collapse into the first, unknown ids are each reported once, and
// one oversized name fails the whole call before anything runs.
void DbusMenu::eventGroup(GVariant* parameters, GDBusMethodInvocation* invocation) {
  struct Pending {
    std::int32_t id;
    std::string kind;
    guint32 time;
  };
  g_autoptr(GVariant) events = g_variant_get_child_value(parameters, 0);
  if (g_variant_n_children(events) > kMaxEvents) {
    return returnTooMany(invocation, "events", kMaxEvents);
  }
  const Index entries = index();
  std::vector<Pending> pending;
  std::vector<std::int32_t> unknown;
  for (gsize i = 0; i < g_variant_n_children(events); ++i) {
    g_autoptr(GVariant) event = g_variant_get_child_value(events, i);
    const std::int32_t id = intArg(event, 0);
    const auto kind = shortStringArg(event, 1);
    g_autoptr(GVariant) stamp = g_variant_get_child_value(event, 3);
    const guint32 time = g_variant_get_uint32(stamp);
    if (!kind) return returnTooMany(invocation, "bytes of an event's name", kMaxNameBytes);
    if (!entries.exists(id)) {
      if (std::ranges::find(unknown, id) == unknown.end()) unknown.push_back(id);
    } else if (std::ranges::none_of(pending, [&](const Pending& queued) {
                 return queued.id == id && queued.kind == *kind;
               })) {
      pending.push_back({id, *kind, time});
    }
  }
  // The reply lists the unknown ids and is sent before any event is handled.
  g_dbus_method_invocation_return_value(invocation, g_variant_new("(@ai)", idArray(unknown)));
  // Each choice may change the menu, so the next one is looked up anew.
  for (const auto& event : pending) dispatch(index(), event.id, event.kind.c_str(), event.time);
}

// Always answers that no update is needed, since the layout is sent whole on each GetLayout.
void DbusMenu::aboutToShow(GVariant* parameters, GDBusMethodInvocation* invocation) {
  const std::int32_t id = intArg(parameters, 0);
  if (!index().exists(id)) return returnUnknown(invocation, id);
  g_dbus_method_invocation_return_value(invocation, g_variant_new("(b)", FALSE));
}

// updatesNeeded is always empty; idErrors lists each unknown id once.
void DbusMenu::aboutToShowGroup(GVariant* parameters, GDBusMethodInvocation* invocation) {
  g_autoptr(GVariant) ids = g_variant_get_child_value(parameters, 0);
  if (g_variant_n_children(ids) > kMaxIds) return returnTooMany(invocation, "ids", kMaxIds);
  const Index entries = index();
  std::vector<std::int32_t> unknown;
  for (const std::int32_t id : idsOf(ids)) {
    if (!entries.exists(id)) unknown.push_back(id);
  }
  g_dbus_method_invocation_return_value(invocation,
                                        g_variant_new("(@ai@ai)", idArray({}), idArray(unknown)));
}

// Returns false only for an id the menu does not reach; the root and events other than "clicked"
// are accepted and do nothing.
bool DbusMenu::dispatch(const Index& index, std::int32_t id, const char* eventId,
                        std::uint32_t time) {
  if (!index.exists(id)) return false;
  const auto* found = index.find(id);
  // The comparison is by content, since kClicked is a string_view.
  if (found == nullptr || eventId != kClicked) return true;
  // The entry stays alive through the call, whatever the handler changes.
  const std::shared_ptr<MenuEntry> entry = *found;
  // Holding menu_ keeps the current tree alive even if chosen_ calls update.
  const auto held = menu_;
  // Clicks on disabled entries, or with no callback set, are accepted but do nothing.
  if (entry->enabled && chosen_) chosen_(*entry, time);
  return true;
}

}  // namespace orvella::shell::gtk
