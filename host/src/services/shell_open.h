// The shell-open service: opens addresses with the system's default handler, and the rules of
// links and new windows that decide what reaches it.
#pragma once

#include <cstddef>
#include <string_view>

namespace orvella::services {

inline constexpr std::string_view kShellOpenServiceName = "shell-open";
inline constexpr std::string_view kShellOpenArea = "shell-open";
inline constexpr std::string_view kOpenOperation = "open";

// With no configuration of its own the service opens only addresses that match
// ^((mailto:\w+)|(tel:\w+)|(https?://\w+)).+ (\w a letter, digit or underscore of ASCII, "." any
// character but a line break), and of those none that could make the handler do more than show
// the address: none longer than kMaxOpenableAddress bytes, none with a control character or a
// line break anywhere (ASCII's, DEL, Unicode's C1 controls and line and paragraph separators),
// and no mailto: address with an "attach" or "attachment" field, which some mail programs take
// as a local file to attach. Decided by a scan, not a regular expression engine, whose
// recursion on long input can overflow the stack.
inline constexpr std::size_t kMaxOpenableAddress = 16 * 1024;

bool isOpenableAddress(std::string_view address);

// What becomes of a request for a new window (a link with a target the link script left to
// the web view, a script's window.open): the system's default handler gets what the service
// would open, and the web view opens no window in any case.
enum class NewWindowVerdict { openElsewhere, refuse };
NewWindowVerdict decideNewWindow(std::string_view address);

// The link script's body (it runs with the command channel's `invoke`): a click on a link
// with target "_blank" to a non-empty web, mail or telephone address is cancelled and the
// address is handed to the service's open operation; every other click is left to the web
// view. It listens on the document body, once the document has loaded.
std::string_view linkScript();

}  // namespace orvella::services
