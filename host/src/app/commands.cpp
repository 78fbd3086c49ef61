#include "app/commands.h"

#include <algorithm>

#include "page/page_server.h"
#include "permissions/capability.h"
#include "services/shell_open.h"
#include "shell/arguments.h"
#include "shell/operations.h"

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

struct ServiceOperation {
  std::string_view area;
  std::string_view name;
  shell::CommandResult (*run)(const shell::Json& args, shell::AppHandle& app);
};

// The services' operations beside the shell's own.
constexpr ServiceOperation kServiceOperations[] = {
    {services::kShellOpenArea, services::kOpenOperation, &openAddress},
};

// A misspelt name or a missing row stops the build here instead of turning into a refusal or
// a "not offered" at run time.
static_assert(rowsMatchGrants(permissions::kAllowList, shell::kShellOperations, kServiceOperations),
              "the grants and the operation rows disagree");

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
  std::vector<shell::ServiceCommand> commands;
  for (const auto& row : kServiceOperations) {
    commands.push_back({std::string(row.area), std::string(row.name), row.run});
  }
  return commands;
}

}  // namespace orvella::app
