#include "shell/gtk/navigation_guard.h"

#include <exception>
#include <utility>

namespace orvella::shell::gtk {
namespace {

const char* addressOf(WebKitNavigationAction* action) {
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  return uri != nullptr ? uri : "";
}

// The verdict on a new-window request; anything but a verdict to open elsewhere, including a
// failure while deciding, drops it.
void onNewWindow(const NavigationPolicy& policy, const OpenElsewhere& open,
                 WebKitNavigationAction* action) {
  try {
    const char* address = addressOf(action);
    if (policy.newWindow && policy.newWindow(address) == NavigationVerdict::openElsewhere) {
      open(address);
    }
  } catch (const std::exception& e) {
    g_warning("a new-window request was dropped: %s", e.what());
  } catch (...) {
    g_warning("a new-window request was dropped");
  }
}

// A navigation goes ahead only on the policy's word, so that nothing (a dropped file, a link
// without a target, a script) can put another document in the page's place. WebKitGTK 2.50
// does not tell a main-frame navigation from a frame's, so frames are held to the same rule.
// Responses and the page's own requests are no navigations and are left to the web view.
bool mayNavigate(const NavigationPolicy& policy, WebKitNavigationAction* action) {
  try {
    return policy.navigation && policy.navigation(addressOf(action)) == NavigationVerdict::allow;
  } catch (const std::exception& e) {
    g_warning("a navigation was refused: %s", e.what());
  } catch (...) {
    g_warning("a navigation was refused");
  }
  return false;
}

gboolean decide(WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                const NavigationPolicy& policy, const OpenElsewhere& open) {
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION &&
      type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    return FALSE;
  }
  WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
      WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && mayNavigate(policy, action)) {
    webkit_policy_decision_use(decision);
    return TRUE;
  }
  if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) onNewWindow(policy, open, action);
  webkit_policy_decision_ignore(decision);
  return TRUE;
}

}  // namespace

NavigationGuard NavigationGuard::attach(WebKitWebView* view, const NavigationPolicy& policy,
                                        OpenElsewhere openElsewhere) {
  // A link with a target opens through "decide-policy"; window.open asks "create" directly.
  auto created = ScopedSignal::connect<GtkWidget*(WebKitWebView*, WebKitNavigationAction*)>(
      view, "create",
      [&policy, openElsewhere](WebKitWebView*, WebKitNavigationAction* action) -> GtkWidget* {
        onNewWindow(policy, openElsewhere, action);
        return nullptr;
      });
  // Every decision is taken inside a handler that cannot throw, so a failure refuses instead of
  // leaving the decision to the web view's default, which is to go ahead.
  auto decided = ScopedSignal::connect<gboolean(WebKitWebView*, WebKitPolicyDecision*,
                                                WebKitPolicyDecisionType)>(
      view, "decide-policy",
      [&policy, openElsewhere = std::move(openElsewhere)](
          WebKitWebView*, WebKitPolicyDecision* decision,
          WebKitPolicyDecisionType type) -> gboolean {
        try {
          return decide(decision, type, policy, openElsewhere);
        } catch (...) {
          webkit_policy_decision_ignore(decision);
          return TRUE;
        }
      });
  return NavigationGuard(std::move(created), std::move(decided));
}

NavigationGuard::NavigationGuard(ScopedSignal created, ScopedSignal decided)
    : created_(std::move(created)), decided_(std::move(decided)) {}

}  // namespace orvella::shell::gtk
