#include "shell/gtk/popup_menu.h"

#include <gdk/gdkx.h>
#include <gtk-layer-shell.h>

#include <algorithm>
#include <utility>

namespace orvella::shell::gtk {
namespace {

constexpr const char* kLayerNamespace = "orvella-drive-menu";

}  // namespace

PopupMenu::PopupMenu(std::shared_ptr<const MenuNode> menu, Chosen chosen)
    : menu_(std::move(menu)), chosen_(std::move(chosen)) {}

PopupMenu::~PopupMenu() { close(); }

void PopupMenu::showAt(int x, int y) {
  close();
  makeAnchor(x, y);
}

void PopupMenu::makeAnchor(int x, int y) {
  GdkDisplay* display = gdk_display_get_default();
  const bool layered = gtk_layer_is_supported();
  const bool x11 = GDK_IS_X11_DISPLAY(display);
  anchor_ = gtk_window_new(x11 ? GTK_WINDOW_POPUP : GTK_WINDOW_TOPLEVEL);
  GtkWindow* window = GTK_WINDOW(anchor_);
  gtk_window_set_decorated(window, FALSE);
  gtk_window_set_resizable(window, FALSE);
  gtk_window_set_skip_taskbar_hint(window, TRUE);
  gtk_window_set_skip_pager_hint(window, TRUE);
  gtk_widget_set_size_request(anchor_, 1, 1);
  gtk_widget_set_app_paintable(anchor_, TRUE);
  if (GdkVisual* transparent = gdk_screen_get_rgba_visual(gtk_widget_get_screen(anchor_))) {
    gtk_widget_set_visual(anchor_, transparent);
  }
  if (x11) {
    // X11 tells where the pointer is, which is where the click was.
    GdkDevice* pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(display));
    if (pointer != nullptr) gdk_device_get_position(pointer, nullptr, &x, &y);
    gtk_window_move(window, x, y);
  } else if (layered) {
    GdkMonitor* monitor = gdk_display_get_monitor_at_point(display, x, y);
    GdkRectangle area{};
    gdk_monitor_get_geometry(monitor, &area);
    gtk_layer_init_for_window(window);
    gtk_layer_set_namespace(window, kLayerNamespace);
    gtk_layer_set_layer(window, GTK_LAYER_SHELL_LAYER_OVERLAY);
    gtk_layer_set_monitor(window, monitor);
    gtk_layer_set_exclusive_zone(window, -1);
    gtk_layer_set_keyboard_mode(window, GTK_LAYER_SHELL_KEYBOARD_MODE_ON_DEMAND);
    gtk_layer_set_anchor(window, GTK_LAYER_SHELL_EDGE_LEFT, TRUE);
    gtk_layer_set_anchor(window, GTK_LAYER_SHELL_EDGE_TOP, TRUE);
    gtk_layer_set_margin(window, GTK_LAYER_SHELL_EDGE_LEFT,
                         std::clamp(x - area.x, 0, std::max(0, area.width - 1)));
    gtk_layer_set_margin(window, GTK_LAYER_SHELL_EDGE_TOP,
                         std::clamp(y - area.y, 0, std::max(0, area.height - 1)));
  }
  // Elsewhere (a Wayland compositor without the layer shell) the compositor places the small
  // window, as it does a dialog, and the menu opens there.
  signals_.push_back(ScopedSignal::connect<gboolean(GtkWidget*, GdkEvent*)>(
      anchor_, "map-event", [this](GtkWidget*, GdkEvent*) {
        if (pending_ == 0) {
          pending_ = whenIdle("popup menu", [this] {
            pending_ = 0;
            popUp();
          });
        }
        return FALSE;
      }));
  gtk_widget_show(anchor_);
}

// The panel had the click, so no event of the program's own starts the menu: the popup stands
// a press of the seat's primary button on the anchor for it. The anchor goes when the menu
// closes.
void PopupMenu::popUp() {
  if (anchor_ == nullptr) return;
  popup_.show(
      anchor_, 0, 0, menu_,
      [this](MenuEntry& entry) {
        if (chosen_) chosen_(entry, gtk_get_current_event_time());
      },
      GDK_BUTTON_PRIMARY,
      [this] {
        signals_.clear();
        if (anchor_ != nullptr) gtk_widget_destroy(std::exchange(anchor_, nullptr));
      });
}

void PopupMenu::close() {
  if (pending_ != 0) g_source_remove(std::exchange(pending_, 0));
  popup_.close();
  signals_.clear();
  if (anchor_ != nullptr) gtk_widget_destroy(std::exchange(anchor_, nullptr));
}

}  // namespace orvella::shell::gtk
