// Serving the page's local origin to WebKit from the shell's origin handler.
#pragma once

#include <webkit2/webkit2.h>

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "shell/command_channel.h"
#include "shell/context.h"

namespace orvella::shell::gtk {

// What the application knows of the web view that sent a command request: the label of the
// window that holds it and the operations offered to its page. None when no window holds it.
struct CommandTarget {
  std::string window;
  CommandLookup lookup;
};
using CommandTargets = std::function<std::optional<CommandTarget>(WebKitWebView* view)>;

struct SchemeHandlers {
  PageOrigin page;
  CommandGate gate;
  CommandTargets targets;
};

// Serves the page origin from `handlers.page`, and carries the command channel's requests
// (POST to kCommandPath) to the channel, with the gate and the sending view's target. The web
// context keeps a copy of `handlers` as long as it lives.
void registerPageScheme(WebKitWebContext* web, const SchemeHandlers& handlers);

}  // namespace orvella::shell::gtk
