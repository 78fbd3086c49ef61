// Where a window's web view may go: it stays on the page's own origin, and the windows the page
// asks for open in the system's browser instead of the web view.
#pragma once

#include <webkit2/webkit2.h>

#include <string_view>

#include "shell/gtk/gobject_ref.h"
#include "shell/result.h"

namespace orvella::shell::gtk {

class NavigationGuard {
 public:
  // Connects the guard to `view`, whose page is served at `pageUrl`: from then on the view
  // refuses to navigate to another origin, and hands each new-window request for an http: or
  // https: address to the system's default handler and drops every other one.
  static Result<NavigationGuard> attach(WebKitWebView* view, std::string_view pageUrl);

 private:
  NavigationGuard(ScopedSignal created, ScopedSignal decided);

  ScopedSignal created_;
  ScopedSignal decided_;
};

}  // namespace orvella::shell::gtk
