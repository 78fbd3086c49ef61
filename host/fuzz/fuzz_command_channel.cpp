// Feeds arbitrary request bodies (several a run, to one host), from callers inside and outside the
// capability, through the host's real command path: the caller rule, the product's allow-list, the
// product's and the shell's operation tables and their argument checks, with a stand-in platform
// and application below them. An operation runs only when the allow-list admits exactly it for
// exactly that caller, every reply is JSON, and nothing the page sends ends the process. Built with
// the undefined-behaviour sanitizer, float-to-integer overflows included.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "app/commands.h"
#include "config/app_config.h"
#include "permissions/capability.h"
#include "services/shell_open.h"
#include "shell/command_channel.h"
#include "stand_in_shell.h"

namespace {

using namespace orvella;

// What the engine may report of a request: address, Origin, command header, top frame, window.
const shell::CommandRequestFacts kRequests[] = {
    {"orvella://localhost/__orvella/command", {}, "1", "orvella://localhost/", "main"},
    {"orvella://localhost/__orvella/command",
     "orvella://localhost",
     {},
     "orvella://localhost/",
     "main"},
    {"orvella://localhost/__orvella/command", {}, {}, "orvella://localhost/", "main"},
    {"orvella://localhost/__orvella/command", "null", "1", "orvella://localhost/", "main"},
    {"orvella://localhost/__orvella/command", "https://example.org", "1", "orvella://localhost/",
     "main"},
    {"orvella://localhost/__orvella/command", {}, "1", "https://example.org/", "main"},
    {"orvella://localhost/__orvella/command", {}, "1", "orvella://localhost/", "other"},
    {"orvella://localhost/__orvella/command", {}, "1", "orvella://localhost/", {}},
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const auto& facts = kRequests[(data[0] & 0x7f) % std::size(kRequests)];
  const shell::CommandCaller caller = shell::commandCaller(facts);
  const bool screenPlaces = (data[0] & 0x80) == 0;
  // Up to eight requests, one a line, to the same host: later ones can use the handles that
  // earlier ones were given (the first handle is 1), as a page does.
  std::string_view bodies(reinterpret_cast<const char*>(data) + 1, size - 1);

  static const auto commands = app::productCommands();
  tests::StandInShell shell(screenPlaces);
  auto& app = shell.app;
  auto& platform = shell.platform;
  const auto operations = shell::commandLookup(commands, app, &platform, shell.objects, 1);
  for (int request = 0; request < 8 && !bodies.empty(); ++request) {
    const auto end = bodies.find('\n');
    const std::string_view body = bodies.substr(0, end);
    bodies = end == std::string_view::npos ? std::string_view() : bodies.substr(end + 1);

    bool ran = false;
    std::string ranArea, ranOperation;
    const auto lookup = [&](std::string_view area,
                            std::string_view operation) -> shell::CommandHandler {
      auto handler = operations(area, operation);
      if (!handler) return handler;
      return [&, handler, area = std::string(area),
              operation = std::string(operation)](const shell::Json& args) -> shell::CommandResult {
        ran = true;
        ranArea = area;
        ranOperation = operation;
        return handler(args);
      };
    };

    const std::string address = shell::commandAddress(facts.requestAddress, body);
    auto sent = facts;
    sent.requestAddress = address;
    const auto reply = shell::answerCommand(sent, &app::checkAllowList, lookup);
    if (!shell::Json::accept(reply.body)) __builtin_trap();
    const auto admitted = [&] {
      return caller.window == "main" && caller.origin == "orvella://localhost" &&
             permissions::isAllowed({ranArea, ranOperation}, {caller.window, caller.origin},
                                    *config::originOf("orvella://localhost"));
    };
    if (ran) {
      const auto parsed = shell::parseCommandRequest(body);
      if (!parsed || parsed->area != ranArea || parsed->operation != ranOperation || !admitted()) {
        __builtin_trap();
      }
    } else if (reply.status == shell::CommandStatus::ok) {
      __builtin_trap();
    }
  }
  // Nothing the page sends ends the program or reads a place the desktop does not give, every
  // payload passed on is JSON, and only what the open rule admits is opened.
  if (app.exits != 0 || (!screenPlaces && platform.screenPlaceReads != 0)) __builtin_trap();
  for (const auto& payload : app.payloads) {
    if (!shell::Json::accept(payload)) __builtin_trap();
  }
  for (const auto& address : app.opened) {
    if (!services::isOpenableAddress(address)) __builtin_trap();
  }
  // What the page made goes with its document, icons and all.
  shell.objects.documentGone(1);
  if (shell.objects.heldBy(1) != 0 || !platform.trayIcons.empty()) __builtin_trap();
  return 0;
}
