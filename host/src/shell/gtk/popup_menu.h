// The tray menu drawn by the program itself, for panels that show no DBusMenu menu and ask the
// item for its own (swaybar sends ContextMenu for every click on an item that is a menu): a GTK
// menu at a point of the screen.
#pragma once

#include <gtk/gtk.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "shell/gtk/gobject_ref.h"
#include "shell/gtk/menus.h"
#include "shell/menu_model.h"

namespace orvella::shell::gtk {

class PopupMenu {
 public:
  // Called when the user chooses an enabled entry, with the time of the click.
  using Chosen = std::function<void(MenuEntry&, std::uint32_t time)>;

  PopupMenu(std::shared_ptr<const MenuNode> menu, Chosen chosen);
  PopupMenu(const PopupMenu&) = delete;
  PopupMenu& operator=(const PopupMenu&) = delete;
  ~PopupMenu();

  // Shows the menu at the point (x, y) of the screen, as the panel reports its click; on X11
  // at the pointer itself. A menu still open closes first.
  void showAt(int x, int y);

 private:
  // GTK opens a menu relative to a window of the program's own: a 1 x 1 transparent window at
  // the point is that window, an overlay of the compositor's layer shell on Wayland (a
  // toplevel there would be placed by the compositor), an override-redirect popup on X11.
  void makeAnchor(int x, int y);
  void popUp();
  void close();

  std::shared_ptr<const MenuNode> menu_;
  Chosen chosen_;
  GtkWidget* anchor_ = nullptr;  // a toplevel of ours, destroyed by close()
  MenuPopup popup_;              // opened on the anchor once it is shown
  std::vector<ScopedSignal> signals_;
  unsigned pending_ = 0;  // the idle source that pops up
};

}  // namespace orvella::shell::gtk
