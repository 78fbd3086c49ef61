#include "shell/gtk/automation.h"

#include <string>
#include <utility>

namespace orvella::shell::gtk {

#ifdef ORVELLA_AUTOMATION

namespace {

// What every session is told about the program, and where the window `main` is found.
struct Program {
  std::string name;
  config::SemVer version;
  std::function<WebKitWebView*()> mainView;
};

struct Session {
  std::function<WebKitWebView*()> mainView;
  bool viewGiven = false;
};

// The session's end closes its browsing context: the window goes, and the program with it.
void onCloseRequested(WebKitWebView* view, gpointer) {
  GtkWidget* window = gtk_widget_get_toplevel(GTK_WIDGET(view));
  if (gtk_widget_is_toplevel(window)) gtk_widget_destroy(window);
}

WebKitWebView* onCreateWebView(WebKitAutomationSession*, gpointer data) {
  auto* session = static_cast<Session*>(data);
  // One browsing context: the window `main`. New windows and tabs are not offered.
  if (session->viewGiven) return nullptr;
  WebKitWebView* view = session->mainView();
  if (view == nullptr || !webkit_web_view_is_controlled_by_automation(view)) return nullptr;
  session->viewGiven = true;
  g_signal_connect(view, "close", G_CALLBACK(onCloseRequested), nullptr);
  return view;
}

void onAutomationStarted(WebKitWebContext*, WebKitAutomationSession* automation, gpointer data) {
  const auto* program = static_cast<const Program*>(data);
  WebKitApplicationInfo* info = webkit_application_info_new();
  webkit_application_info_set_name(info, program->name.c_str());
  webkit_application_info_set_version(info, static_cast<guint64>(program->version.major),
                                      static_cast<guint64>(program->version.minor),
                                      static_cast<guint64>(program->version.patch));
  webkit_automation_session_set_application_info(automation, info);
  webkit_application_info_unref(info);
  // The session's state lives as long as the session object.
  auto* session = new Session{program->mainView};
  g_signal_connect_data(
      automation, "create-web-view", G_CALLBACK(onCreateWebView), session,
      [](gpointer owned, GClosure*) { delete static_cast<Session*>(owned); }, GConnectFlags{});
}

}  // namespace

bool automationRequested() {
  const char* server = g_getenv("WEBKIT_INSPECTOR_SERVER");
  return server != nullptr && *server != '\0';
}

void allowAutomation(WebKitWebContext* web, const config::AppConfig& config,
                     std::function<WebKitWebView*()> mainView) {
  if (!automationRequested()) return;
  webkit_web_context_set_automation_allowed(web, TRUE);
  auto* program =
      new Program{config.package.packageName, config.package.version, std::move(mainView)};
  g_signal_connect_data(
      web, "automation-started", G_CALLBACK(onAutomationStarted), program,
      [](gpointer owned, GClosure*) { delete static_cast<Program*>(owned); }, GConnectFlags{});
}

#else

bool automationRequested() { return false; }

// Takes the view's source by value like the automation build's, which keeps it.
// NOLINTNEXTLINE(performance-unnecessary-value-param)
void allowAutomation(WebKitWebContext*, const config::AppConfig&, std::function<WebKitWebView*()>) {
}

#endif

}  // namespace orvella::shell::gtk
