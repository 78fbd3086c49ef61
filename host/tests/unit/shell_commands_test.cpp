// The shell's operation table over a stand-in platform: what each kind of desktop answers, the
// scaling to device pixels, the argument checks, and the product's lookup order.
#include "shell/shell_commands.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/commands.h"
#include "stand_in_shell.h"

namespace orvella::shell {
namespace {

using tests::StandInApp;
using tests::StandInPlatform;

CommandResult run(AppHandle& app, ShellPlatform& platform, std::string_view area,
                  std::string_view operation, const Json& args = Json::object()) {
  const auto handler = shellCommand(area, operation, app, platform);
  if (!handler) return std::unexpected(CommandError{CommandStatus::notOffered, "none"});
  return handler(args);
}

// A Wayland compositor tells a window neither where it is nor where the pointer is: those
// operations say so, without asking the platform; the rest answer as on X11.
TEST(ShellCommands, AnswerPlacesOnTheScreenOnlyWhereTheDesktopTellsThem) {
  struct Case {
    const char* operation;
    Json args;
    Json onX11;  // the answer where the desktop gives places, in device pixels (scale 2)
  };
  const Json monitor = {{"name", "Monitor"},
                        {"position", {{"x", 0}, {"y", 0}}},
                        {"size", {{"width", 1280}, {"height", 800}}},
                        {"scaleFactor", 1}};
  for (const auto& [operation, args, onX11] : std::vector<Case>{
           {"inner-position", Json::object(), {{"x", 20}, {"y", 40}}},
           {"outer-position", Json::object(), {{"x", 20}, {"y", 0}}},
           {"cursor-position", Json::object(), {{"x", 2}, {"y", 4}}},
           {"monitor-from-point", {{"x", 10}, {"y", 10}}, monitor},
       }) {
    StandInApp app;
    StandInPlatform x11(true), wayland(false);
    EXPECT_EQ(run(app, x11, "window", operation, args).value_or("an error"), onX11) << operation;
    const auto refused = run(app, wayland, "window", operation, args);
    ASSERT_FALSE(refused) << operation;
    EXPECT_EQ(refused.error().status, CommandStatus::notOffered) << operation;
    EXPECT_TRUE(refused.error().message.starts_with("not on Wayland")) << operation;
    EXPECT_EQ(wayland.screenPlaceReads, 0) << operation;
  }
  for (const bool places : {true, false}) {
    StandInApp app;
    StandInPlatform platform(places);
    EXPECT_EQ(run(app, platform, "window", "inner-size").value_or("an error"),
              (Json{{"width", 1800}, {"height", 1240}}));
    EXPECT_EQ(run(app, platform, "window", "current-monitor").value_or("an error"), monitor);
    EXPECT_EQ(run(app, platform, "window", "list").value_or("an error"), Json::array({"main"}));
  }
}

TEST(ShellCommands, RefuseCoordinatesNoScreenHolds) {
  for (const Json& x : {Json(1e300), Json(-1e300), Json(3e9), Json("10"), Json(nullptr)}) {
    StandInApp app;
    StandInPlatform platform(true);
    const auto answer = run(app, platform, "window", "monitor-from-point", {{"x", x}, {"y", 0}});
    ASSERT_FALSE(answer) << x;
    EXPECT_EQ(answer.error().status, CommandStatus::malformed) << x;
  }
}

TEST(ShellCommands, EmitEventsWithTheirPayloadAsJson) {
  StandInApp app;
  StandInPlatform platform(true);
  EXPECT_TRUE(run(app, platform, "event", "emit", {{"event", "sync-now"}}));
  EXPECT_TRUE(run(app, platform, "event", "emit-to",
                  {{"event", "a:b"}, {"target", "main"}, {"payload", {{"n", 1}}}}));
  EXPECT_EQ(app.payloads, (std::vector<std::string>{"null", R"({"n":1})"}));
  EXPECT_FALSE(run(app, platform, "event", "emit", {{"event", "no spaces"}}));
}

// The product's own operations come before the shell's, and without a window none is found.
TEST(ShellCommands, LookUpTheProductsOperationsThenTheShells) {
  const auto commands = app::productCommands();
  StandInApp app;
  StandInPlatform platform(true);
  const auto lookup = commandLookup(commands, app, &platform);
  ASSERT_TRUE(lookup("shell-open", "open"));
  EXPECT_TRUE(lookup("shell-open", "open")({{"address", "https://example.org/x"}}));
  EXPECT_FALSE(lookup("shell-open", "open")({{"address", "file:///etc/passwd"}}));
  EXPECT_EQ(app.opened, std::vector<std::string>{"https://example.org/x"});
  EXPECT_TRUE(lookup("window", "title"));
  EXPECT_FALSE(lookup("window", "set-position"));
  EXPECT_FALSE(commandLookup(commands, app, nullptr)("window", "title"));
}

}  // namespace
}  // namespace orvella::shell
