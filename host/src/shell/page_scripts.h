// Scripts that the host adds to every page the windows load. Each runs in a closure of its own,
// so the page gains no global from them; they reach the host only through the command channel.
#pragma once

#include <string>
#include <string_view>

namespace orvella::shell {

// The attribute that marks an element as the window's drag region.
inline constexpr std::string_view kDragRegionAttribute = "data-drag-region";

// `body` in a closure that has `invoke(area, operation, args)`: a command request to
// `endpoint` (the command path on the page's origin), a promise of the operation's result that
// fails with the error the host gives.
std::string withCommandInvoker(std::string_view endpoint, std::string_view body);

// The drag-region script's body: a first left press on an element that itself carries the
// drag-region attribute (any value but "false") starts dragging the window, a second one
// toggles it between maximised and normal; the press goes no further, a refusal is ignored.
std::string_view dragRegionScript();

// The event bridge's body: a listener that the page adds to the window for a host event
// ("orvella:" and the event's name) registers a listener of this web view with the host, which
// delivers the event only to web views that listen; removing the last one unregisters it.
std::string eventBridgeScript();

}  // namespace orvella::shell
