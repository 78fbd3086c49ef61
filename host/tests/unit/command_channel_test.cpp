// The command channel's requests: parsing, the gate before anything runs, and the replies.
#include "shell/command_channel.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shell/arguments.h"

namespace orvella::shell {
namespace {

// Every request the Fixture sends goes to this address, with its JSON appended by commandAddress.
constexpr std::string_view kEndpoint = "orvella://localhost/__orvella/command";

// A request of the window main's page to its own origin, as the engine reports it.
CommandRequestFacts fromPage(const std::string& address) {
  return {.requestAddress = address,
          .originHeader = std::nullopt,
          .commandHeader = "1",
          .topFrameAddress = "orvella://localhost/",
          .window = "main"};
}

// A gate that admits only app.* operations, and a lookup that offers app.name and
// app.throws and counts the runs that got past their arguments.
struct Fixture {
  // runs goes up only after a handler has accepted its arguments, so it stays 0 for every refused
  // or malformed request.
  int runs = 0;
  // The refusal text, such as updater.check not allowed, is what the reply carries as its error.
  CommandGate gate = [](std::string_view area, std::string_view operation,
                        const CommandCaller&) -> std::expected<void, std::string> {
    if (area == "app") return {};
    return std::unexpected(std::string(area) + "." + std::string(operation) + " not allowed");
  };
  // Returns nullptr for other areas and for unknown app operations. Because the gate is asked
  // first, only the latter come back as notOffered: app.tray-icon gives notOffered, while
  // window.close gives refused.
  CommandLookup lookup = [this](std::string_view area,
                                std::string_view operation) -> CommandHandler {
    if (area != "app") return nullptr;
    if (operation == "name") {
      return [this](const Json& args) -> CommandResult {
        // suffix is optional. When it is present but not text, stringArg's error is returned
        // before runs is counted, which the wrong-type case relies on.
        auto suffix = args.contains("suffix") ? stringArg(args, "suffix") : std::string();
        if (!suffix) return std::unexpected(suffix.error());
        ++runs;
        return "Orvella Drive" + *suffix;
      };
    }
    if (operation == "throws") {
      return [this](const Json&) -> CommandResult {
        ++runs;
        throw std::runtime_error("broken");
      };
    }
    return nullptr;
  };

  // Sends the text the way the page does, inside the address's query, and passes the page's facts
  // with it.
  CommandReply answer(std::string_view text) {
    const std::string address = commandAddress(kEndpoint, text);
    return answerCommand(fromPage(address), gate, lookup);
  }
};

TEST(CommandChannel, RunsAnAdmittedOperationAndRepliesWithItsResult) {
  Fixture f;
  // The body is the handler's result encoded as JSON, hence the quotes around the name.
  const auto reply = f.answer(R"({"area":"app","operation":"name"})");
  EXPECT_EQ(reply.status, CommandStatus::ok);
  EXPECT_EQ(reply.body, R"("Orvella Drive")");
  EXPECT_EQ(f.answer(R"({"area":"app","operation":"name","args":{"suffix":"!"}})").body,
            R"("Orvella Drive!")");
  EXPECT_EQ(f.runs, 2);
}

TEST(CommandChannel, AnswersMalformedAndRefusedRequestsWithoutRunningAnything) {
  struct Case {
    const char* what;
    std::string body;
    CommandStatus status;
    const char* error;
  };
  // The too-large case pads the suffix alone to kMaxCommandSize characters, so the surrounding
  // JSON pushes the whole text past the limit. The last three cases separate a gate refusal
  // (refused, unknown areas included) from an admitted operation the lookup lacks (notOffered).
  const Case cases[] = {
      {"empty", "", CommandStatus::malformed, "request is not an object"},
      {"not JSON", "{", CommandStatus::malformed, "request is not an object"},
      {"an array", "[1,2]", CommandStatus::malformed, "request is not an object"},
      {"a string", R"("app.name")", CommandStatus::malformed, "request is not an object"},
      {"no operation", R"({"area":"app"})", CommandStatus::malformed,
       "request names no area and operation"},
      {"area not text", R"({"area":1,"operation":"name"})", CommandStatus::malformed,
       "request names no area and operation"},
      {"args not an object", R"({"area":"app","operation":"name","args":[1]})",
       CommandStatus::malformed, "args is not an object"},
      {"argument of the wrong type", R"({"area":"app","operation":"name","args":{"suffix":1}})",
       CommandStatus::malformed, "invalid argument: suffix"},
      {"too large",
       R"({"area":"app","operation":"name","args":{"suffix":")" +
           std::string(kMaxCommandSize, 'x') + R"("}})",
       CommandStatus::malformed, "request too large"},
      {"refused by the gate", R"({"area":"updater","operation":"check"})", CommandStatus::refused,
       "updater.check not allowed"},
      {"unknown, so refused", R"({"area":"window","operation":"close"})", CommandStatus::refused,
       "window.close not allowed"},
      {"admitted but not offered", R"({"area":"app","operation":"tray-icon"})",
       CommandStatus::notOffered, "app.tray-icon not offered yet"},
  };
  for (const auto& c : cases) {
    // A fresh Fixture per case, so runs counts only this case's request.
    Fixture f;
    const auto reply = f.answer(c.body);
    EXPECT_EQ(reply.status, c.status) << c.what;
    // Each reply here, refusals included, is a JSON object whose error field holds the reason.
    EXPECT_EQ(Json::parse(reply.body).value("error", ""), c.error) << c.what;
    EXPECT_EQ(f.runs, 0) << c.what;
  }
}

