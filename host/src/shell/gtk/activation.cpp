#include "shell/gtk/activation.h"

#include <utility>

#ifdef GDK_WINDOWING_X11
#include <gdk/gdkx.h>
#endif
#ifdef GDK_WINDOWING_WAYLAND
#include <gdk/gdkwayland.h>
#endif

namespace orvella::shell::gtk {
namespace {

// The activation of the dispatch in progress; handlers run on the main thread only.
const UserActivation* current = nullptr;

void useToken([[maybe_unused]] GtkWindow* window, [[maybe_unused]] const std::string& token) {
  [[maybe_unused]] GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window));
#ifdef GDK_WINDOWING_WAYLAND
  // The next focus request of this display activates with the token.
  if (GDK_IS_WAYLAND_DISPLAY(display)) {
    gdk_wayland_display_set_startup_notification_id(display, token.c_str());
  }
#endif
#ifdef GDK_WINDOWING_X11
  // Startup notification: the window manager matches the window to the launch by this id.
  if (GDK_IS_X11_DISPLAY(display)) gtk_window_set_startup_id(window, token.c_str());
#endif
}

// The time to present with: the action's, the current event's, or the server's time now.
guint32 presentTime([[maybe_unused]] GtkWindow* window) {
  guint32 time = current != nullptr ? current->time : gtk_get_current_event_time();
#ifdef GDK_WINDOWING_X11
  // Without a time GTK asks with CurrentTime, which window managers that prevent focus
  // stealing refuse; the server's time now stands for the action that was just handled.
  GdkWindow* surface = gtk_widget_get_window(GTK_WIDGET(window));
  if (time == GDK_CURRENT_TIME && surface != nullptr && GDK_IS_X11_WINDOW(surface)) {
    time = gdk_x11_get_server_time(surface);
  }
#endif
  return time;
}

}  // namespace

ActivationScope::ActivationScope(UserActivation activation)
    : activation_(std::move(activation)), outer_(std::exchange(current, &activation_)) {}

ActivationScope::~ActivationScope() { current = outer_; }

void presentForUser(GtkWindow* window) {
  if (current != nullptr && !current->token.empty()) useToken(window, current->token);
  gtk_window_present_with_time(window, presentTime(window));
}

}  // namespace orvella::shell::gtk
