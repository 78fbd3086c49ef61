// The page's command channel: a script of the page asks for an operation by its area and name
// with JSON arguments, and gets the operation's JSON result or an error. Every request passes
// the gate (the allow-list) before anything runs. Backends carry the requests and answer with
// what answerCommand yields; nothing here names a platform.
#pragma once

#include <cstddef>
#include <expected>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace orvella::shell {

using Json = nlohmann::json;

// Requests larger than this are refused unread.
inline constexpr std::size_t kMaxCommandSize = 64 * 1024;

// The page's scripts send requests with POST to this path of the page's origin, the request
// itself as the address's query (percent-encoded JSON), with the header kCommandHeader. The
// body is never read: WebKitGTK 2.50 crashes when asked for a body that holds a Blob.
inline constexpr std::string_view kCommandPath = "/__orvella/command";
inline constexpr std::string_view kCommandHeader = "Orvella-Command";

// The reply's status, as the page's fetch sees it.
enum class CommandStatus {
  ok = 200,
  malformed = 400,  // not JSON, not an object, wrong argument types, too large
  refused = 403,    // the gate refused it; nothing ran
  failed = 500,     // the operation ran and failed
  notOffered = 501  // granted, but this host does not offer it (yet, or on this desktop)
};

struct CommandError {
  CommandStatus status;
  std::string message;
};

using CommandResult = std::expected<Json, CommandError>;

struct CommandRequest {
  std::string area;
  std::string operation;
  Json args;  // an object, empty when the request names none
};

// Who sent a request, as the web view knows it: its window's label and the origin of the
// document that sent it (the engine's own record, never one the request claims).
struct CommandCaller {
  std::string window;
  std::string origin;
};

// What the web view reports of a command request, as facts: no judgement is made by a backend.
struct CommandRequestFacts {
  std::string_view requestAddress;                  // the address the request was sent to
  std::optional<std::string_view> originHeader;     // the Origin header the engine wrote
  std::optional<std::string_view> commandHeader;    // the kCommandHeader header
  std::optional<std::string_view> topFrameAddress;  // what the sending view's top frame shows
  std::optional<std::string_view> window;           // the label of the window holding the view
};

// Who sent a request, decided from the facts alone, before anything of the request is read.
// The window is the label of the window that holds the sending view (empty when none does). The
// origin is the one that the engine wrote in the Origin header, which no page script can set.
// WebKitGTK leaves that header out on a document's requests to its own origin, and also on a
// "no-cors" request from a frame of another origin (2.50). Such a request cannot carry the
// kCommandHeader header, which the command invoker sets: the engine drops every header of a
// "no-cors" request but a few plain ones, and a form or a link sets none. (A Content-Type
// proves nothing: the engine takes it from a Blob body's type.) So a request counts as coming
// from the origin of its own address only when it carries that header and either no Origin or
// exactly that origin; and that origin stands only when it is also the origin of the top
// frame's address. In every other case (no command header, "null", a header that is not
// exactly an origin, another origin than the address or than the top frame, no top frame) it
// is "null", which no grant names.
CommandCaller commandCaller(const CommandRequestFacts& facts);

// Yields nothing when the caller may ask for the operation, else the refusal.
using CommandGate = std::function<std::expected<void, std::string>(
    std::string_view area, std::string_view operation, const CommandCaller& caller)>;

using CommandHandler = std::function<CommandResult(const Json& args)>;
// The handler of an operation that the caller's window offers, or null.
using CommandLookup =
    std::function<CommandHandler(std::string_view area, std::string_view operation)>;

struct CommandReply {
  CommandStatus status;
  std::string body;  // JSON: the result, or {"error": message}
};

// Reads a request: a JSON object with the strings "area" and "operation" and an optional
// object "args", at most kMaxCommandSize bytes.
std::expected<CommandRequest, CommandError> parseCommandRequest(std::string_view text);

// The request that `address` carries in its query, percent-decoded; nothing when the query is
// larger than any request may be.
std::optional<std::string> commandText(std::string_view address);
// The address that carries `text` to `endpoint`, as the command invoker makes it.
std::string commandAddress(std::string_view endpoint, std::string_view text);

// The one way through the channel: decides the caller from `facts` (commandCaller), reads the
// request from the address, checks it against `gate`, runs the operation found by `lookup`
// (none: nothing is offered to the sender) and makes the reply. Malformed and refused requests
// run nothing; an exception of an operation is a failure.
CommandReply answerCommand(const CommandRequestFacts& facts, const CommandGate& gate,
                           const CommandLookup& lookup);

// The errors of handlers.
CommandError malformed(std::string message);
CommandError failed(std::string message);
// Granted, but the desktop the host runs on has no such thing; `reason` says why.
CommandError unavailable(std::string reason);

}  // namespace orvella::shell