TEST(CommandChannel, ReportsAnOperationThatThrowsAsAFailure) {
  Fixture f;
  // The exception is caught and its message becomes the error, so a throwing handler yields a
  // failed reply instead of escaping answerCommand.
  const auto reply = f.answer(R"({"area":"app","operation":"throws"})");
  EXPECT_EQ(reply.status, CommandStatus::failed);
  EXPECT_EQ(Json::parse(reply.body)["error"], "broken");
}

TEST(CommandCaller, IsTheWindowAndTheOriginTheEngineVouchesFor) {
  constexpr std::string_view kChannel = "orvella://localhost/__orvella/command";
  constexpr std::string_view kPage = "orvella://localhost/";
  constexpr const char* kPageOrigin = "orvella://localhost";
  constexpr std::string_view kMarked = "1";  // the command header
  struct Case {
    const char* what;
    CommandRequestFacts facts;
    CommandCaller caller;
  };
  // Facts: request address, Origin header, command header, top frame's address, window.
  for (const auto& [what, facts, caller] : std::vector<Case>{
           {"the page", {kChannel, kPageOrigin, kMarked, kPage, "main"}, {"main", kPageOrigin}},
           {"another window",
            {kChannel, kPageOrigin, kMarked, kPage, "other"},
            {"other", kPageOrigin}},
           {"no window holds the view",
            {kChannel, kPageOrigin, kMarked, kPage, {}},
            {"", kPageOrigin}},
           {"the page's Origin without the command header",
            {kChannel, kPageOrigin, {}, kPage, "main"},
            {"main", "null"}},
           // The engine sends no Origin on a document's requests to its own origin.
           {"no Origin header, the command header",
            {kChannel, {}, kMarked, kPage, "main"},
            {"main", kPageOrigin}},
           // ... nor on a "no-cors" request of a frame of another origin, which cannot carry the
           // command header (a Blob body of the JSON type gives it a Content-Type, not that).
           {"no Origin header, no command header",
            {kChannel, {}, {}, kPage, "main"},
            {"main", "null"}},
           {"no Origin header, a top frame elsewhere",
            {kChannel, {}, kMarked, "https://evil.example/", "main"},
            {"main", "null"}},
           {"no Origin header, a request with no origin",
            {"", {}, kMarked, kPage, "main"},
            {"main", "null"}},
           {"an opaque document", {kChannel, "null", kMarked, kPage, "main"}, {"main", "null"}},
           {"a frame of another origin",
            {kChannel, "https://evil.example", kMarked, kPage, "main"},
            {"main", "null"}},
           {"a top frame elsewhere",
            {kChannel, kPageOrigin, kMarked, "https://evil.example/", "main"},
            {"main", "null"}},
           {"no top frame", {kChannel, kPageOrigin, kMarked, {}, "main"}, {"main", "null"}},
           {"a request sent elsewhere",
            {"orvella://other/__orvella/command", kPageOrigin, kMarked, kPage, "main"},
            {"main", "null"}},
           {"a header that is more than an origin",
            {kChannel, "orvella://localhost/", kMarked, kPage, "main"},
            {"main", "null"}},
           {"a header in another case",
            {kChannel, "orvella://LOCALHOST", kMarked, kPage, "main"},
            {"main", "null"}},
           {"a header with a port",
            {kChannel, "orvella://localhost:1", kMarked, kPage, "main"},
            {"main", "null"}},
           {"an empty header", {kChannel, "", kMarked, kPage, "main"}, {"main", "null"}},
       }) {
    const CommandCaller decided = commandCaller(facts);
    EXPECT_EQ(decided.window, caller.window) << what;
    EXPECT_EQ(decided.origin, caller.origin) << what;
  }
}

// The request travels in the address's query, encoded as the page's invoker encodes it; the
// body is never read.
TEST(CommandChannel, ReadsTheRequestFromTheAddress) {
  Fixture f;
  // The suffix holds a non-ASCII letter and the characters a query would split or cut at, so the
  // encoding must round-trip all of them.
  const std::string text = R"({"area":"app","operation":"name","args":{"suffix":" è & ?#%"}})";
  const std::string address = commandAddress(kEndpoint, text);
  // Spaces, ampersands, hashes, quotes and braces must not appear raw in the address.
  EXPECT_EQ(address.find_first_of(" &#\"{}"), std::string::npos) << address;
  EXPECT_EQ(commandText(address), text);
  EXPECT_EQ(f.answer(text).body, R"("Orvella Drive è & ?#%")");

  // An address with no query carries no request, and that reads as malformed, not as an empty
  // success.
  EXPECT_EQ(answerCommand(fromPage(std::string(kEndpoint)), f.gate, f.lookup).status,
            CommandStatus::malformed)
      << "an address without a request";
  // A percent-encoded byte takes at most three characters. So a query of 3 * kMaxCommandSize + 1
  // characters decodes to at least kMaxCommandSize + 1 bytes, over the limit, and commandText
  // gives nothing.
  EXPECT_EQ(commandText(std::string(kEndpoint) + "?" + std::string(3 * kMaxCommandSize + 1, 'a')),
            std::nullopt);
  // A text one byte past kMaxCommandSize is malformed whatever it holds.
  EXPECT_EQ(f.answer(std::string(kMaxCommandSize + 1, ' ')).status, CommandStatus::malformed);
  // Only the successful name call ran; the malformed requests never reached a handler.
  EXPECT_EQ(f.runs, 1);
}

}  // namespace
}  // namespace orvella::shell
