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

// Limits that keep a page from making menus no panel or window could show.
inline constexpr std::size_t kMaxMenuEntries = 256;
inline constexpr std::size_t kMaxMenuDepth = 8;
inline constexpr std::size_t kMaxMenuText = 256;

// The event that tells the page which entry of its menus the user chose: its payload is the
// entry's handle and identifier, and for a check item the state the choice left it in.
inline constexpr std::string_view kMenuChosenEvent = "menu-item-chosen";

// Whether `menu` holds `node` anywhere below it (its entries' submenus, theirs, and so on).
bool holds(const MenuNode& menu, const MenuNode& node);
// How deep the submenus go below `menu` (0 when it has none).
std::size_t depthBelow(const MenuNode& menu);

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
