// Serving the page's local origin to WebKit from the shell's origin handler.
#pragma once

#include <webkit2/webkit2.h>

#include "shell/context.h"

namespace orvella::shell::gtk {

// Registers `origin.scheme` on `web`, every request answered by a copy of `origin` that the web
// context keeps as long as it lives.
void registerPageScheme(WebKitWebContext* web, const PageOrigin& origin);

}  // namespace orvella::shell::gtk
