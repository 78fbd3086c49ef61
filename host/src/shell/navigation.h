// What a window's web view may do with an address it is asked to go to. The backend reports
// each navigation and each new-window request; the rules that decide come from the plain layer.
#pragma once

#include <functional>
#include <string_view>

namespace orvella::shell {

enum class NavigationVerdict {
  allow,          // the web view goes there
  refuse,         // nothing happens
  openElsewhere,  // the system's default handler opens it; the web view stays
};

struct NavigationPolicy {
  // A navigation of the web view or one of its frames (links, scripts, form submissions).
  std::function<NavigationVerdict(std::string_view address)> navigation;
  // A request for a new window (a link with a target, window.open); never allowed as such.
  std::function<NavigationVerdict(std::string_view address)> newWindow;
};

}  // namespace orvella::shell
