#include "shell/gtk/web_window.h"

#include <string>
#include <string_view>
#include <utility>

#include "shell/gtk/activation.h"
#include "shell/gtk/automation.h"
#include "shell/gtk/pixbuf.h"
#include "shell/window_settings.h"

namespace orvella::shell::gtk {
namespace {

using config::WindowConfig;

// Window settings this backend cannot honour.
constexpr UnsupportedSetting kUnsupportedSettings[] = {
    {"transparent", [](const WindowConfig& w) { return w.transparent; }},
    {"contentProtected", [](const WindowConfig& w) { return w.contentProtected; }},
    {"hostHandlesFileDrops", [](const WindowConfig& w) { return w.hostHandlesFileDrops; }},
    {"incognito", [](const WindowConfig& w) { return w.incognito; }},
    {"useHttpsScheme", [](const WindowConfig& w) { return w.useHttpsScheme; }},
    {"zoomHotkeysEnabled", [](const WindowConfig& w) { return w.zoomHotkeysEnabled; }},
    // The shadow of a framed window is the window manager's to draw.
    {"shadow off", [](const WindowConfig& w) { return !w.shadow; }},
};

void applyGeometry(GtkWindow* window, GtkWidget* view, const WindowConfig& entry) {
  gtk_window_set_default_size(window, entry.width, entry.height);
  // The size request of the web view is the smallest inner size; GTK passes it on as the
  // window's minimum size hint and keeps to it even without a window manager.
  gtk_widget_set_size_request(view, entry.minWidth, entry.minHeight);
  if (entry.maxWidth || entry.maxHeight) {
    GdkGeometry hints{};
    hints.max_width = entry.maxWidth.value_or(G_MAXSHORT);
    hints.max_height = entry.maxHeight.value_or(G_MAXSHORT);
    gtk_window_set_geometry_hints(window, nullptr, &hints, GDK_HINT_MAX_SIZE);
  }
  if (entry.x && entry.y) gtk_window_move(window, *entry.x, *entry.y);
  if (entry.center) gtk_window_set_position(window, GTK_WIN_POS_CENTER);
}

// Takes the frame's maximise and minimise functions away when the entry does not want them. GTK
// sets the functions itself when it realizes the window, from "deletable" alone, so this
// realizes the window first and then sets all of them.
void applyFrameFunctions(GtkWindow* window, const WindowConfig& entry) {
  int removed = 0;  // with GDK_FUNC_ALL set, the other bits are the functions taken away
  if (!entry.maximizable) removed |= GDK_FUNC_MAXIMIZE;
  if (!entry.minimizable) removed |= GDK_FUNC_MINIMIZE;
  if (removed == 0) return;
  if (!entry.closable) removed |= GDK_FUNC_CLOSE;
  gtk_widget_realize(GTK_WIDGET(window));
  gdk_window_set_functions(gtk_widget_get_window(GTK_WIDGET(window)),
                           static_cast<GdkWMFunction>(GDK_FUNC_ALL | removed));
}

void applyBehaviour(GtkWindow* window, const WindowConfig& entry) {
  gtk_window_set_resizable(window, entry.resizable);
  gtk_window_set_decorated(window, entry.decorations);
  gtk_window_set_deletable(window, entry.closable);
  gtk_window_set_accept_focus(window, entry.focusable);
  gtk_window_set_focus_on_map(window, entry.focus);
  gtk_window_set_keep_above(window, entry.alwaysOnTop);
  gtk_window_set_keep_below(window, entry.alwaysOnBottom);
  gtk_window_set_skip_taskbar_hint(window, entry.skipTaskbar);
  if (entry.visibleOnAllWorkspaces) gtk_window_stick(window);
  if (entry.maximized) gtk_window_maximize(window);
  if (entry.fullscreen) gtk_window_fullscreen(window);
}

// What the page may do beyond its document: show notifications, its own origin only, granted
// once with the web context (webContext in gtk_app.cpp). Every request that comes here is
// refused: another origin's notifications, the camera, the location... A request does not say
// which frame made it, so even the page's own asking is answered "denied" (its permission
// stays granted: the page reads Notification.permission and need not ask).
gboolean refusePermission(WebKitWebView*, WebKitPermissionRequest* request, gpointer) {
  webkit_permission_request_deny(request);
  return TRUE;
}

// A click on one of the page's notifications brings its window to the front, restored if it was
// minimised: the person wants to see what the notification told of.
void bringToFront(WebKitNotification*, gpointer view) {
  GtkWidget* top = gtk_widget_get_toplevel(GTK_WIDGET(view));
  if (!gtk_widget_is_toplevel(top)) return;
  gtk_widget_show(top);
  gtk_window_deiconify(GTK_WINDOW(top));
  presentForUser(GTK_WINDOW(top));
}

// The engine shows each notification through the desktop's notification service; the click on
// it is the window's to answer. Connected for the view's life only.
gboolean watchNotification(WebKitWebView* view, WebKitNotification* notification, gpointer) {
  g_signal_connect_object(notification, "clicked", G_CALLBACK(&bringToFront), view,
                          GConnectFlags{});
  return FALSE;
}

Ref<WebKitWebView> makeWebView(WebKitWebContext* web, const WindowConfig& entry,
                               const std::vector<std::string>& pageScripts) {
  auto scripts = Ref<WebKitUserContentManager>::adopt(webkit_user_content_manager_new());
  for (const auto& source : pageScripts) {
    g_autoptr(WebKitUserScript) script =
        webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(scripts.get(), script);
  }
  // WebKitGTK binds no zoom keys and hands dropped files to the page; both are what the
  // window wants, so nothing is set for them.
  auto view = Ref<WebKitWebView>::adopt(WEBKIT_WEB_VIEW(
      g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", web, "user-content-manager", scripts.get(),
                   "is-controlled-by-automation", automationRequested(), nullptr)));
  // A script's window.open outside a user gesture (the page opens a download link after
  // waiting for the service) must reach the new-window rule too; no window is ever created.
  WebKitSettings* settings = webkit_web_view_get_settings(view.get());
  webkit_settings_set_javascript_can_open_windows_automatically(settings, TRUE);
  // The page is a small document of boxes and text. Painted in software it reaches its first
  // frame sooner and the processes hold far less memory than with the GL compositor, whose
  // buffers and first frame cost more than such a page ever saves by compositing.
  webkit_settings_set_hardware_acceleration_policy(settings,
                                                   WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  if (entry.devtools) {
    webkit_settings_set_enable_developer_extras(settings, *entry.devtools);
  }
  g_signal_connect(view.get(), "permission-request", G_CALLBACK(&refusePermission), nullptr);
  g_signal_connect(view.get(), "show-notification", G_CALLBACK(&watchNotification), nullptr);
  return view;
}

ViewId nextViewId = 1;

}  // namespace

Result<std::unique_ptr<WebWindow>> WebWindow::create(GtkApplication* app, WebKitWebContext* web,
                                                     const WindowConfig& entry,
                                                     const WindowSource& source) {
  if (auto supported = refuseUnsupported(entry, kUnsupportedSettings); !supported) {
    return std::unexpected(supported.error());
  }
  auto view = makeWebView(web, entry, source.pageScripts);
  // Guarded before the first load, which the guard sees too.
  auto navigation = NavigationGuard::attach(view.get(), source.navigation, source.openElsewhere);
  // GTK owns toplevel windows; the window holds a reference of its own besides.
  auto window = Ref<GtkWindow>::retain(GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL)));
  GtkWindow* w = window.get();
  GtkWidget* v = GTK_WIDGET(view.get());

  gtk_window_set_application(w, app);
  gtk_window_set_title(w, entry.title.c_str());
  // The icon's pixels are compiled in and live as long as the process.
  if (auto icon = pixbufOver(source.icon.rgba, source.icon.width, source.icon.height)) {
    gtk_window_set_icon(w, icon.get());
  }
  applyGeometry(w, v, entry);
  applyBehaviour(w, entry);
  // The menu bar that the page may give the window, above the view; hidden until then.
  GtkWidget* column = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  GtkWidget* menuBar = gtk_menu_bar_new();
  gtk_widget_set_no_show_all(menuBar, TRUE);
  gtk_box_pack_start(GTK_BOX(column), menuBar, FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(column), v, TRUE, TRUE, 0);
  gtk_container_add(GTK_CONTAINER(w), column);
  // The web view takes the focus before its page does. The engine's accessible object for it
  // stands for the page's document, which follows it, and reports no state of its own, so a
  // screen reader announced it as an unavailable object. Marked redundant, it is passed over
  // (the window has told the program's name already); named as the window in case a reader
  // does speak of it.
  AtkObject* viewObject = gtk_widget_get_accessible(v);
  atk_object_set_name(viewObject, entry.title.c_str());
  atk_object_set_role(viewObject, ATK_ROLE_REDUNDANT_OBJECT);
  applyFrameFunctions(w, entry);
  gtk_widget_grab_focus(v);
  webkit_web_view_load_uri(view.get(), source.url.c_str());

  auto made = std::unique_ptr<WebWindow>(new WebWindow(entry, std::move(window), std::move(view),
                                                       std::move(navigation), source.documentGone,
                                                       menuBar));
  if (entry.visible) made->showOnceLoaded();
  return made;
}

