// Serving the page's local origin to WebKit from the shell's origin handler.
#pragma once

#include <webkit2/webkit2.h>

#include "shell/context.h"

namespace orvella::shell::gtk {

// Registers `origin.scheme` on `web`, every request answered by `origin.serve`. `origin` must
// outlive the web context.
void registerPageScheme(WebKitWebContext* web, const PageOrigin& origin);

}  // namespace orvella::shell::gtk
