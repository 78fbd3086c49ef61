// The shell's operation table over a stand-in platform: what each kind of desktop answers, the
// scaling to device pixels, the argument checks, the listeners of each web view, and the
// product's lookup order.
#include "shell/shell_commands.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "app/commands.h"
#include "stand_in_shell.h"

namespace orvella::shell {
namespace {

using tests::StandInShell;

// An absolute path of this system, given as a POSIX one: "/a/b" on Linux, "C:\a\b" on Windows.
std::string absolute(std::string_view posix) {
#ifdef _WIN32
  std::string path = "C:" + std::string(posix);
  std::ranges::replace(path, '/', '\\');
  return path;
#else
  return std::string(posix);
#endif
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
    StandInShell x11(true), wayland(false);
    EXPECT_EQ(x11.run("window", operation, args).value_or("an error"), onX11) << operation;
    const auto refused = wayland.run("window", operation, args);
    ASSERT_FALSE(refused) << operation;
    EXPECT_EQ(refused.error().status, CommandStatus::notOffered) << operation;
    EXPECT_TRUE(refused.error().message.starts_with("not on Wayland")) << operation;
    EXPECT_EQ(wayland.platform.screenPlaceReads, 0) << operation;
  }
  for (const bool places : {true, false}) {
    StandInShell shell(places);
    EXPECT_EQ(shell.run("window", "inner-size").value_or("an error"),
              (Json{{"width", 1800}, {"height", 1240}}));
    EXPECT_EQ(shell.run("window", "current-monitor").value_or("an error"), monitor);
    EXPECT_EQ(shell.run("window", "list").value_or("an error"), Json::array({"main"}));
  }
}

TEST(ShellCommands, RefuseCoordinatesNoScreenHolds) {
  for (const Json& x : {Json(1e300), Json(-1e300), Json(3e9), Json("10"), Json(nullptr)}) {
    StandInShell shell;
    const auto answer = shell.run("window", "monitor-from-point", {{"x", x}, {"y", 0}});
    ASSERT_FALSE(answer) << x;
    EXPECT_EQ(answer.error().status, CommandStatus::malformed) << x;
  }
}

TEST(ShellCommands, ComputePathsAsWritten) {
  struct Case {
    const char* operation;
    Json args;
    Json result;
  };
  const Case cases[] = {
      {"join",
       {{"paths", {absolute("/home/ann"), "docs", "..", "foto.png"}}},
       absolute("/home/ann/foto.png")},
      {"join", {{"paths", {"a", absolute("/b")}}}, absolute("/b")},
      {"normalise", {{"path", absolute("/a/./b/../c//d")}}, absolute("/a/c/d")},
      {"folder", {{"path", absolute("/home/ann/foto.png")}}, absolute("/home/ann")},
      {"extension", {{"path", "archivio.tar.gz"}}, "gz"},
      {"extension", {{"path", "LEGGIMI"}}, ""},
      {"base-name", {{"path", absolute("/home/ann/foto.png")}}, "foto.png"},
      {"is-absolute", {{"path", absolute("/home")}}, true},
      {"is-absolute", {{"path", "home"}}, false},
      {"resolve", {{"paths", {absolute("/tmp"), "x", "..", "y"}}}, absolute("/tmp/y")},
      {"standard-folder", {{"folder", "downloads"}}, "/home/a"},
  };
  StandInShell shell;
  for (const auto& c : cases) {
    const auto result = shell.run("path", c.operation, c.args);
    ASSERT_TRUE(result) << c.operation << ": " << result.error().message;
    EXPECT_EQ(*result, c.result) << c.operation << " " << c.args.dump();
  }
  for (const auto& [operation, args] : std::vector<std::pair<const char*, Json>>{
           {"join", {{"paths", {"a", 1}}}}, {"standard-folder", {{"folder", "attic"}}}}) {
    const auto wrong = shell.run("path", operation, args);
    ASSERT_FALSE(wrong) << operation;
    EXPECT_EQ(wrong.error().status, CommandStatus::malformed) << operation;
  }
}

TEST(ShellCommands, EmitEventsWithTheirPayloadAsJson) {
  StandInShell shell;
  EXPECT_TRUE(shell.run("event", "emit", {{"event", "sync-now"}}));
  EXPECT_TRUE(shell.run("event", "emit-to",
                        {{"event", "a:b"}, {"target", "main"}, {"payload", {{"n", 1}}}}));
  EXPECT_EQ(shell.app.payloads, (std::vector<std::string>{"null", R"({"n":1})"}));
  EXPECT_FALSE(shell.run("event", "emit", {{"event", "no spaces"}}));
}

// A listener belongs to the web view that made it: another view can neither remove it nor
// hear its events, and a view whose document went away listens to nothing.
TEST(ShellCommands, KeepEachWebViewsListenersApart) {
  StandInShell shell;
  const auto first = shell.run("event", "listen", {{"event", "sync-now"}}, 1);
  const auto second = shell.run("app", "register-listener", {{"event", "sync-now"}}, 2);
  ASSERT_TRUE(first && second);
  EXPECT_NE(*first, *second);
  EXPECT_EQ(shell.objects.listenersOf("sync-now"), (std::vector<ViewId>{1, 2}));
  EXPECT_TRUE(shell.objects.listenersOf("other").empty());

  const auto foreign = shell.run("event", "unlisten", {{"id", *first}}, 2);
  ASSERT_FALSE(foreign);
  EXPECT_EQ(foreign.error().status, CommandStatus::malformed);
  EXPECT_FALSE(shell.run("event", "unlisten", {{"id", "1"}}, 1));
  EXPECT_FALSE(shell.run("event", "listen", {{"event", "no spaces"}}, 1));

  EXPECT_TRUE(shell.run("app", "remove-listener", {{"id", *second}}, 2));
  EXPECT_FALSE(shell.run("event", "unlisten", {{"id", *second}}, 2)) << "removed twice";
  EXPECT_EQ(shell.objects.listenersOf("sync-now"), (std::vector<ViewId>{1}));
  shell.objects.documentGone(1);
  EXPECT_TRUE(shell.objects.listenersOf("sync-now").empty());
  EXPECT_FALSE(shell.run("event", "unlisten", {{"id", *first}}, 1));

  for (std::size_t i = 0; i < PageObjects::kMaxListeners; ++i) {
    ASSERT_TRUE(shell.run("event", "listen", {{"event", "e"}}, 3));
  }
  EXPECT_FALSE(shell.run("event", "listen", {{"event", "e"}}, 3)) << "one listener too many";
  EXPECT_TRUE(shell.run("event", "listen", {{"event", "e"}}, 4));
}

// The check that stops a build whose rows and grants disagree, over small tables: it must
// refuse each way of disagreeing, or the product's own check would pass whatever it holds.
struct Name {
  std::string_view area, name;
};
struct GrantOf {
  Name operation;
};
constexpr GrantOf kGrants[] = {{{"window", "title"}}, {{"shell-open", "open"}}};
constexpr Name kShell[] = {{"window", "title"}};
constexpr Name kService[] = {{"shell-open", "open"}};
constexpr Name kMisspelt[] = {{"window", "titel"}};
constexpr Name kTwice[] = {{"window", "title"}, {"window", "title"}};
constexpr Name kMore[] = {{"window", "title"}, {"window", "theme"}};
constexpr Name kNone[1] = {};
static_assert(app::rowsMatchGrants(kGrants, kShell, kService));
static_assert(!app::rowsMatchGrants(kGrants, kMisspelt, kService));
static_assert(!app::rowsMatchGrants(kGrants, kTwice, kService));
static_assert(!app::rowsMatchGrants(kGrants, kMore, kService));
static_assert(!app::rowsMatchGrants(kGrants, kShell, kNone));
static_assert(!app::rowsMatchGrants(kGrants, kShell, kShell));

// The product's own operations come before the shell's, and without a window none is found.
TEST(ShellCommands, LookUpTheProductsOperationsThenTheShells) {
  const auto commands = app::productCommands();
  StandInShell shell;
  const auto lookup = commandLookup(commands, shell.app, &shell.platform, shell.objects, 1);
  ASSERT_TRUE(lookup("shell-open", "open"));
  EXPECT_TRUE(lookup("shell-open", "open")({{"address", "https://example.org/x"}}));
  EXPECT_FALSE(lookup("shell-open", "open")({{"address", "file:///etc/passwd"}}));
  EXPECT_EQ(shell.app.opened, std::vector<std::string>{"https://example.org/x"});
  EXPECT_TRUE(lookup("window", "title"));
  EXPECT_FALSE(lookup("window", "set-position"));
  EXPECT_FALSE(commandLookup(commands, shell.app, nullptr, shell.objects, 1)("window", "title"));
}

}  // namespace
}  // namespace orvella::shell
