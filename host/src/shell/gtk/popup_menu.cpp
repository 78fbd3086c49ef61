#include "shell/gtk/popup_menu.h"

#include <gdk/gdkx.h>
#include <gtk-layer-shell.h>

#include <algorithm>
#include <utility>

#include "shell/gtk/menu_widgets.h"

namespace orvella::shell::gtk {
namespace {

constexpr const char* kLayerNamespace = "orvella-drive-menu";

}  // namespace

PopupMenu::PopupMenu(std::shared_ptr<const MenuNode> menu, Chosen chosen)
    : menu_(std::move(menu)), chosen_(std::move(chosen)) {}

PopupMenu::~PopupMenu() { close(); }

void PopupMenu::showAt(int x, int y) {
  close();
  popup_ = gtk_menu_new();
  // Plain labels: an underscore in one is shown, not taken as an access key.
  fillMenuShell(
      GTK_MENU_SHELL(popup_), *menu_,
      [this](MenuEntry& entry) {
        if (chosen_) chosen_(entry, gtk_get_current_event_time());
      },
      signals_);
  gtk_widget_show_all(popup_);
  // The menu closes on a choice or when the user clicks elsewhere; an entry's activate comes
  // after the menu's deactivate, so the widgets go on a later turn of the loop.
  signals_.push_back(
      ScopedSignal::connect<void(GtkMenuShell*)>(popup_, "deactivate", [this](GtkMenuShell*) {
        if (pending_ != 0) g_source_remove(pending_);
        pending_ = whenIdle("popup menu", [this] {
          pending_ = 0;
          close();
        });
      }));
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

// The panel had the click, so no event of the program's own starts the menu: a press of the
// seat's pointer on the anchor stands for it, which is what GTK reads from a trigger event.
void PopupMenu::popUp() {
  if (anchor_ == nullptr || popup_ == nullptr) return;
  GdkWindow* window = gtk_widget_get_window(anchor_);
  std::unique_ptr<GdkEvent, decltype(&gdk_event_free)> press(gdk_event_new(GDK_BUTTON_PRESS),
                                                             &gdk_event_free);
  press->button.window = GDK_WINDOW(g_object_ref(window));  // freed with the event
  press->button.time = GDK_CURRENT_TIME;
  press->button.button = GDK_BUTTON_PRIMARY;
  gdk_event_set_device(
      press.get(),
      gdk_seat_get_pointer(gdk_display_get_default_seat(gdk_window_get_display(window))));
  const GdkRectangle point{0, 0, 1, 1};
  gtk_menu_popup_at_rect(GTK_MENU(popup_), window, &point, GDK_GRAVITY_NORTH_WEST,
                         GDK_GRAVITY_NORTH_WEST, press.get());
}

void PopupMenu::close() {
  if (pending_ != 0) g_source_remove(std::exchange(pending_, 0));
  signals_.clear();
  // The menu goes before the window it opened from.
  if (popup_ != nullptr) gtk_widget_destroy(std::exchange(popup_, nullptr));
  if (anchor_ != nullptr) gtk_widget_destroy(std::exchange(anchor_, nullptr));
}

}  // namespace orvella::shell::gtk
