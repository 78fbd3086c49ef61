/*
 * Maps a page's shell request, named by an area and an operation, to GTK and WebKit calls on the
 * window whose page asked. shellCommand searches the kOperations table for an exact match on both
 * names. It returns a closure that binds the matched handler to a copy of the caller's
 * CommandScope, and any pair it does not find goes to plainCommand. Window handlers read state
 * through the caller's GtkWindow and report positions and sizes multiplied by the window's scale
 * factor. Entries marked onScreen answer "unavailable" on a Wayland display, because there the
 * client cannot learn where it or the pointer is on the screen.
 */
#include "shell/gtk/commands.h"

#include <gtk/gtk.h>
#ifdef GDK_WINDOWING_WAYLAND
#include <gdk/gdkwayland.h>
#endif

#include <atomic>
#include <string>
#include <utility>

namespace orvella::shell::gtk {
namespace {

using Handler = CommandResult (*)(const Json& args, const CommandScope& scope);

// One row of the command table: a request must match both area and name exactly, and run then
// answers it with the request's arguments and the scope captured at lookup.
struct ShellOperation {
  std::string_view area;
  std::string_view name;
  Handler run;
  // The answer is a place on the screen: the window's, the pointer's, or the monitor at one.
  bool onScreen = false;
};

// The window of the page that sent the request; every window handler acts on this one and never on
// the other windows in the scope.
GtkWindow* win(const CommandScope& s) { return s.caller.gtkWindow(); }
// The widget's scale factor, which point and extent multiply by: an 800 by 600 window at scale 2
// reports a width of 1600 and a height of 1200.
int scaleOf(const CommandScope& s) { return gtk_widget_get_scale_factor(GTK_WIDGET(win(s))); }

// A widget without a GdkWindow yet yields an empty state, so every hasState query on it answers
// false.
GdkWindowState stateOf(const CommandScope& s) {
  GdkWindow* surface = gtk_widget_get_window(GTK_WIDGET(win(s)));
  return surface != nullptr ? gdk_window_get_state(surface) : GdkWindowState{};
}

bool hasState(const CommandScope& s, GdkWindowState flag) { return (stateOf(s) & flag) != 0; }

// Turns logical units into device pixels, for example point(10, 20, 2) gives x 20 and y 40.
Json point(int x, int y, int scale) { return {{"x", x * scale}, {"y", y * scale}}; }
Json extent(int width, int height, int scale) {
  return {{"width", width * scale}, {"height", height * scale}};
}

// The display the caller's window is on; monitor, pointer and Wayland checks all go through it
// rather than the default display.
GdkDisplay* displayOf(const CommandScope& s) { return gtk_widget_get_display(GTK_WIDGET(win(s))); }

// A Wayland compositor places the windows and keeps their places and the pointer's to itself:
// a client knows neither, so an answer would be made up.
bool knowsScreenPlaces(const CommandScope& s) {
#ifdef GDK_WINDOWING_WAYLAND
  // Only a Wayland display counts as not knowing; every other backend answers true.
  if (GDK_IS_WAYLAND_DISPLAY(displayOf(s))) return false;
#endif
  return true;
}

constexpr const char* kNoScreenPlaces =
    "not on Wayland: the compositor does not tell a window where it or the pointer is on the "
    "screen";

// A missing monitor becomes JSON null, so monitor lookups that find nothing answer null and not an
// error; the geometry is scaled by the monitor's own factor, not the window's.
Json describe(GdkMonitor* monitor) {
  if (monitor == nullptr) return nullptr;
  GdkRectangle area;
  gdk_monitor_get_geometry(monitor, &area);
  const int scale = gdk_monitor_get_scale_factor(monitor);
  // The model string may be null, and then the name is sent as null.
  const char* model = gdk_monitor_get_model(monitor);
  return {{"name", model != nullptr ? Json(model) : Json(nullptr)},
          {"position", point(area.x, area.y, scale)},
          {"size", extent(area.width, area.height, scale)},
          {"scaleFactor", scale}};
}

// Where the pointer is, in screen coordinates, and whether the left button is down.
std::pair<GdkPoint, bool> pointerOf(const CommandScope& s) {
  // The pointer device of the display's default seat, used for both the position and the button
  // state.
  GdkDevice* pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(displayOf(s)));
  GdkPoint at{};
  // The position is read in root-window (screen) coordinates; the screen pointer is not needed
  // here, so it is passed as null.
  gdk_device_get_position(pointer, nullptr, &at.x, &at.y);
  GdkModifierType mask{};
  // Only the modifier mask is taken from this call, for the left-button bit; the coordinates were
  // read above.
  gdk_window_get_device_position(gdk_get_default_root_window(), pointer, nullptr, nullptr, &mask);
  return {at, (mask & GDK_BUTTON1_MASK) != 0};
}

CommandResult startDragging(const Json&, const CommandScope& s) {
  // The window follows the pointer until the left button is released; a press that has ended
  // by the time the request arrives starts nothing.
  const auto [at, pressed] = pointerOf(s);
  // The drag is started with button 1 at the pointer's screen position, and only while that button
  // is held.
  if (pressed) gtk_window_begin_move_drag(win(s), 1, at.x, at.y, GDK_CURRENT_TIME);
  return nullptr;
}

// Chooses the action from the state GTK reports at this moment, so two quick requests may both see
// the old state.
CommandResult toggleMaximise(const Json&, const CommandScope& s) {
  if (gtk_window_is_maximized(win(s))) {
    gtk_window_unmaximize(win(s));
  } else {
    gtk_window_maximize(win(s));
  }
  return nullptr;
}

CommandResult innerPosition(const Json&, const CommandScope& s) {
  int x = 0, y = 0;
  // The origin of the client area in screen coordinates; a window not yet realized reports 0, 0.
  if (GdkWindow* surface = gtk_widget_get_window(GTK_WIDGET(win(s)))) {
    gdk_window_get_origin(surface, &x, &y);
  }
  return point(x, y, scaleOf(s));
}

// The frame extents include the decorations drawn around the window; an unrealized window gives an
// all-zero rectangle.
GdkRectangle frameOf(const CommandScope& s) {
  GdkRectangle frame{};
  if (GdkWindow* surface = gtk_widget_get_window(GTK_WIDGET(win(s)))) {
    gdk_window_get_frame_extents(surface, &frame);
  }
  return frame;
}

CommandResult outerPosition(const Json&, const CommandScope& s) {
  const GdkRectangle frame = frameOf(s);
  return point(frame.x, frame.y, scaleOf(s));
}

CommandResult innerSize(const Json&, const CommandScope& s) {
  int width = 0, height = 0;
  // The client-area size, without the frame, in logical pixels before scaling.
  gtk_window_get_size(win(s), &width, &height);
  return extent(width, height, scaleOf(s));
}

CommandResult outerSize(const Json&, const CommandScope& s) {
  const GdkRectangle frame = frameOf(s);
  return extent(frame.width, frame.height, scaleOf(s));
}

CommandResult theme(const Json&, const CommandScope&) {
  gboolean dark = FALSE;
  // Reads GTK's dark-theme preference setting; the answer is only ever "dark" or "light".
  g_object_get(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", &dark, nullptr);
  return dark ? "dark" : "light";
}

CommandResult title(const Json&, const CommandScope& s) {
  const char* text = gtk_window_get_title(win(s));
  // A window with no title answers an empty string rather than null.
  return text != nullptr ? text : "";
}

CommandResult listWindows(const Json&, const CommandScope& s) {
  Json labels = Json::array();
  // Only open windows are listed, in the order the scope holds them.
  for (const auto& window : s.windows) {
    if (window->isOpen()) labels.push_back(window->label());
  }
  return labels;
}

CommandResult currentMonitor(const Json&, const CommandScope& s) {
  GdkWindow* surface = gtk_widget_get_window(GTK_WIDGET(win(s)));
  // An unrealized window has no surface to look up, and answers null.
  return surface != nullptr ? describe(gdk_display_get_monitor_at_window(displayOf(s), surface))
                            : Json(nullptr);
}

CommandResult primaryMonitor(const Json&, const CommandScope& s) {
  // When no monitor is marked primary, GDK gives null and describe answers null.
  return describe(gdk_display_get_primary_monitor(displayOf(s)));
}

// Both coordinates are required and a missing x is reported before y; the values are truncated to
// int (10.7 becomes 10) and passed to GDK as given, not divided by any scale factor.
CommandResult monitorFromPoint(const Json& args, const CommandScope& s) {
  const auto x = numberArg(args, "x");
  const auto y = numberArg(args, "y");
  if (!x) return std::unexpected(x.error());
  if (!y) return std::unexpected(y.error());
  return describe(
      gdk_display_get_monitor_at_point(displayOf(s), static_cast<int>(*x), static_cast<int>(*y)));
}

CommandResult availableMonitors(const Json&, const CommandScope& s) {
  Json monitors = Json::array();
  GdkDisplay* display = displayOf(s);
  // Monitors are listed in GDK's index order, each described by its own scale.
  for (int i = 0; i < gdk_display_get_n_monitors(display); ++i) {
    monitors.push_back(describe(gdk_display_get_monitor(display, i)));
  }
  return monitors;
}

CommandResult cursorPosition(const Json&, const CommandScope& s) {
  const GdkPoint at = pointerOf(s).first;
  return point(at.x, at.y, scaleOf(s));
}

CommandResult listWebViews(const Json&, const CommandScope& s) {
  // Each window holds one web view, known by the window's label.
  Json views = Json::array();
  for (const auto& window : s.windows) {
    // Both fields carry the window's label, since the view is named after its window.
    if (window->isOpen())
      views.push_back({{"label", window->label()}, {"window", window->label()}});
  }
  return views;
}

GtkAllocation allocationOf(const CommandScope& s) {
  GtkAllocation area{};
  // The web view widget's allocation, which GTK gives relative to its parent, not to the screen.
  gtk_widget_get_allocation(GTK_WIDGET(s.caller.webView()), &area);
  return area;
}

CommandResult webViewPosition(const Json&, const CommandScope& s) {
  const GtkAllocation area = allocationOf(s);
  return point(area.x, area.y, scaleOf(s));
}

CommandResult webViewSize(const Json&, const CommandScope& s) {
  const GtkAllocation area = allocationOf(s);
  return extent(area.width, area.height, scaleOf(s));
}

CommandResult toggleDevtools(const Json&, const CommandScope& s) {
  WebKitWebView* view = s.caller.webView();
  // With developer extras turned off the inspector is never touched and the request fails.
  if (!webkit_settings_get_enable_developer_extras(webkit_web_view_get_settings(view))) {
    return std::unexpected(failed("the developer tools are disabled"));
  }
  WebKitWebInspector* inspector = webkit_web_view_get_inspector(view);
  // The inspector has its own web view while it is shown, which decides between closing and
  // showing it.
  if (webkit_web_inspector_get_web_view(inspector) != nullptr) {
    webkit_web_inspector_close(inspector);
  } else {
    webkit_web_inspector_show(inspector);
  }
  return nullptr;
}

// Listeners: the shell delivers every event to every page as a window event, so a listener is
// only a number that the page can give back.
std::atomic<long long> nextListener{1};

// Only checks that an event name was given; the post-increment hands out 1, then 2, and so on,
// shared by every page and by the app-area aliases.
CommandResult listen(const Json& args, const CommandScope&) {
  if (auto event = stringArg(args, "event"); !event) return std::unexpected(event.error());
  return nextListener++;
}

// Only checks that an id was given; nothing was recorded by listen, so nothing is removed.
CommandResult unlisten(const Json& args, const CommandScope&) {
  if (auto id = numberArg(args, "id"); !id) return std::unexpected(id.error());
  return nullptr;
}

// Event names are lower-case words joined by hyphens, with ":" and "/" for namespaces.
bool isEventName(std::string_view name) {
  // Names that are empty or longer than 128 bytes fail; "app:ready" passes, while "app ready"
  // fails at the space.
  if (name.empty() || name.size() > 128) return false;
  for (const char c : name) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                    c == '-' || c == '_' || c == ':' || c == '/';
    if (!ok) return false;
  }
  return true;
}

// A null target broadcasts through emit; otherwise the named target receives it through emitTo.
CommandResult emitEvent(const Json& args, const CommandScope& s, const std::string* target) {
  auto event = stringArg(args, "event");
  if (!event) return std::unexpected(event.error());
  // The name is checked before the payload is serialized or anything is sent.
  if (!isEventName(*event)) return std::unexpected(malformed("event"));
  const auto payload = args.find("payload");
  // The payload is sent as JSON text; an absent payload and an explicit null both become "null".
  const std::string text = payload == args.end() ? "null" : payload->dump();
  auto sent = target ? s.app.emitTo(*target, *event, text) : s.app.emit(*event, text);
  if (!sent) return std::unexpected(failed(sent.error()));
  return nullptr;
}

CommandResult emitToAll(const Json& args, const CommandScope& s) {
  return emitEvent(args, s, nullptr);
}

CommandResult emitToOne(const Json& args, const CommandScope& s) {
  auto target = stringArg(args, "target");
  if (!target) return std::unexpected(target.error());
  // The pointer refers into the local expected value, which lives until emitEvent returns.
  return emitEvent(args, s, &*target);
}

CommandResult standardFolder(const Json& args, const CommandScope&) {
  // A row names a folder; base, when set, gives the path directly, and otherwise special picks one
  // of GLib's user special folders.
  struct Folder {
    std::string_view name;
    GUserDirectory special;  // G_USER_N_DIRECTORIES: not one of the user's special folders
    const char* (*base)();
  };
  static constexpr Folder kFolders[] = {
      {"home", G_USER_N_DIRECTORIES, &g_get_home_dir},
      {"data", G_USER_N_DIRECTORIES, &g_get_user_data_dir},
      {"config", G_USER_N_DIRECTORIES, &g_get_user_config_dir},
      {"cache", G_USER_N_DIRECTORIES, &g_get_user_cache_dir},
      {"temp", G_USER_N_DIRECTORIES, &g_get_tmp_dir},
      {"desktop", G_USER_DIRECTORY_DESKTOP, nullptr},
      {"documents", G_USER_DIRECTORY_DOCUMENTS, nullptr},
      {"downloads", G_USER_DIRECTORY_DOWNLOAD, nullptr},
      {"music", G_USER_DIRECTORY_MUSIC, nullptr},
      {"pictures", G_USER_DIRECTORY_PICTURES, nullptr},
      {"videos", G_USER_DIRECTORY_VIDEOS, nullptr},
  };
  auto name = stringArg(args, "folder");
  if (!name) return std::unexpected(name.error());
  for (const auto& folder : kFolders) {
    if (folder.name != *name) continue;
    // g_get_user_special_dir may return null when the folder is not set, and then the answer is
    // JSON null.
    const char* path = folder.base ? folder.base() : g_get_user_special_dir(folder.special);
    return path != nullptr ? Json(path) : Json(nullptr);
  }
  // A name matching no row is reported as a malformed folder argument.
  return std::unexpected(malformed("folder"));
}

// Adapts a captureless lambda that reads one boolean into a handler, so each flag row in the table
// needs no named function.
template <bool (*Read)(const CommandScope&)>
CommandResult flag(const Json&, const CommandScope& s) {
  return Read(s);
}

// The search takes the first match, and each area and name pair appears once; the four onScreen
// rows are inner-position, outer-position, monitor-from-point and cursor-position.
constexpr ShellOperation kOperations[] = {
    {"path", "standard-folder", &standardFolder},
    {"event", "listen", &listen},
    {"event", "unlisten", &unlisten},
    {"event", "emit", &emitToAll},
    {"event", "emit-to", &emitToOne},
    {"window", "inner-position", &innerPosition, true},
    {"window", "outer-position", &outerPosition, true},
    {"window", "inner-size", &innerSize},
    {"window", "outer-size", &outerSize},
    {"window", "scale-factor",
     [](const Json&, const CommandScope& s) -> CommandResult { return scaleOf(s); }},
    {"window", "title", &title},
    {"window", "theme", &theme},
    {"window", "is-fullscreen",
     &flag<[](const CommandScope& s) { return hasState(s, GDK_WINDOW_STATE_FULLSCREEN); }>},
    {"window", "is-minimised",
     &flag<[](const CommandScope& s) { return hasState(s, GDK_WINDOW_STATE_ICONIFIED); }>},
    {"window", "is-maximised",
     &flag<[](const CommandScope& s) { return gtk_window_is_maximized(win(s)) != FALSE; }>},
    {"window", "is-focused",
     &flag<[](const CommandScope& s) { return hasState(s, GDK_WINDOW_STATE_FOCUSED); }>},
    {"window", "is-decorated",
     &flag<[](const CommandScope& s) { return gtk_window_get_decorated(win(s)) != FALSE; }>},
    {"window", "is-resizable",
     &flag<[](const CommandScope& s) { return gtk_window_get_resizable(win(s)) != FALSE; }>},
    {"window", "is-maximisable", &flag<[](const CommandScope& s) {
       // Maximisable only when the window entry allows it and the window can be resized.
       return s.caller.entry().maximizable && gtk_window_get_resizable(win(s)) != FALSE;
     }>},
    {"window", "is-minimisable",
     &flag<[](const CommandScope& s) { return s.caller.entry().minimizable; }>},
    {"window", "is-closable",
     &flag<[](const CommandScope& s) { return gtk_window_get_deletable(win(s)) != FALSE; }>},
    {"window", "is-visible", &flag<[](const CommandScope& s) {
       // Reports GTK's visible flag, which stays true while the window is minimised.
       return gtk_widget_get_visible(GTK_WIDGET(win(s))) != FALSE;
     }>},
    {"window", "is-enabled", &flag<[](const CommandScope& s) {
       // A window made insensitive still shows but takes no input.
       return gtk_widget_get_sensitive(GTK_WIDGET(win(s))) != FALSE;
     }>},
    {"window", "is-always-on-top",
     &flag<[](const CommandScope& s) { return hasState(s, GDK_WINDOW_STATE_ABOVE); }>},
    {"window", "list", &listWindows},
    {"window", "current-monitor", &currentMonitor},
    {"window", "primary-monitor", &primaryMonitor},
    {"window", "monitor-from-point", &monitorFromPoint, true},
    {"window", "available-monitors", &availableMonitors},
    {"window", "cursor-position", &cursorPosition, true},
    {"window", "toggle-maximise", &toggleMaximise},
    {"window", "start-dragging", &startDragging},
    {"webview", "list", &listWebViews},
    {"webview", "position", &webViewPosition},
    {"webview", "size", &webViewSize},
    {"webview", "toggle-devtools", &toggleDevtools},
    {"app", "name",
     [](const Json&, const CommandScope& s) -> CommandResult { return s.config.productName; }},
    {"app", "version",
     [](const Json&, const CommandScope& s) -> CommandResult { return s.config.version; }},
    {"app", "identifier",
     [](const Json&, const CommandScope& s) -> CommandResult { return s.config.identifier; }},
    // The program runs unbundled: it is no package of any installer's kind.
    {"app", "bundle-type",
     [](const Json&, const CommandScope&) -> CommandResult { return nullptr; }},
    {"app", "shell-version",
     [](const Json&, const CommandScope&) -> CommandResult {
       // The version of the WebKit library in use, as major.minor.micro.
       return std::to_string(webkit_get_major_version()) + "." +
              std::to_string(webkit_get_minor_version()) + "." +
              std::to_string(webkit_get_micro_version());
     }},
    {"app", "register-listener", &listen},
    {"app", "remove-listener", &unlisten},
};

}  // namespace

// Searches the table linearly and captures a copy of scope in the returned closure; an onScreen
// operation on Wayland gets a closure that fails without ever calling its handler.
CommandHandler shellCommand(std::string_view area, std::string_view operation,
                            const CommandScope& scope) {
  for (const auto& entry : kOperations) {
    if (entry.area != area || entry.name != operation) continue;
    if (entry.onScreen && !knowsScreenPlaces(scope)) {
      return [](const Json&) -> CommandResult {
        return std::unexpected(unavailable(kNoScreenPlaces));
      };
    }
    return [run = entry.run, scope](const Json& args) { return run(args, scope); };
  }
  // Pairs not in this table go to plainCommand.
  return plainCommand(area, operation);
}

}  // namespace orvella::shell::gtk
