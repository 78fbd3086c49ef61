// Serving the page's local origin to WebKit from the shell's origin handler.
#pragma once

#include <webkit2/webkit2.h>

#include <functional>
#include <string_view>

#include "shell/command_channel.h"
#include "shell/context.h"

namespace orvella::shell::gtk {

// Answers a command request sent from `view`, with what the engine reported of the request
// (its address and Origin header; the sink adds what it knows of the view).
using CommandSink = std::function<CommandReply(WebKitWebView* view, CommandRequestFacts facts,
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
