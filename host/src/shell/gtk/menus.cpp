#include "shell/gtk/menus.h"

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <cctype>
#include <string>
#include <utility>

#include "shell/gtk/pixbuf.h"
#include "shell/tray.h"

namespace orvella::shell::gtk {
namespace {

constexpr int kIconSize = 16;

GdkModifierType maskOf(Accelerator::Modifier modifier) {
  switch (modifier) {
    case Accelerator::Modifier::Control:
      return GDK_CONTROL_MASK;
    case Accelerator::Modifier::Alt:
      return GDK_MOD1_MASK;
    case Accelerator::Modifier::Shift:
      return GDK_SHIFT_MASK;
    case Accelerator::Modifier::Super:
      return GDK_SUPER_MASK;
  }
  return GdkModifierType{};
}

// Shows the shortcut beside the label; the key is GDK's name for it ("Q" is the key q).
void showAccelerator(GtkWidget* label, const std::string& text) {
  const auto accelerator = parseAccelerator(text);
  if (!accelerator || !GTK_IS_ACCEL_LABEL(label)) return;
  std::string key = accelerator->key;
  if (key.size() == 1) key[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(key[0])));
  const guint keyval = gdk_keyval_from_name(key.c_str());
  if (keyval == GDK_KEY_VoidSymbol) return;
  int mask = 0;
  for (const auto modifier : accelerator->modifiers) mask |= maskOf(modifier);
  gtk_accel_label_set_accel(GTK_ACCEL_LABEL(label), keyval, static_cast<GdkModifierType>(mask));
}

GtkWidget* iconOf(const Image& image) {
  auto full = pixbufOver(image.rgba, image.width, image.height);
  auto small = Ref<GdkPixbuf>::adopt(
      gdk_pixbuf_scale_simple(full.get(), kIconSize, kIconSize, GDK_INTERP_BILINEAR));
  return gtk_image_new_from_pixbuf(small.get());
}

GtkWidget* widgetOf(const std::shared_ptr<MenuEntry>& entry, const MenuChosen& chosen,
                    std::vector<ScopedSignal>& signals) {
  using Kind = MenuEntry::Kind;
  GtkWidget* item = nullptr;
  switch (entry->kind) {
    case Kind::separator:
      return gtk_separator_menu_item_new();
    case Kind::check:
      item = gtk_check_menu_item_new_with_label(entry->text.c_str());
      // Before the handler: setting the state activates the item.
      gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(item), entry->checked);
      break;
    case Kind::icon: {
      item = gtk_menu_item_new();
      GtkWidget* row = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 6);
      if (entry->icon) gtk_container_add(GTK_CONTAINER(row), iconOf(*entry->icon));
      GtkWidget* label = gtk_accel_label_new(entry->text.c_str());
      gtk_label_set_xalign(GTK_LABEL(label), 0);
      gtk_accel_label_set_accel_widget(GTK_ACCEL_LABEL(label), item);
      gtk_box_pack_start(GTK_BOX(row), label, TRUE, TRUE, 0);
      gtk_container_add(GTK_CONTAINER(item), row);
      if (const auto& accelerator = entry->accelerator) showAccelerator(label, accelerator.value());
      break;
    }
    case Kind::plain:
    case Kind::submenu:
      item = gtk_menu_item_new_with_label(entry->text.c_str());
      break;
  }
  if (const auto& accelerator = entry->accelerator; accelerator && entry->kind != Kind::icon) {
    showAccelerator(gtk_bin_get_child(GTK_BIN(item)), accelerator.value());
  }
  gtk_widget_set_sensitive(item, entry->enabled);
  if (entry->kind != Kind::submenu) {
    signals.push_back(ScopedSignal::connect<void(GtkMenuItem*)>(
        item, "activate", [weak = std::weak_ptr(entry), chosen](GtkMenuItem*) {
          if (auto chosenEntry = weak.lock()) chosen(*chosenEntry);
        }));
  }
  return item;
}

}  // namespace

// The walk hands the entries over in the layout's order, a submenu's right after its item, so
// each goes into the shell last opened at its depth.
void fillMenuShell(GtkMenuShell* shell, const MenuNode& menu, const MenuChosen& chosen,
                   std::vector<ScopedSignal>& signals) {
  std::vector<GtkMenuShell*> shells{shell};
  walkMenu(menu, [&](const std::shared_ptr<MenuEntry>& entry, std::size_t depth) {
    GtkWidget* item = widgetOf(entry, chosen, signals);
    gtk_menu_shell_append(shells[depth], item);
    if (entry->kind == MenuEntry::Kind::submenu && entry->submenu) {
      GtkWidget* below = gtk_menu_new();
      gtk_menu_item_set_submenu(GTK_MENU_ITEM(item), below);
      shells.resize(depth + 1);
      shells.push_back(GTK_MENU_SHELL(below));
    }
    return true;
  });
}

MenuPopup::~MenuPopup() { close(); }

void MenuPopup::show(GtkWidget* relativeTo, int x, int y, std::shared_ptr<const MenuNode> menu,
                     const MenuChosen& chosen, guint button, std::function<void()> closed) {
  close();
  menu_ = std::move(menu);
  closed_ = std::move(closed);
  popup_ = gtk_menu_new();
  fillMenuShell(GTK_MENU_SHELL(popup_), *menu_, chosen, signals_);
  gtk_widget_show_all(popup_);
  // The menu closes on a choice or a click elsewhere; an entry's activate comes after the
  // menu's deactivate, so the widgets go on a later turn of the loop.
  signals_.push_back(
      ScopedSignal::connect<void(GtkMenuShell*)>(popup_, "deactivate", [this](GtkMenuShell*) {
        if (pending_ != 0) g_source_remove(pending_);
        pending_ = whenIdle("menu", [this] {
          pending_ = 0;
          close();
        });
      }));
  // The request came from the page or the panel, not from an event of GTK's: a press of the
  // seat's pointer at the point stands for the event that opens the menu.
  GdkWindow* window = gtk_widget_get_window(relativeTo);
  if (window == nullptr) return close();
  std::unique_ptr<GdkEvent, decltype(&gdk_event_free)> press(gdk_event_new(GDK_BUTTON_PRESS),
                                                             &gdk_event_free);
  press->button.window = GDK_WINDOW(g_object_ref(window));  // freed with the event
  press->button.time = GDK_CURRENT_TIME;
  press->button.button = button;
  gdk_event_set_device(
      press.get(),
      gdk_seat_get_pointer(gdk_display_get_default_seat(gdk_window_get_display(window))));
  const GdkRectangle point{x, y, 1, 1};
  gtk_menu_popup_at_rect(GTK_MENU(popup_), window, &point, GDK_GRAVITY_NORTH_WEST,
                         GDK_GRAVITY_NORTH_WEST, press.get());
}

void MenuPopup::close() {
  if (pending_ != 0) g_source_remove(std::exchange(pending_, 0));
  signals_.clear();
  if (popup_ != nullptr) gtk_widget_destroy(std::exchange(popup_, nullptr));
  menu_.reset();
  if (auto closed = std::exchange(closed_, nullptr)) closed();
}

}  // namespace orvella::shell::gtk