WebWindow::WebWindow(const config::WindowConfig& entry, Ref<GtkWindow> window,
                     Ref<WebKitWebView> view, NavigationGuard navigation,
                     std::function<void(ViewId)> documentGone, GtkWidget* menuBar)
    : label_(entry.label),
      viewId_(nextViewId++),
      documentGone_(std::move(documentGone)),
      entry_(entry),
      window_(std::move(window)),
      view_(std::move(view)),
      navigation_(std::move(navigation)),
      menuBar_(menuBar) {
  destroyed_ =
      ScopedSignal::connect<void(GtkWidget*)>(window_.get(), "destroy", [this](GtkWidget*) {
        open_ = false;
        if (documentGone_) documentGone_(viewId_);
      });
  // A committed load is a new document in the view: what the one before held goes.
  committed_ = ScopedSignal::connect<void(WebKitWebView*, WebKitLoadEvent)>(
      view_.get(), "load-changed", [this](WebKitWebView*, WebKitLoadEvent event) {
        if (event != WEBKIT_LOAD_COMMITTED) return;
        // The menus the old document showed go with it.
        popup_.close();
        setMenuBar(nullptr, {});
        if (documentGone_) documentGone_(viewId_);
      });
}

WebWindow::~WebWindow() {
  if (revealLimit_ != 0) g_source_remove(revealLimit_);
}

