// Serving the page's local origin to the web view from the shell's origin handler, and carrying
// the command channel's requests (POST to kCommandPath) to the channel.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "shell/command_channel.h"
#include "shell/context.h"
#include "shell/win32/com.h"

namespace orvella::shell::win32 {

// What the application knows of the web view that sent a command request: the label of the
// window that holds it and the operations offered to its page. None when no window holds it.
struct CommandTarget {
  std::string window;
  CommandLookup lookup;
};
using CommandTargets = std::function<std::optional<CommandTarget>(ICoreWebView2* view)>;

struct SchemeHandlers {
  PageOrigin page;
  CommandGate gate;
  CommandTargets targets;
};

// The filter that brings every request to the page's scheme to answerPageRequest.
std::wstring pageRequestFilter(const PageOrigin& page);

// Answers a request of `view` to the page's scheme: the page from memory with its headers, or
// the channel's reply to a command.
HRESULT answerPageRequest(const SchemeHandlers& handlers, ICoreWebView2Environment* environment,
                          ICoreWebView2* view, ICoreWebView2WebResourceRequestedEventArgs* args);

}  // namespace orvella::shell::win32
