// Feeds arbitrary request bodies, from callers inside and outside the capability, through the
// command channel's parsing and the allow-list: an operation runs only when the allow-list
// admits exactly it for exactly that caller, and every reply is JSON.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "config/origin.h"
#include "permissions/capability.h"
#include "shell/command_channel.h"

namespace {

using namespace orvella;

const config::Origin& local() {
  static const config::Origin origin = *config::originOf("orvella://localhost");
  return origin;
}

const shell::CommandCaller kCallers[] = {
    {"main", "orvella://localhost"},
    {"main", "null"},
    {"main", "https://example.org"},
    {"other", "orvella://localhost"},
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const shell::CommandCaller& caller = kCallers[data[0] % std::size(kCallers)];
  const std::string_view body(reinterpret_cast<const char*>(data) + 1, size - 1);

  const auto gate = [](std::string_view area, std::string_view operation,
                       const shell::CommandCaller& from) -> std::expected<void, std::string> {
    const permissions::Operation requested{area, operation};
    if (permissions::isAllowed(requested, {from.window, from.origin}, local())) return {};
    return std::unexpected(permissions::refusal(requested));
  };
  bool ran = false;
  std::string ranArea, ranOperation;
  const auto lookup = [&](std::string_view area,
                          std::string_view operation) -> shell::CommandHandler {
    return [&, area = std::string(area),
            operation = std::string(operation)](const shell::Json& args) -> shell::CommandResult {
      ran = true;
      ranArea = area;
      ranOperation = operation;
      return args;
    };
  };

  const auto reply = shell::answerCommand(body, caller, gate, lookup);
  if (!shell::Json::accept(reply.body)) __builtin_trap();
  if (ran) {
    const auto request = shell::parseCommandRequest(body);
    if (!request || request->area != ranArea || request->operation != ranOperation ||
        caller.window != "main" || caller.origin != "orvella://localhost" ||
        !permissions::isAllowed({ranArea, ranOperation}, {caller.window, caller.origin}, local()) ||
        reply.status != shell::CommandStatus::ok) {
      __builtin_trap();
    }
  } else if (reply.status == shell::CommandStatus::ok) {
    __builtin_trap();
  }
  return 0;
}