// A window shown at once would stand empty until the page's first view is drawn. It is shown
// when the document has loaded, its scripts run and its first view built (or loading failed,
// which ends a load too), or after kRevealLimitMs whatever happens.
void WebWindow::showOnceLoaded() {
  gtk_widget_show_all(gtk_bin_get_child(GTK_BIN(window_.get())));
  revealPending_ = true;
  loaded_ = ScopedSignal::connect<void(WebKitWebView*, WebKitLoadEvent)>(
      view_.get(), "load-changed", [this](WebKitWebView*, WebKitLoadEvent event) {
        if (event == WEBKIT_LOAD_FINISHED) reveal();
      });
  revealLimit_ = g_timeout_add(
      kRevealLimitMs,
      [](gpointer self) -> gboolean {
        auto* window = static_cast<WebWindow*>(self);
        window->revealLimit_ = 0;
        window->reveal();
        return G_SOURCE_REMOVE;
      },
      this);
}

void WebWindow::reveal() {
  if (!revealPending_) return;
  revealPending_ = false;
  if (open_) gtk_widget_show_all(GTK_WIDGET(window_.get()));
}

Result<> WebWindow::show() {
  if (!open_) return std::unexpected("window " + label_ + " is closed");
  revealPending_ = false;
  gtk_widget_show_all(GTK_WIDGET(window_.get()));
  return {};
}

Result<> WebWindow::focus() {
  if (!open_) return std::unexpected("window " + label_ + " is closed");
  GtkWidget* widget = GTK_WIDGET(window_.get());
  GdkWindow* surface = gtk_widget_get_window(widget);
  // A hidden or minimised window stays as it is: focusing never restores a window.
  if (!gtk_widget_get_visible(widget) || surface == nullptr ||
      (gdk_window_get_state(surface) & GDK_WINDOW_STATE_ICONIFIED) != 0) {
    return {};
  }
  presentForUser(window_.get());
  return {};
}

void WebWindow::runScript(const std::string& source) {
  if (!open_) return;
  webkit_web_view_evaluate_javascript(view_.get(), source.c_str(),
                                      static_cast<gssize>(source.size()), nullptr, nullptr, nullptr,
                                      nullptr, nullptr);
}

void WebWindow::setMenuBar(std::shared_ptr<const MenuNode> menu, MenuChosen chosen) {
  menuBarMenu_ = std::move(menu);
  menuBarChosen_ = std::move(chosen);
  redrawMenuBar();
}

void WebWindow::redrawMenuBar() {
  if (!open_) return;
  menuBarSignals_.clear();
  GList* children = gtk_container_get_children(GTK_CONTAINER(menuBar_));
  for (GList* child = children; child != nullptr; child = child->next) {
    gtk_widget_destroy(GTK_WIDGET(child->data));
  }
  g_list_free(children);
  if (!menuBarMenu_) return gtk_widget_hide(menuBar_);
  fillMenuShell(GTK_MENU_SHELL(menuBar_), *menuBarMenu_, menuBarChosen_, menuBarSignals_);
  gtk_widget_set_no_show_all(menuBar_, FALSE);
  gtk_widget_show_all(menuBar_);
  gtk_widget_set_no_show_all(menuBar_, TRUE);
}

Result<> WebWindow::popUpMenu(std::shared_ptr<const MenuNode> menu, std::optional<ScreenPoint> at,
                              const MenuChosen& chosen) {
  if (!open_) return std::unexpected("window " + label_ + " is closed");
  GtkWidget* view = GTK_WIDGET(view_.get());
  if (gtk_widget_get_window(view) == nullptr) return std::unexpected("the window is not shown");
  ScreenPoint point;
  if (at) {
    point = *at;
  } else {
    GdkDevice* pointer =
        gdk_seat_get_pointer(gdk_display_get_default_seat(gtk_widget_get_display(view)));
    gdk_window_get_device_position(gtk_widget_get_window(view), pointer, &point.x, &point.y,
                                   nullptr);
  }
  popup_.show(view, point.x, point.y, std::move(menu), chosen);
  return {};
}

void WebWindow::close() {
  popup_.close();
  menuBarSignals_.clear();
  if (open_) gtk_widget_destroy(GTK_WIDGET(window_.get()));
}

}  // namespace orvella::shell::gtk
