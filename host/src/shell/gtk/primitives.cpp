#include "shell/gtk/primitives.h"

#include <gtk/gtk.h>
#ifdef GDK_WINDOWING_WAYLAND
#include <gdk/gdkwayland.h>
#endif

#include <string>
#include <utility>

namespace orvella::shell::gtk {
namespace {

GdkWindowState stateOf(GtkWindow* window) {
  GdkWindow* surface = gtk_widget_get_window(GTK_WIDGET(window));
  return surface != nullptr ? gdk_window_get_state(surface) : GdkWindowState{};
}

std::optional<MonitorFacts> factsOf(GdkMonitor* monitor) {
  if (monitor == nullptr) return std::nullopt;
  GdkRectangle area;
  gdk_monitor_get_geometry(monitor, &area);
  const char* model = gdk_monitor_get_model(monitor);
  return MonitorFacts{.name = model != nullptr ? std::optional<std::string>(model) : std::nullopt,
                      .position = {area.x, area.y},
                      .size = {area.width, area.height},
                      .scaleFactor = gdk_monitor_get_scale_factor(monitor)};
}

GdkRectangle frameOf(GtkWindow* window) {
  GdkRectangle frame{};
  if (GdkWindow* surface = gtk_widget_get_window(GTK_WIDGET(window))) {
    gdk_window_get_frame_extents(surface, &frame);
  }
  return frame;
}

// Where the pointer is, in screen coordinates, and whether the left button is down.
std::pair<GdkPoint, bool> pointerOf(GdkDisplay* display) {
  GdkDevice* pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(display));
  GdkPoint at{};
  gdk_device_get_position(pointer, nullptr, &at.x, &at.y);
  GdkModifierType mask{};
  gdk_window_get_device_position(gdk_get_default_root_window(), pointer, nullptr, nullptr, &mask);
  return {at, (mask & GDK_BUTTON1_MASK) != 0};
}

GtkAllocation allocationOf(WebKitWebView* view) {
  GtkAllocation area{};
  gtk_widget_get_allocation(GTK_WIDGET(view), &area);
  return area;
}

}  // namespace

bool GtkShellPlatform::knowsScreenPlaces() const {
#ifdef GDK_WINDOWING_WAYLAND
  if (GDK_IS_WAYLAND_DISPLAY(gtk_widget_get_display(GTK_WIDGET(caller_.gtkWindow())))) {
    return false;
  }
#endif
  return true;
}

int GtkShellPlatform::scaleFactor() const {
  return gtk_widget_get_scale_factor(GTK_WIDGET(caller_.gtkWindow()));
}

ScreenPoint GtkShellPlatform::innerPosition() const {
  ScreenPoint at;
  if (GdkWindow* surface = gtk_widget_get_window(GTK_WIDGET(caller_.gtkWindow()))) {
    gdk_window_get_origin(surface, &at.x, &at.y);
  }
  return at;
}

ScreenPoint GtkShellPlatform::outerPosition() const {
  const GdkRectangle frame = frameOf(caller_.gtkWindow());
  return {frame.x, frame.y};
}

ScreenSize GtkShellPlatform::innerSize() const {
  ScreenSize size;
  gtk_window_get_size(caller_.gtkWindow(), &size.width, &size.height);
  return size;
}

ScreenSize GtkShellPlatform::outerSize() const {
  const GdkRectangle frame = frameOf(caller_.gtkWindow());
  return {frame.width, frame.height};
}

std::string GtkShellPlatform::title() const {
  const char* text = gtk_window_get_title(caller_.gtkWindow());
  return text != nullptr ? text : "";
}

bool GtkShellPlatform::prefersDarkTheme() const {
  gboolean dark = FALSE;
  g_object_get(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", &dark, nullptr);
  return dark != FALSE;
}

bool GtkShellPlatform::flag(WindowFlag flag) const {
  GtkWindow* window = caller_.gtkWindow();
  const GdkWindowState state = stateOf(window);
  switch (flag) {
    case WindowFlag::fullscreen:
      return (state & GDK_WINDOW_STATE_FULLSCREEN) != 0;
    case WindowFlag::minimised:
      return (state & GDK_WINDOW_STATE_ICONIFIED) != 0;
    case WindowFlag::maximised:
      return gtk_window_is_maximized(window) != FALSE;
    case WindowFlag::focused:
      return (state & GDK_WINDOW_STATE_FOCUSED) != 0;
    case WindowFlag::decorated:
      return gtk_window_get_decorated(window) != FALSE;
    case WindowFlag::resizable:
      return gtk_window_get_resizable(window) != FALSE;
    case WindowFlag::maximisable:
      return caller_.entry().maximizable && gtk_window_get_resizable(window) != FALSE;
    case WindowFlag::minimisable:
      return caller_.entry().minimizable;
    case WindowFlag::closable:
      return gtk_window_get_deletable(window) != FALSE;
    case WindowFlag::visible:
      return gtk_widget_get_visible(GTK_WIDGET(window)) != FALSE;
    case WindowFlag::enabled:
      return gtk_widget_get_sensitive(GTK_WIDGET(window)) != FALSE;
    case WindowFlag::alwaysOnTop:
      return (state & GDK_WINDOW_STATE_ABOVE) != 0;
  }
  return false;
}

std::vector<std::string> GtkShellPlatform::openWindows() const {
  std::vector<std::string> labels;
  for (const auto& window : windows_) {
    if (window->isOpen()) labels.push_back(window->label());
  }
  return labels;
}

std::optional<MonitorFacts> GtkShellPlatform::currentMonitor() const {
  GtkWidget* widget = GTK_WIDGET(caller_.gtkWindow());
  GdkWindow* surface = gtk_widget_get_window(widget);
  if (surface == nullptr) return std::nullopt;
  return factsOf(gdk_display_get_monitor_at_window(gtk_widget_get_display(widget), surface));
}

std::optional<MonitorFacts> GtkShellPlatform::primaryMonitor() const {
  return factsOf(
      gdk_display_get_primary_monitor(gtk_widget_get_display(GTK_WIDGET(caller_.gtkWindow()))));
}

std::optional<MonitorFacts> GtkShellPlatform::monitorAt(ScreenPoint point) const {
  return factsOf(gdk_display_get_monitor_at_point(
      gtk_widget_get_display(GTK_WIDGET(caller_.gtkWindow())), point.x, point.y));
}

std::vector<MonitorFacts> GtkShellPlatform::monitors() const {
  std::vector<MonitorFacts> all;
  GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(caller_.gtkWindow()));
  for (int i = 0; i < gdk_display_get_n_monitors(display); ++i) {
    if (auto facts = factsOf(gdk_display_get_monitor(display, i))) all.push_back(*facts);
  }
  return all;
}

