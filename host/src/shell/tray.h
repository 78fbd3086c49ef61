// The program's notification-area icon and its menu, as the program describes them to the
// shell. Its menu is of the one menu model (shell/menu_model.h) that the pages' menus use too;
// the shell shows the icon in the platform's notification area.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "config/app_config.h"
#include "shell/menu_model.h"
#include "shell/result.h"

namespace orvella::shell {

class AppHandle;

// A pointer event on the icon, filled with what the platform's facility reports.
struct PointerEvent {
  enum class Kind { Click, DoubleClick, Enter, Move, Leave };
  enum class Button { Left, Right, Middle };
  enum class State { Down, Up };
  struct Point {
    double x = 0, y = 0;
  };
  struct Rect {
    Point position;
    double width = 0, height = 0;
  };

  Kind kind = Kind::Click;
  std::optional<Button> button;  // a click or a double-click
  std::optional<State> state;    // a click
  Point position;
  Rect iconRect;
  std::string iconId;
};

class TrayIcon;

using MenuCommandHandler = std::function<void(AppHandle&, std::string_view itemId)>;
using PointerEventHandler = std::function<void(TrayIcon&, const PointerEvent&)>;

struct TrayIconAttributes {
  config::RgbaImage image;
  std::optional<std::string> tooltip;
  std::optional<std::string> title;      // text shown beside the icon where the platform has such
  std::shared_ptr<const MenuNode> menu;  // its entries' identifiers go to onMenuCommand
  bool menuOnLeftClick = false;
  MenuCommandHandler onMenuCommand;
  PointerEventHandler onPointerEvent;
};

// An icon in the notification area, held by the shell until the process ends.
class TrayIcon {
 public:
  virtual ~TrayIcon() = default;

  virtual const std::string& id() const = 0;
  virtual AppHandle& app() = 0;
};

// An accelerator's parts: "CmdOrCtrl+Shift+Q" is Control and Shift with the key "Q".
struct Accelerator {
  enum class Modifier { Control, Alt, Shift, Super };
  std::vector<Modifier> modifiers;
  std::string key;
};

// Reads an accelerator text: modifiers (CmdOrCtrl, CommandOrControl, Ctrl, Control, Cmd,
// Command, Super, Meta, Alt, Option, Shift; any case) joined to one key by "+".
Result<Accelerator> parseAccelerator(std::string_view text);

// What every platform requires of a menu item, a menu and an icon's attributes: texts in
// UTF-8, an identifier on every item, a whole image. A backend adds its own checks.
Result<> checkMenuItem(const MenuEntry& item);
Result<> checkMenu(const MenuNode& menu);
Result<> checkTrayIconAttributes(const TrayIconAttributes& attributes);

// The program's menu items and menus, checked: a plain entry made from its identifier, text,
// enabled flag and accelerator ("CmdOrCtrl+Q"; none shows no shortcut), and a menu of such
// entries in order. Every backend makes them this way.
Result<std::shared_ptr<MenuEntry>> makeCheckedMenuItem(MenuEntry item);
Result<std::shared_ptr<const MenuNode>> makeCheckedMenu(
    std::vector<std::shared_ptr<MenuEntry>> items);

}  // namespace orvella::shell
