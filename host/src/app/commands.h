// What the page may ask of the host beyond the shell's own operations, and the gate that every
// request passes first: the product's allow-list.
#pragma once

#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "shell/app.h"
#include "shell/command_channel.h"

namespace orvella::app {

// Admits a request when the allow-list grants its operation to the caller's window and origin.
std::expected<void, std::string> checkAllowList(std::string_view area, std::string_view operation,
                                                const shell::CommandCaller& caller);

// The services' operations: the shell-open service's open.
std::vector<shell::ServiceCommand> productCommands();

}  // namespace orvella::app
