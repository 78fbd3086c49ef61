// Where a window's web view may go. The guard reports each navigation and each new-window
// request to the navigation policy and carries out its verdict; a failure while deciding
// refuses.
#pragma once

#include <webkit2/webkit2.h>

#include <functional>
#include <string_view>

#include "shell/gtk/gobject_ref.h"
#include "shell/navigation.h"

namespace orvella::shell::gtk {

using OpenElsewhere = std::function<void(std::string_view address)>;

class NavigationGuard {
 public:
  // Connects the guard to `view`: navigations go ahead only when `policy.navigation` allows
  // them; new-window requests never open a web view, and those the policy sends elsewhere go
  // to `openElsewhere`.
  static NavigationGuard attach(WebKitWebView* view, const NavigationPolicy& policy,
                                OpenElsewhere openElsewhere);

 private:
  NavigationGuard(ScopedSignal created, ScopedSignal decided);

  ScopedSignal created_;
  ScopedSignal decided_;
};

}  // namespace orvella::shell::gtk
