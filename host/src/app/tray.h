// The notification-area icon with its three-command menu, and what its commands do.
#pragma once

#include <string_view>

#include "shell/app.h"
#include "shell/tray.h"

namespace orvella::app {

// Menu item identifiers, as onMenuCommand receives them.
inline constexpr std::string_view kOpenItem = "open";
inline constexpr std::string_view kSyncItem = "sync";
inline constexpr std::string_view kQuitItem = "quit";

// The event that asks the page to synchronise now.
inline constexpr std::string_view kSyncNowEvent = "sync-now";

// The setup callback: makes the menu and the tray icon and hands the icon to the shell. The
// first step that fails ends it with that step's error; nothing of it is kept either way.
shell::Result<> buildTray(shell::AppHandle& app);

// "open" brings the window main to the front, "sync" emits "sync-now" to every listener while
// the window exists, "quit" ends the program with status 0; any other identifier does nothing.
void onMenuCommand(shell::AppHandle& app, std::string_view itemId);

// A left-button click released on the icon brings the window main to the front; every other
// pointer event does nothing.
void onTrayClick(shell::TrayIcon& icon, const shell::PointerEvent& event);

}  // namespace orvella::app
