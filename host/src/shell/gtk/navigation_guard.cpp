#include "shell/gtk/navigation_guard.h"

#include <gio/gio.h>
#include <gtk/gtk.h>

#include <cstring>
#include <optional>
#include <string>
#include <utility>

namespace orvella::shell::gtk {
namespace {

// Schemes whose addresses the system's browser may open.
constexpr const char* kWebSchemes[] = {"http", "https"};

// Scheme, host and port, the port filled in for the schemes that have a default one.
struct Origin {
  std::string scheme;
  std::string host;
  int port = -1;
};

// The parsed address, or null when it is not an absolute URL.
GUri* parse(const char* uri) {
  if (uri == nullptr) return nullptr;
  return g_uri_parse(uri, G_URI_FLAGS_SCHEME_NORMALIZE, nullptr);
}

bool hasHost(GUri* uri) {
  const char* host = g_uri_get_host(uri);
  return host != nullptr && *host != '\0';
}

std::optional<Origin> originOf(const char* address) {
  g_autoptr(GUri) uri = parse(address);
  if (uri == nullptr || !hasHost(uri)) return std::nullopt;
  return Origin{g_uri_get_scheme(uri), g_uri_get_host(uri), g_uri_get_port(uri)};
}

// GUri gives schemes in lower case; host names compare without case.
bool isOn(const char* address, const Origin& origin) {
  g_autoptr(GUri) uri = parse(address);
  return uri != nullptr && hasHost(uri) && origin.scheme == g_uri_get_scheme(uri) &&
         g_ascii_strcasecmp(origin.host.c_str(), g_uri_get_host(uri)) == 0 &&
         origin.port == g_uri_get_port(uri);
}

bool isWebAddress(const char* address) {
  g_autoptr(GUri) uri = parse(address);
  if (uri == nullptr || !hasHost(uri)) return false;
  for (const char* scheme : kWebSchemes) {
    if (std::strcmp(g_uri_get_scheme(uri), scheme) == 0) return true;
  }
  return false;
}

const char* addressOf(WebKitNavigationAction* action) {
  return webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
}

void onLaunched(GObject*, GAsyncResult* result, gpointer) {
  g_autoptr(GError) error = nullptr;
  if (!g_app_info_launch_default_for_uri_finish(result, &error)) {
    // The address may carry a signed download link, and GIO's message may quote it: only the
    // kind of failure is logged.
    g_warning("the system's default handler could not open an address (%s %d)",
              g_quark_to_string(error->domain), error->code);
  }
}

// Hands a new-window request to the system when it names a web address; the view itself never
// opens a window.
void openElsewhere(WebKitWebView* view, WebKitNavigationAction* action) {
  const char* address = addressOf(action);
  if (!isWebAddress(address)) return;
  auto launch = Ref<GdkAppLaunchContext>::adopt(
      gdk_display_get_app_launch_context(gtk_widget_get_display(GTK_WIDGET(view))));
  g_app_info_launch_default_for_uri_async(address, G_APP_LAUNCH_CONTEXT(launch.get()), nullptr,
                                          &onLaunched, nullptr);
}

// A navigation away from the page's origin is refused, so that nothing (a dropped file, a link
// without a target, a script) can put another document in the page's place. WebKitGTK 2.50
// does not tell a main-frame navigation from a frame's, so frames are held to the origin too;
// the page's policy admits no frame from elsewhere anyway. Sub-resources and the page's own
// requests are no navigations and never come here.
gboolean decide(WebKitWebView* view, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                const Origin& page) {
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION &&
      type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    return FALSE;
  }
  WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
      WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && isOn(addressOf(action), page)) {
    webkit_policy_decision_use(decision);
    return TRUE;
  }
  if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) openElsewhere(view, action);
  webkit_policy_decision_ignore(decision);
  return TRUE;
}

}  // namespace

Result<NavigationGuard> NavigationGuard::attach(WebKitWebView* view, std::string_view pageUrl) {
  const std::string url(pageUrl);
  auto page = originOf(url.c_str());
  if (!page) return std::unexpected("the page address " + url + " has no origin");

  // A link with a target opens through "decide-policy"; window.open asks "create" directly.
  auto created = ScopedSignal::connect<GtkWidget*(WebKitWebView*, WebKitNavigationAction*)>(
      view, "create", [](WebKitWebView* v, WebKitNavigationAction* action) -> GtkWidget* {
        openElsewhere(v, action);
        return nullptr;
      });
  auto decided = ScopedSignal::connect<gboolean(WebKitWebView*, WebKitPolicyDecision*,
                                                WebKitPolicyDecisionType)>(
      view, "decide-policy",
      [page = std::move(*page)](WebKitWebView* v, WebKitPolicyDecision* decision,
                                WebKitPolicyDecisionType type) {
        return decide(v, decision, type, page);
      });
  return NavigationGuard(std::move(created), std::move(decided));
}

NavigationGuard::NavigationGuard(ScopedSignal created, ScopedSignal decided)
    : created_(std::move(created)), decided_(std::move(decided)) {}

}  // namespace orvella::shell::gtk
