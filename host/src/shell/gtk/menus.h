// The page's menus (shell/menu_model.h) drawn as GTK menus: a popup at a point of a window, and
// a window's menu bar.
#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <memory>
#include <vector>

#include "shell/gtk/gobject_ref.h"
#include "shell/menu_model.h"

namespace orvella::shell::gtk {

// Called with the entry the user chose.
using MenuChosen = std::function<void(MenuEntry&)>;

// Fills `shell` with widgets for the entries of `menu`, their submenus included; the signal
// connections go to `signals`.
void fillMenuShell(GtkMenuShell* shell, const MenuNode& menu, const MenuChosen& chosen,
                   std::vector<ScopedSignal>& signals);

// One menu popped up at a point of a window; a new one closes the one before.
class MenuPopup {
 public:
  MenuPopup() = default;
  MenuPopup(const MenuPopup&) = delete;
  MenuPopup& operator=(const MenuPopup&) = delete;
  ~MenuPopup();

  // Shows `menu` at `x`, `y` of `relativeTo` (logical units), as a press of `button` there
  // would. `closed` runs when the menu closes, by a choice, a click elsewhere or close().
  void show(GtkWidget* relativeTo, int x, int y, std::shared_ptr<const MenuNode> menu,
            const MenuChosen& chosen, guint button = GDK_BUTTON_SECONDARY,
            std::function<void()> closed = {});
  void close();

 private:
  std::shared_ptr<const MenuNode> menu_;
  std::function<void()> closed_;
  GtkWidget* popup_ = nullptr;
  std::vector<ScopedSignal> signals_;
  unsigned pending_ = 0;
};

}  // namespace orvella::shell::gtk
