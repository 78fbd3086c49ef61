#include "shell/command_channel.h"

#include <cctype>
#include <exception>
#include <utility>

#include "config/origin.h"
#include "config/url.h"

namespace orvella::shell {
namespace {

// Request members.
constexpr const char* kArea = "area";
constexpr const char* kOperation = "operation";
constexpr const char* kArgs = "args";

// Text that is not UTF-8 (a file name, say) is sent with replacement characters.
std::string dump(const Json& value) {
  return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

CommandReply replyOf(CommandError error) {
  return {error.status, dump(Json{{"error", std::move(error.message)}})};
}

}  // namespace

CommandCaller commandCaller(const CommandRequestFacts& facts) {
  CommandCaller caller{std::string(facts.window.value_or("")), "null"};
  const auto own = config::originOf(facts.requestAddress);
  if (!own || !facts.topFrameAddress) return caller;
  if (!facts.commandHeader) return caller;
  auto claimed = own;
  if (facts.originHeader) {
    claimed = config::originOf(*facts.originHeader);
    // The header is a serialised origin exactly: nothing follows it, not even a "/".
    if (!claimed || claimed->serialised() != *facts.originHeader) return caller;
  }
  if (claimed != own) return caller;
  if (claimed != config::originOf(*facts.topFrameAddress)) return caller;
  caller.origin = claimed->serialised();
  return caller;
}

CommandError malformed(std::string message) {
  return {CommandStatus::malformed, "invalid argument: " + std::move(message)};
}

CommandError failed(std::string message) { return {CommandStatus::failed, std::move(message)}; }

CommandError unavailable(std::string reason) {
  return {CommandStatus::notOffered, std::move(reason)};
}

std::expected<CommandRequest, CommandError> parseCommandRequest(std::string_view text) {
  if (text.size() > kMaxCommandSize) {
    return std::unexpected(CommandError{CommandStatus::malformed, "request too large"});
  }
  Json request = Json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (!request.is_object()) {
    return std::unexpected(CommandError{CommandStatus::malformed, "request is not an object"});
  }
  const auto area = request.find(kArea);
  const auto operation = request.find(kOperation);
  if (area == request.end() || !area->is_string() || operation == request.end() ||
      !operation->is_string()) {
    return std::unexpected(
        CommandError{CommandStatus::malformed, "request names no area and operation"});
  }
  Json args = Json::object();
  if (const auto given = request.find(kArgs); given != request.end()) {
    if (!given->is_object()) {
      return std::unexpected(CommandError{CommandStatus::malformed, "args is not an object"});
    }
    args = std::move(*given);
  }
  return CommandRequest{area->get<std::string>(), operation->get<std::string>(), std::move(args)};
}

std::optional<std::string> commandText(std::string_view address) {
  const std::size_t query = address.find('?');
  if (query == std::string_view::npos) return std::string();
  std::string_view encoded = address.substr(query + 1);
  encoded = encoded.substr(0, encoded.find('#'));
  // Each byte of a request takes at most three characters encoded.
  if (encoded.size() > 3 * kMaxCommandSize) return std::nullopt;
  return config::percentDecode(encoded);
}

std::string commandAddress(std::string_view endpoint, std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string address(endpoint);
  address += '?';
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (std::isalnum(byte) != 0 || c == '-' || c == '_' || c == '.' || c == '~') {
      address += c;
    } else {
      address += '%';
      address += kHex[byte >> 4];
      address += kHex[byte & 0xf];
    }
  }
  return address;
}

CommandReply answerCommand(const CommandRequestFacts& facts, const CommandGate& gate,
                           const CommandLookup& lookup) {
  try {
    const CommandCaller caller = commandCaller(facts);
    const auto text = commandText(facts.requestAddress);
    if (!text) return replyOf({CommandStatus::malformed, "request too large"});
    auto request = parseCommandRequest(*text);
    if (!request) return replyOf(std::move(request.error()));
    if (auto allowed = gate(request->area, request->operation, caller); !allowed) {
      return replyOf({CommandStatus::refused, std::move(allowed.error())});
    }
    const CommandHandler handler = lookup ? lookup(request->area, request->operation) : nullptr;
    if (!handler) {
      return replyOf({CommandStatus::notOffered,
                      request->area + "." + request->operation + " not offered yet"});
    }
    auto result = handler(request->args);
    if (!result) return replyOf(std::move(result.error()));
    return {CommandStatus::ok, dump(*result)};
  } catch (const std::exception& e) {
    return replyOf(failed(e.what()));
  }
}

}  // namespace orvella::shell