ScreenPoint GtkShellPlatform::cursorPosition() const {
  const GdkPoint at = pointerOf(gtk_widget_get_display(GTK_WIDGET(caller_.gtkWindow()))).first;
  return {at.x, at.y};
}

void GtkShellPlatform::toggleMaximised() {
  GtkWindow* window = caller_.gtkWindow();
  if (gtk_window_is_maximized(window)) {
    gtk_window_unmaximize(window);
  } else {
    gtk_window_maximize(window);
  }
}

void GtkShellPlatform::startDragging() {
  // A press that has ended by the time the request arrives starts nothing.
  GtkWindow* window = caller_.gtkWindow();
  const auto [at, pressed] = pointerOf(gtk_widget_get_display(GTK_WIDGET(window)));
  if (pressed) gtk_window_begin_move_drag(window, 1, at.x, at.y, GDK_CURRENT_TIME);
}

ScreenPoint GtkShellPlatform::webViewPosition() const {
  const GtkAllocation area = allocationOf(caller_.webView());
  return {area.x, area.y};
}

ScreenSize GtkShellPlatform::webViewSize() const {
  const GtkAllocation area = allocationOf(caller_.webView());
  return {area.width, area.height};
}

Result<> GtkShellPlatform::toggleDevtools() {
  WebKitWebView* view = caller_.webView();
  if (!webkit_settings_get_enable_developer_extras(webkit_web_view_get_settings(view))) {
    return std::unexpected("the developer tools are disabled");
  }
  WebKitWebInspector* inspector = webkit_web_view_get_inspector(view);
  if (webkit_web_inspector_get_web_view(inspector) != nullptr) {
    webkit_web_inspector_close(inspector);
  } else {
    webkit_web_inspector_show(inspector);
  }
  return {};
}

std::string GtkShellPlatform::engineVersion() const {
  return std::to_string(webkit_get_major_version()) + "." +
         std::to_string(webkit_get_minor_version()) + "." +
         std::to_string(webkit_get_micro_version());
}

std::optional<std::string> GtkShellPlatform::folder(StandardFolder folder) const {
  const char* path = nullptr;
  switch (folder) {
    case StandardFolder::home:
      path = g_get_home_dir();
      break;
    case StandardFolder::data:
      path = g_get_user_data_dir();
      break;
    case StandardFolder::config:
      path = g_get_user_config_dir();
      break;
    case StandardFolder::cache:
      path = g_get_user_cache_dir();
      break;
    case StandardFolder::temp:
      path = g_get_tmp_dir();
      break;
    case StandardFolder::desktop:
      path = g_get_user_special_dir(G_USER_DIRECTORY_DESKTOP);
      break;
    case StandardFolder::documents:
      path = g_get_user_special_dir(G_USER_DIRECTORY_DOCUMENTS);
      break;
    case StandardFolder::downloads:
      path = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD);
      break;
    case StandardFolder::music:
      path = g_get_user_special_dir(G_USER_DIRECTORY_MUSIC);
      break;
    case StandardFolder::pictures:
      path = g_get_user_special_dir(G_USER_DIRECTORY_PICTURES);
      break;
    case StandardFolder::videos:
      path = g_get_user_special_dir(G_USER_DIRECTORY_VIDEOS);
      break;
  }
  return path != nullptr ? std::optional<std::string>(path) : std::nullopt;
}

Result<> GtkShellPlatform::popUp(std::shared_ptr<const MenuNode> menu,
                                 std::optional<ScreenPoint> at) {
  return caller_.popUpMenu(std::move(menu), at, menus_.chooserFor(caller_.viewId()));
}

Result<> GtkShellPlatform::setWindowMenu(std::shared_ptr<const MenuNode> menu) {
  caller_.setMenuBar(std::move(menu), menus_.chooserFor(caller_.viewId()));
  return {};
}

}  // namespace orvella::shell::gtk
