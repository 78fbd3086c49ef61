#include "shell/shell_commands.h"

namespace orvella::shell {
namespace {

constexpr const char* kNoScreenPlaces =
    "not on Wayland: the compositor does not tell a window where it or the pointer is on the "
    "screen";

}  // namespace

CommandHandler shellCommand(std::string_view area, std::string_view operation,
                            const OperationScope& scope) {
  const OperationRow* row = findOperation(area, operation);
  if (row == nullptr) return nullptr;
  if (row->onScreen && !scope.platform.knowsScreenPlaces()) {
    return
        [](const Json&) -> CommandResult { return std::unexpected(unavailable(kNoScreenPlaces)); };
  }
  return [run = row->run, scope](const Json& args) { return run(args, scope); };
}

CommandLookup commandLookup(std::span<const ServiceCommand> commands, AppHandle& app,
                            ShellPlatform* platform, PageObjects& objects, ViewId view) {
  return [commands, &app, platform, &objects, view](std::string_view area,
                                                    std::string_view operation) -> CommandHandler {
    if (platform == nullptr) return nullptr;
    for (const auto& command : commands) {
      if (command.area == area && command.operation == operation) {
        return [&command, &app](const Json& args) { return command.run(args, app); };
      }
    }
    return shellCommand(area, operation, {app, *platform, objects, view});
  };
}

}  // namespace orvella::shell
