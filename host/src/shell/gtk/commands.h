// The shell's own operations of the command channel on GTK: windows, web views, the
// application, events and the standard folders.
#pragma once

#include <memory>
#include <span>
#include <string_view>

#include "config/app_config.h"
#include "shell/app.h"
#include "shell/command_channel.h"
#include "shell/gtk/web_window.h"

namespace orvella::shell::gtk {

// What an operation may reach: the application, the window whose page asked, and every window.
struct CommandScope {
  AppHandle& app;
  WebWindow& caller;
  std::span<const std::unique_ptr<WebWindow>> windows;
  const config::AppConfig& config;
};

// The handler of a shell operation, bound to `scope`, or null when the shell offers none.
CommandHandler shellCommand(std::string_view area, std::string_view operation,
                            const CommandScope& scope);

}  // namespace orvella::shell::gtk
