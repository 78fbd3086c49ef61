// The page's and the program's menus (shell/menu_model.h) drawn as menus of the Windows API: a
// popup menu at a point of the screen, and a window's menu bar.
#pragma once

#include <windows.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "shell/menu_model.h"

namespace orvella::shell::win32 {

// Called with the entry the user chose.
using MenuChosen = std::function<void(MenuEntry&)>;

// An HMENU drawn from a menu, with the entries its command identifiers stand for and the
// bitmaps of its icon items; all of it goes with this object.
class DrawnMenu {
 public:
  DrawnMenu() = default;
  DrawnMenu(const DrawnMenu&) = delete;
  DrawnMenu& operator=(const DrawnMenu&) = delete;
  ~DrawnMenu() { clear(); }

  // Draws `menu` as a menu bar (`bar`) or a popup menu. Command identifiers start at
  // kFirstCommand.
  void draw(const MenuNode& menu, bool bar);
  // Lets go of the handle without destroying it: a window destroys its menu bar with itself.
  HMENU release();
  void clear();

  HMENU handle() const { return menu_; }
  // The entry that command identifier `id` stands for, or null.
  std::shared_ptr<MenuEntry> entry(UINT id) const;

  static constexpr UINT kFirstCommand = 0x100;

 private:
  void fill(HMENU into, const MenuNode& menu);

  HMENU menu_ = nullptr;
  std::vector<std::shared_ptr<MenuEntry>> commands_;  // by identifier - kFirstCommand
  std::vector<HBITMAP> bitmaps_;
};

// Shows `menu` at `at` (screen pixels) for `owner` until the user chooses or dismisses it, and
// hands a choice to `chosen`. The owner comes to the foreground first, as the system requires
// for the menu to close when the user clicks elsewhere.
void trackPopupMenu(HWND owner, const MenuNode& menu, POINT at, const MenuChosen& chosen);

}  // namespace orvella::shell::win32
