// How the host finds the operation a request names, for the web view that asked: a service's
// command first, then a row of the shell's table (shell/operations.h) bound to the platform's
// primitives for that view's window. What a desktop without screen places answers is decided
// here, once for every backend.
#pragma once

#include <span>
#include <string_view>

#include "shell/app.h"
#include "shell/command_channel.h"
#include "shell/operations.h"
#include "shell/page_objects.h"
#include "shell/primitives.h"

namespace orvella::shell {

// The handler of a shell operation, bound to the scope it runs in, or null when the table has
// no such row.
CommandHandler shellCommand(std::string_view area, std::string_view operation,
                            const OperationScope& scope);

// A service's command first, then the shell's own. Without a window (`platform` null) nothing
// is found.
CommandLookup commandLookup(std::span<const ServiceCommand> commands, AppHandle& app,
                            ShellPlatform* platform, PageObjects& objects, ViewId view);

}  // namespace orvella::shell
