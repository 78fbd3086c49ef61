// The command channel's requests: parsing, the gate before anything runs, the replies, and the
// operations that need no platform.
#include "shell/command_channel.h"

#include <gtest/gtest.h>

#include <string>

namespace orvella::shell {
namespace {

const CommandCaller kCaller{"main", "orvella://localhost"};

// A gate that admits only app.* operations, and a lookup that offers app.name and
// app.throws and counts the runs that got past their arguments.
struct Fixture {
  int runs = 0;
  CommandGate gate = [](std::string_view area, std::string_view operation,
                        const CommandCaller&) -> std::expected<void, std::string> {
    if (area == "app") return {};
    return std::unexpected(std::string(area) + "." + std::string(operation) + " not allowed");
  };
  CommandLookup lookup = [this](std::string_view area,
                                std::string_view operation) -> CommandHandler {
    if (area != "app") return plainCommand(area, operation);
    if (operation == "name") {
      return [this](const Json& args) -> CommandResult {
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

  CommandReply answer(std::string_view body) { return answerCommand(body, kCaller, gate, lookup); }
};

TEST(CommandChannel, RunsAnAdmittedOperationAndRepliesWithItsResult) {
  Fixture f;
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
    Fixture f;
    const auto reply = f.answer(c.body);
    EXPECT_EQ(reply.status, c.status) << c.what;
    EXPECT_EQ(Json::parse(reply.body).value("error", ""), c.error) << c.what;
    EXPECT_EQ(f.runs, 0) << c.what;
  }
}

TEST(CommandChannel, ReportsAnOperationThatThrowsAsAFailure) {
  Fixture f;
  const auto reply = f.answer(R"({"area":"app","operation":"throws"})");
  EXPECT_EQ(reply.status, CommandStatus::failed);
  EXPECT_EQ(Json::parse(reply.body)["error"], "broken");
}

TEST(PathOperations, ComputePathsAsWritten) {
  struct Case {
    const char* operation;
    Json args;
    Json result;
  };
  const Case cases[] = {
      {"join", {{"paths", {"/home/ann", "docs", "..", "foto.png"}}}, "/home/ann/foto.png"},
      {"join", {{"paths", {"a", "/b"}}}, "/b"},
      {"normalise", {{"path", "/a/./b/../c//d"}}, "/a/c/d"},
      {"folder", {{"path", "/home/ann/foto.png"}}, "/home/ann"},
      {"extension", {{"path", "archivio.tar.gz"}}, "gz"},
      {"extension", {{"path", "LEGGIMI"}}, ""},
      {"base-name", {{"path", "/home/ann/foto.png"}}, "foto.png"},
      {"is-absolute", {{"path", "/home"}}, true},
      {"is-absolute", {{"path", "home"}}, false},
      {"resolve", {{"paths", {"/tmp", "x", "..", "y"}}}, "/tmp/y"},
  };
  for (const auto& c : cases) {
    const auto handler = plainCommand("path", c.operation);
    ASSERT_TRUE(handler) << c.operation;
    const auto result = handler(c.args);
    ASSERT_TRUE(result) << c.operation << ": " << result.error().message;
    EXPECT_EQ(*result, c.result) << c.operation << " " << c.args.dump();
  }
  const auto wrong = plainCommand("path", "join")({{"paths", {"a", 1}}});
  ASSERT_FALSE(wrong);
  EXPECT_EQ(wrong.error().status, CommandStatus::malformed);
}

}  // namespace
}  // namespace orvella::shell
