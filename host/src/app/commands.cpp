#include "app/commands.h"

#include "page/page_server.h"
#include "permissions/capability.h"
#include "services/shell_open.h"

namespace orvella::app {
namespace {

// The shell-open service's open operation: only what its address check admits is opened.
shell::CommandResult openAddress(const shell::Json& args, shell::AppHandle& app) {
  auto address = shell::stringArg(args, "address");
  if (!address) return std::unexpected(address.error());
  if (!services::isOpenableAddress(*address)) {
    return std::unexpected(
        shell::CommandError{shell::CommandStatus::refused, "the address may not be opened"});
  }
  if (auto opened = app.openWithDefaultHandler(*address); !opened) {
    return std::unexpected(shell::failed(opened.error()));
  }
  return nullptr;
}

}  // namespace

std::expected<void, std::string> checkAllowList(std::string_view area, std::string_view operation,
                                                const shell::CommandCaller& caller) {
  const permissions::Operation requested{area, operation};
  if (permissions::isAllowed(requested, {caller.window, caller.origin}, page::pageOrigin())) {
    return {};
  }
  return std::unexpected(permissions::refusal(requested));
}

std::vector<shell::ServiceCommand> productCommands() {
  return {
      {std::string(services::kShellOpenArea), std::string(services::kOpenOperation), &openAddress}};
}

}  // namespace orvella::app
