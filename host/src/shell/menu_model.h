// Menus that the page makes, as plain data that the backend draws: a menu is a list of
// entries; an entry is a plain command, a check item, an item with an icon, a separator or a
// submenu, which holds a menu of its own. The page changes them through the menu operations;
// a backend draws them again whenever it is told they changed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "shell/image_codec.h"
#include "shell/result.h"

namespace orvella::shell {

struct MenuEntry;

struct MenuNode {
  std::vector<std::shared_ptr<MenuEntry>> entries;
};

struct MenuEntry {
  enum class Kind { plain, check, icon, separator, submenu };
  Kind kind = Kind::plain;
  std::string id;  // what the page is told when the entry is chosen
  std::string text;
  bool enabled = true;
  bool checked = false;                    // a check item's
  std::optional<std::string> accelerator;  // checked by parseAccelerator
  std::shared_ptr<const Image> icon;       // an icon item's, or none
  std::shared_ptr<MenuNode> submenu;       // a submenu's entries
};

// Limits that keep a page from making menus no panel or window could show: entries in one
// menu, entries a menu reaches (its own and its submenus', a shared entry or submenu counted
// as often as it stands), and how deep submenus nest.
inline constexpr std::size_t kMaxMenuEntries = 256;
inline constexpr std::size_t kMaxMenuReach = 1024;
inline constexpr std::size_t kMaxMenuDepth = 8;
inline constexpr std::size_t kMaxMenuText = 256;

// What a menu reaches: its entries with their submenus', each counted where it stands, and the
// depth of its submenus (0 with none). Counted up to one past the caps, so that a count costs
// no more than a menu within them.
struct MenuReach {
  std::size_t entries = 0;
  std::size_t depth = 0;
  bool withinLimits() const { return entries <= kMaxMenuReach && depth <= kMaxMenuDepth; }
};

// Counts what menus reach, remembering each submenu it has counted, so that shared submenus
// cost one count each however often they stand. A menu that holds itself counts as too deep.
class MenuReachCounter {
 public:
  MenuReach of(const MenuNode& menu);

 private:
  std::unordered_map<const MenuNode*, MenuReach> known_;
  std::unordered_set<const MenuNode*> open_;
};

// Visits the entries `menu` reaches in the layout's order, each shared one where it stands,
// with its depth (0 for the menu's own), until `visit` returns false. It goes no further than
// the caps: kMaxMenuReach entries, submenus kMaxMenuDepth deep. Drawing and exporting a menu
// walk it so.
template <class Visit>
void walkMenu(const MenuNode& menu, Visit&& visit) {
  std::size_t budget = kMaxMenuReach;
  const auto step = [&](const auto& self, const MenuNode& node, std::size_t depth) -> bool {
    for (const auto& entry : node.entries) {
      if (budget == 0) return false;
      --budget;
      if (!visit(entry, depth)) return false;
      if (entry->submenu && depth < kMaxMenuDepth && !self(self, *entry->submenu, depth + 1)) {
        return false;
      }
    }
    return true;
  };
  step(step, menu, 0);
}

// The event that tells the page which entry of its menus the user chose: its payload is the
// entry's handle and identifier, and for a check item the state the choice left it in.
inline constexpr std::string_view kMenuChosenEvent = "menu-item-chosen";

// Whether `menu` holds `node` anywhere below it (its entries' submenus, theirs, and so on).
bool holds(const MenuNode& menu, const MenuNode& node);

class PageObjects;

// The event that a choice sends to the page that made the menu.
struct MenuChoice {
  std::string event;
  std::string payload;  // JSON
};

// The user chose `entry` in a menu of `view`: a check item changes its state, and the page is
// told, unless the entry is disabled or only holds others (a separator, a submenu).
std::optional<MenuChoice> chooseMenuEntry(PageObjects& objects, std::uint64_t view,
                                          MenuEntry& entry);

}  // namespace orvella::shell
