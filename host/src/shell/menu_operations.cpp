// The operations of menus and menu items.
#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "shell/arguments.h"
#include "shell/menu_model.h"
#include "shell/operations.h"
#include "shell/page_objects.h"
#include "shell/primitives.h"
#include "shell/tray.h"
#include "shell/tray_model.h"

namespace orvella::shell {
namespace {

using Kind = MenuEntry::Kind;

// Menus that only another desktop has: a global application menu, its help and windows menus,
// and the desktop's own stock icons.
constexpr const char* kNotOnThisDesktop =
    "not offered on this desktop: Linux desktops have no application menu of a program's own, no "
    "help or windows menu in one, and no stock menu icons";

// The kind names a page may ask newMenu for. "item" means a plain command, and "menu" is not
// listed because newMenu handles it before this table is searched.
struct KindName {
  std::string_view name;
  Kind kind;
};
constexpr KindName kKinds[] = {
    {"item", Kind::plain},          {"check", Kind::check},     {"icon", Kind::icon},
    {"separator", Kind::separator}, {"submenu", Kind::submenu},
};

// An absent or null accelerator means none, so menuSetAccelerator with null takes one away. Any
// other value must be text of at most kMaxMenuText characters that parseAccelerator accepts.
std::expected<std::optional<std::string>, CommandError> acceleratorArg(const Json& args) {
  const auto value = args.find("accelerator");
  if (value == args.end() || value->is_null()) return std::nullopt;
  auto text = textArg(args, "accelerator", kMaxMenuText);
  if (!text) return std::unexpected(text.error());
  if (!parseAccelerator(*text)) return std::unexpected(malformed("accelerator"));
  return *text;
}

std::expected<std::shared_ptr<MenuEntry>, CommandError> itemArg(const Json& args,
                                                                const OperationScope& s,
                                                                std::string_view name = "item") {
  const auto handle = handleArg(args, name);
  if (!handle) return std::unexpected(handle.error());
  return s.objects.find<MenuEntry>(s.view, *handle, ObjectKind::menuItem);
}

// The items named by "items" (handles) or "item" (one handle), checked for a place in `menu`.
std::expected<std::vector<std::shared_ptr<MenuEntry>>, CommandError> itemsFor(
    const Json& args, const OperationScope& s, const MenuNode& menu) {
  // When both "items" and "item" are given, only "items" is read.
  std::vector<Handle> handles;
  if (const auto list = args.find("items"); list != args.end()) {
    if (!list->is_array()) return std::unexpected(malformed("items"));
    for (const auto& entry : *list) {
      // Each element is wrapped in a one-key object, so handleArg checks it exactly as it checks a
      // single handle.
      const auto handle = handleArg({{"items", entry}}, "items");
      if (!handle) return std::unexpected(handle.error());
      handles.push_back(*handle);
    }
  } else {
    const auto handle = handleArg(args, "item");
    if (!handle) return std::unexpected(handle.error());
    handles.push_back(*handle);
  }
  // Handles are counted before they are looked up, and a handle given twice counts twice. For
  // example, a menu of 250 entries plus 7 handles makes 257, which is over 256 and fails.
  if (menu.entries.size() + handles.size() > kMaxMenuEntries) {
    return std::unexpected(
        failed("a menu holds at most " + std::to_string(kMaxMenuEntries) + " entries"));
  }
  std::vector<std::shared_ptr<MenuEntry>> items;
  for (const Handle handle : handles) {
    auto item = s.objects.find<MenuEntry>(s.view, handle, ObjectKind::menuItem);
    if (!item) return std::unexpected(item.error());
    // The cycle check covers putting item X, whose submenu is A, into menu B. It fails when A is B
    // itself or when A holds B anywhere below, since either would make B reach itself.
    if (const auto& below = (*item)->submenu) {
      // A menu cannot hold itself, however far down.
      if (below.get() == &menu || holds(*below, menu)) {
        return std::unexpected(malformed("a submenu cannot hold the menu it is put into"));
      }
    }
    items.push_back(std::move(*item));
  }
  return items;
}

// Positions from 0 to `last` are accepted, inclusive. menuInsert passes the entry count so an item
// can go at the end, and menuRemoveAt passes the count minus one.
std::expected<std::size_t, CommandError> positionArg(const Json& args, std::size_t last) {
  const auto value = args.find("position");
  if (value == args.end() || !value->is_number_integer() || value->get<std::int64_t>() < 0 ||
      static_cast<std::uint64_t>(value->get<std::int64_t>()) > last) {
    return std::unexpected(malformed("position"));
  }
  return static_cast<std::size_t>(value->get<std::int64_t>());
}

// Depth is checked first and reported as malformed. Too many reached entries is reported as
// failed.
std::expected<void, CommandError> withinLimits(const MenuReach& reach) {
  if (reach.depth > kMaxMenuDepth) return std::unexpected(malformed("submenus nest too deep"));
  if (reach.entries > kMaxMenuReach) {
    return std::unexpected(failed("a menu reaches at most " + std::to_string(kMaxMenuReach) +
                                  " entries, its submenus' included"));
  }
  return {};
}

// Every menu that the view holds, as a menu, a submenu item or an icon's menu, stays within the
// limits: a change to a menu shared by others counts wherever it stands.
std::expected<void, CommandError> checkHeldMenus(const OperationScope& s) {
  // One counter serves every check, so a submenu shared by several held menus is walked once. Its
  // entries still count at each place it stands.
  MenuReachCounter counter;
  const auto check = [&](const MenuNode* menu) -> std::expected<void, CommandError> {
    return menu != nullptr ? withinLimits(counter.of(*menu)) : std::expected<void, CommandError>{};
  };
  // Three sets are checked: menus held by handle, the submenus of held items, and the menus of
  // tray icons.
  for (const Handle handle : s.objects.handlesOf(s.view, ObjectKind::menu)) {
    if (auto ok = check(s.objects.find<MenuNode>(s.view, handle, ObjectKind::menu)->get()); !ok) {
      return ok;
    }
  }
  for (const Handle handle : s.objects.handlesOf(s.view, ObjectKind::menuItem)) {
    const auto item = s.objects.find<MenuEntry>(s.view, handle, ObjectKind::menuItem);
    if (auto ok = check((*item)->submenu.get()); !ok) return ok;
  }
  for (const Handle handle : s.objects.handlesOf(s.view, ObjectKind::trayIcon)) {
    const auto icon = s.objects.find<PageTrayIcon>(s.view, handle, ObjectKind::trayIcon);
    if (auto ok = check((*icon)->state.menu.get()); !ok) return ok;
  }
  return {};
}

// With no `where` the items are appended. A `where` that returns nothing makes the position
// malformed, and it is read only after the items have been checked.
CommandResult place(const Json& args, const OperationScope& s,
                    std::optional<std::size_t> (*where)(const Json&, const MenuNode&)) {
  auto menu = menuArg(args, "menu", s);
  if (!menu) return std::unexpected(menu.error());
  auto items = itemsFor(args, s, **menu);
  if (!items) return std::unexpected(items.error());
  std::size_t at = (*menu)->entries.size();
  if (where != nullptr) {
    const auto position = where(args, **menu);
    if (!position) return std::unexpected(malformed("position"));
    at = *position;
  }
  auto& entries = (*menu)->entries;
  const auto first = static_cast<std::ptrdiff_t>(at);
  // The limits depend on every held menu that shares this one, so the items are inserted first and
  // the whole set is checked. On failure exactly the inserted range is erased: inserting 2 at
  // position 1 into [a, b, c] gives [a, x, y, b, c], and erasing positions 1 to 2 restores [a, b,
  // c].
  entries.insert(entries.begin() + first, items->begin(), items->end());
  if (auto within = checkHeldMenus(s); !within) {
    const auto placed = entries.begin() + first;
    entries.erase(placed, placed + static_cast<std::ptrdiff_t>(items->size()));
    return std::unexpected(within.error());
  }
  // The backend is told only once the change has stood.
  s.platform.menusChanged();
  return nullptr;
}

// An entry as the page sees it: its handle in the asking view (null when it holds none).
Json describe(const MenuEntry& entry, const OperationScope& s) {
  // An entry the asking view holds no handle for, for example one whose handle was released while
  // it stayed in a menu, is described as null.
  const auto handle = s.objects.handleOf(s.view, &entry);
  return handle ? Json(*handle) : Json(nullptr);
}

// Reads the item and runs `change` on it, then tells the backend.
template <class Change>
CommandResult changeItem(const Json& args, const OperationScope& s, Change change) {
  // Any value `change` uses was parsed by the caller before this lookup. A bad value is therefore
  // reported before a bad item, and the backend is not told when `change` refuses.
  auto item = itemArg(args, s);
  if (!item) return std::unexpected(item.error());
  if (auto changed = change(**item); !changed) return std::unexpected(changed.error());
  s.platform.menusChanged();
  return nullptr;
}

CommandResult notOnThisDesktop(const Json&, const OperationScope&) {
  return std::unexpected(unavailable(kNotOnThisDesktop));
}

}  // namespace

// Each submenu is looked into once, however often it stands.
bool holds(const MenuNode& menu, const MenuNode& node) {
  // This is an iterative depth-first search. `seen` keeps shared or looping submenus from being
  // queued twice, and a menu counts as holding itself only when one of its submenus leads back to
  // it.
  std::unordered_set<const MenuNode*> seen;
  std::vector<const MenuNode*> pending{&menu};
  while (!pending.empty()) {
    const MenuNode* next = pending.back();
    pending.pop_back();
    for (const auto& entry : next->entries) {
      const MenuNode* below = entry->submenu.get();
      if (below == nullptr) continue;
      if (below == &node) return true;
      if (seen.insert(below).second) pending.push_back(below);
    }
  }
  return false;
}

MenuReach MenuReachCounter::of(const MenuNode& menu) {
  // A menu already counted by this counter returns its stored reach at once.
  if (const auto known = known_.find(&menu); known != known_.end()) return known->second;
  // A menu that holds itself reaches without end.
  if (!open_.insert(&menu).second) return {kMaxMenuReach + 1, kMaxMenuDepth + 1};
  MenuReach reach;
  for (const auto& entry : menu.entries) {
    // Both sums stop at one past their cap. For example, an entry whose submenu reaches 5 entries
    // and has no submenus of its own adds 1 + 5 entries and makes the depth at least 1.
    reach.entries = std::min(reach.entries + 1, kMaxMenuReach + 1);
    if (!entry->submenu) continue;
    const MenuReach below = of(*entry->submenu);
    reach.entries = std::min(reach.entries + below.entries, kMaxMenuReach + 1);
    reach.depth = std::min(std::max(reach.depth, below.depth + 1), kMaxMenuDepth + 1);
  }
  open_.erase(&menu);
  // The reach is stored only after the menu has left `open_`, so a result cut short by a loop is
  // never stored for a menu still being counted.
  known_.emplace(&menu, reach);
  return reach;
}

namespace operations {

// A menu ("kind" absent or "menu") or an item of one of the kinds of kKinds.
CommandResult newMenu(const Json& args, const OperationScope& s) {
  // Without "kind", a menu is made.
  std::string kindName = "menu";
  if (args.contains("kind")) {
    auto given = stringArg(args, "kind");
    if (!given) return std::unexpected(given.error());
    kindName = *given;
  }
  auto node = std::make_shared<MenuNode>();
  // The items are checked against a new, empty node, so no cycle is possible and only the per-menu
  // cap applies. The reach check runs on the node alone, because checkHeldMenus would not see a
  // menu that is not held yet.
  if (args.contains("items") || args.contains("item")) {
    auto items = itemsFor(args, s, *node);
    if (!items) return std::unexpected(items.error());
    node->entries = std::move(*items);
    MenuReachCounter counter;
    if (auto within = withinLimits(counter.of(*node)); !within) {
      return std::unexpected(within.error());
    }
  }
  if (kindName == "menu") {
    auto handle = s.objects.hold(s.view, ObjectKind::menu, std::move(node));
    if (!handle) return std::unexpected(handle.error());
    return *handle;
  }
  // The kind is looked up by name through the KindName::name projection. An unknown name is
  // malformed.
  const auto kind = std::ranges::find(kKinds, kindName, &KindName::name);
  if (kind == std::end(kKinds)) return std::unexpected(malformed("kind"));
  auto entry = std::make_shared<MenuEntry>();
  entry->kind = kind->kind;
  if (entry->kind == Kind::submenu) entry->submenu = std::move(node);
  // The identifier is optional and stays empty when absent.
  if (args.contains("id")) {
    auto id = textArg(args, "id", kMaxMenuText);
    if (!id) return std::unexpected(id.error());
    entry->id = std::move(*id);
  }
  // Every kind except a separator must have text.
  if (entry->kind != Kind::separator) {
    auto text = textArg(args, "text", kMaxMenuText);
    if (!text) return std::unexpected(text.error());
    entry->text = std::move(*text);
  }
  if (args.contains("enabled")) {
    auto enabled = boolArg(args, "enabled");
    if (!enabled) return std::unexpected(enabled.error());
    entry->enabled = *enabled;
  }
  // "checked" is refused on any kind but a check item, even when its value is false.
  if (args.contains("checked")) {
    auto checked = boolArg(args, "checked");
    if (!checked || entry->kind != Kind::check) return std::unexpected(malformed("checked"));
    entry->checked = *checked;
  }
  auto accelerator = acceleratorArg(args);
  if (!accelerator) return std::unexpected(accelerator.error());
  entry->accelerator = std::move(*accelerator);
  auto icon = optionalImageArg(args, "icon", s);
  if (!icon) return std::unexpected(icon.error());
  // An icon is refused on any kind but an icon item. An icon item without one is allowed.
  if (*icon && entry->kind != Kind::icon) return std::unexpected(malformed("icon"));
  entry->icon = std::move(*icon);
  // Nothing is held until every argument has passed, so an earlier failure leaves no object
  // behind.
  auto handle = s.objects.hold(s.view, ObjectKind::menuItem, std::move(entry));
  if (!handle) return std::unexpected(handle.error());
  return *handle;
}

CommandResult menuAppend(const Json& args, const OperationScope& s) {
  return place(args, s, nullptr);
}

CommandResult menuPrepend(const Json& args, const OperationScope& s) {
  return place(args, s,
               [](const Json&, const MenuNode&) -> std::optional<std::size_t> { return 0; });
}

CommandResult menuInsert(const Json& args, const OperationScope& s) {
  // Inserting at entries.size() puts the items at the end.
  return place(args, s, [](const Json& a, const MenuNode& menu) -> std::optional<std::size_t> {
    const auto position = positionArg(a, menu.entries.size());
    return position ? std::optional(*position) : std::nullopt;
  });
}

// Only the first entry pointing at this item is removed, compared by pointer, so an item standing
// twice keeps its other place. A removal cannot raise any count, so the limits are not checked
// again.
CommandResult menuRemove(const Json& args, const OperationScope& s) {
  auto menu = menuArg(args, "menu", s);
  if (!menu) return std::unexpected(menu.error());
  auto item = itemArg(args, s);
  if (!item) return std::unexpected(item.error());
  auto& entries = (*menu)->entries;
  const auto found = std::ranges::find(entries, *item);
  if (found == entries.end()) return std::unexpected(malformed("the item is not in the menu"));
  entries.erase(found);
  s.platform.menusChanged();
  return nullptr;
}

CommandResult menuRemoveAt(const Json& args, const OperationScope& s) {
  auto menu = menuArg(args, "menu", s);
  if (!menu) return std::unexpected(menu.error());
  auto& entries = (*menu)->entries;
  // With no entries, size() - 1 would wrap around, so an empty menu is refused first.
  if (entries.empty()) return std::unexpected(malformed("position"));
  const auto position = positionArg(args, entries.size() - 1);
  if (!position) return std::unexpected(position.error());
  // The pointer is copied before the erase so the entry outlives it long enough to be described.
  // The reply is its handle, or null.
  const auto removed = entries[*position];
  entries.erase(entries.begin() + static_cast<std::ptrdiff_t>(*position));
  s.platform.menusChanged();
  return describe(*removed, s);
}

CommandResult menuItems(const Json& args, const OperationScope& s) {
  auto menu = menuArg(args, "menu", s);
  if (!menu) return std::unexpected(menu.error());
  Json items = Json::array();
  for (const auto& entry : (*menu)->entries) items.push_back(describe(*entry, s));
  return items;
}

// The first entry of the menu, or of its submenus, with the identifier "id".
CommandResult menuGet(const Json& args, const OperationScope& s) {
  auto menu = menuArg(args, "menu", s);
  if (!menu) return std::unexpected(menu.error());
  auto id = textArg(args, "id", kMaxMenuText);
  if (!id) return std::unexpected(id.error());
  const MenuEntry* found = nullptr;
  // walkMenu visits entries depth first in layout order, stays within the caps, and stops at the
  // first match because the visitor then returns false.
  walkMenu(**menu, [&](const std::shared_ptr<MenuEntry>& entry, std::size_t) {
    if (entry->id == *id) found = entry.get();
    return found == nullptr;
  });
  return found != nullptr ? describe(*found, s) : Json(nullptr);
}

CommandResult menuPopup(const Json& args, const OperationScope& s) {
  auto menu = menuArg(args, "menu", s);
  if (!menu) return std::unexpected(menu.error());
  std::optional<ScreenPoint> at;
  // Giving either coordinate requires both, each finite and from 0 to 65536. The cast drops any
  // fraction, so 10.7 becomes 10. Without coordinates `at` stays empty.
  if (args.contains("x") || args.contains("y")) {
    const auto x = numberArg(args, "x");
    const auto y = numberArg(args, "y");
    if (!x || !y || !std::isfinite(*x) || !std::isfinite(*y) || *x < 0 || *y < 0 ||
        *x > (1 << 16) || *y > (1 << 16)) {
      return std::unexpected(malformed("x, y"));
    }
    at = ScreenPoint{static_cast<int>(*x), static_cast<int>(*y)};
  }
  if (auto shown = s.platform.popUp(*menu, at); !shown) {
    return std::unexpected(failed(shown.error()));
  }
  return nullptr;
}

CommandResult setAsWindowMenu(const Json& args, const OperationScope& s) {
  std::shared_ptr<MenuNode> menu;
  // Only an explicit null leaves `menu` empty, which takes the window menu away. An absent key
  // still goes through menuArg.
  if (const auto given = args.find("menu"); given == args.end() || !given->is_null()) {
    auto found = menuArg(args, "menu", s);
    if (!found) return std::unexpected(found.error());
    menu = std::move(*found);
  }
  if (auto set = s.platform.setWindowMenu(std::move(menu)); !set) {
    return std::unexpected(failed(set.error()));
  }
  return nullptr;
}

// These four operations always report that the desktop does not offer them, whatever arguments
// they get.
CommandResult setAsAppMenu(const Json& args, const OperationScope& s) {
  return notOnThisDesktop(args, s);
}
CommandResult setAsHelpMenu(const Json& args, const OperationScope& s) {
  return notOnThisDesktop(args, s);
}
CommandResult setAsWindowsMenu(const Json& args, const OperationScope& s) {
  return notOnThisDesktop(args, s);
}
CommandResult menuSetNativeIcon(const Json& args, const OperationScope& s) {
  return notOnThisDesktop(args, s);
}

CommandResult menuText(const Json& args, const OperationScope& s) {
  auto item = itemArg(args, s);
  if (!item) return std::unexpected(item.error());
  return (*item)->text;
}

// The text is parsed and its length checked before the item is looked up.
CommandResult menuSetText(const Json& args, const OperationScope& s) {
  auto text = textArg(args, "text", kMaxMenuText);
  if (!text) return std::unexpected(text.error());
  return changeItem(args, s, [&](MenuEntry& item) -> std::expected<void, CommandError> {
    if (item.kind == Kind::separator) return std::unexpected(malformed("a separator has no text"));
    item.text = std::move(*text);
    return {};
  });
}

CommandResult menuIsEnabled(const Json& args, const OperationScope& s) {
  auto item = itemArg(args, s);
  if (!item) return std::unexpected(item.error());
  return (*item)->enabled;
}

CommandResult menuSetEnabled(const Json& args, const OperationScope& s) {
  auto enabled = boolArg(args, "enabled");
  if (!enabled) return std::unexpected(enabled.error());
  return changeItem(args, s, [&](MenuEntry& item) -> std::expected<void, CommandError> {
    item.enabled = *enabled;
    return {};
  });
}

// Asking a non-check item whether it is checked is an error, not false.
CommandResult menuIsChecked(const Json& args, const OperationScope& s) {
  auto item = itemArg(args, s);
  if (!item) return std::unexpected(item.error());
  if ((*item)->kind != Kind::check) return std::unexpected(malformed("not a check item"));
  return (*item)->checked;
}

CommandResult menuSetChecked(const Json& args, const OperationScope& s) {
  auto checked = boolArg(args, "checked");
  if (!checked) return std::unexpected(checked.error());
  return changeItem(args, s, [&](MenuEntry& item) -> std::expected<void, CommandError> {
    if (item.kind != Kind::check) return std::unexpected(malformed("not a check item"));
    item.checked = *checked;
    return {};
  });
}

CommandResult menuSetAccelerator(const Json& args, const OperationScope& s) {
  auto accelerator = acceleratorArg(args);
  if (!accelerator) return std::unexpected(accelerator.error());
  return changeItem(args, s, [&](MenuEntry& item) -> std::expected<void, CommandError> {
    item.accelerator = std::move(*accelerator);
    return {};
  });
}

// When optionalImageArg gives no image, the item's icon is taken away.
CommandResult menuSetIcon(const Json& args, const OperationScope& s) {
  auto icon = optionalImageArg(args, "icon", s);
  if (!icon) return std::unexpected(icon.error());
  return changeItem(args, s, [&](MenuEntry& item) -> std::expected<void, CommandError> {
    if (item.kind != Kind::icon) return std::unexpected(malformed("not an icon item"));
    item.icon = std::move(*icon);
    return {};
  });
}

}  // namespace operations

// The check state is flipped before the payload is built, so the page is told the state the choice
// left. The handle is null if the view no longer holds one for the entry, and the payload is sent
// as its JSON text.
std::optional<MenuChoice> chooseMenuEntry(PageObjects& objects, ViewId view, MenuEntry& entry) {
  if (!entry.enabled || entry.kind == Kind::separator || entry.kind == Kind::submenu) {
    return std::nullopt;
  }
  if (entry.kind == Kind::check) entry.checked = !entry.checked;
  const auto handle = objects.handleOf(view, &entry);
  Json payload = {{"handle", handle ? Json(*handle) : Json(nullptr)}, {"id", entry.id}};
  if (entry.kind == Kind::check) payload["checked"] = entry.checked;
  return MenuChoice{std::string(kMenuChosenEvent), payload.dump()};
}

}  // namespace orvella::shell
