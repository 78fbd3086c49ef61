// Serving the page's local origin to WebKit from the shell's origin handler.
#pragma once

#include <webkit2/webkit2.h>

#include <functional>
#include <string_view>

#include "shell/command_channel.h"
#include "shell/context.h"

namespace orvella::shell::gtk {

// Answers a command request sent from `view` by a document of `origin` (as the engine gives
// it: a serialised origin, or "null").
using CommandSink = std::function<CommandReply(WebKitWebView* view, std::string_view origin,
                                               std::string_view body)>;

struct SchemeHandlers {
  PageOrigin page;
  CommandSink commands;
};

// Serves the page origin from `handlers.page`, and carries the command channel's requests
// (POST to kCommandPath) to `handlers.commands`. The web context keeps a copy of `handlers` as
// long as it lives.
void registerPageScheme(WebKitWebContext* web, const SchemeHandlers& handlers);

}  // namespace orvella::shell::gtk
