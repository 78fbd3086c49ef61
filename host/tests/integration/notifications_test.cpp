// The page's notifications in the real host, shown by a desktop's notification daemon (dunst)
// on the session's bus: the page's own origin may show them and no other origin may; one
// shows with its text, and a click on it brings the window from behind another to the front.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "harness.h"
#include "page_test.h"
#include "panel.h"

namespace orvella::tests {
namespace {

constexpr const char* kDaemonName = "org.freedesktop.Notifications";

class Notifications : public PageTest {
 protected:
  void SetUp() override {
    PageTest::SetUp();
    windowManager_.emplace(std::vector<std::string>{"openbox", "--sm-disable"},
                           session_.environment(home_ / "wm"), home_ / "wm.txt");
    // The daemon runs a script for each notification it shows, which writes down the program's
    // name, the title and the text; a left click on one runs its default action.
    const auto script = home_ / "record";
    std::ofstream(script) << "#!/bin/sh\nprintf '%s|%s|%s\\n' \"$1\" \"$2\" \"$3\" >> '"
                          << notified().string() << "'\n";
    std::filesystem::permissions(script, std::filesystem::perms::owner_all);
    std::ofstream(home_ / "dunstrc")
        << "[global]\n  mouse_left_click = do_action, close_current\n"
        << "[record]\n  summary = \"*\"\n  script = " << script.string() << "\n";
    daemon_.emplace(std::vector<std::string>{"dunst", "-config", (home_ / "dunstrc").string()},
                    session_.environment(home_ / "daemon"), home_ / "daemon.txt");
    ASSERT_TRUE(waitFor("the notification daemon on the bus", kPatience, [&] {
      return bus_.hasOwner(kDaemonName);
    })) << readFile(home_ / "daemon.txt");
  }

  std::filesystem::path notified() const { return home_ / "notified.txt"; }

  // Runs dunstctl with these arguments on the session's bus, as a person's command would.
  int dunstctl(const std::vector<std::string>& args) {
    std::vector<std::string> argv{"dunstctl"};
    argv.insert(argv.end(), args.begin(), args.end());
    return Child(argv, session_.environment(home_ / "daemon"), home_ / "dunstctl.txt")
        .wait()
        .value_or(-1);
  }

  ::testing::AssertionResult awaitSaid(const std::string& line) {
    return waitFor("the page's report \"" + line + "\"", kPatience,
                   [&] { return pageSaid(line) > 0; });
  }

  ::testing::AssertionResult awaitActive(::Window window) {
    return awaitValue("the window active", window, [&] { return screen_.activeWindow(); });
  }

  BusClient bus_{session_.busAddress()};
  std::optional<Child> windowManager_;
  std::optional<Child> daemon_;
};

TEST_F(Notifications, ThePageShowsThemAndAClickBringsItsWindowToTheFront) {
  Child host = start({ORVELLA_HOST_VARIANT, "channel-page"});
  const auto window = screen_.awaitClientWindow(kPageTitle);
  ASSERT_TRUE(window) << stderrText();
  ASSERT_TRUE(awaitActive(*window));

  // The page's origin may, without asking.
  EXPECT_TRUE(awaitSaid("notifications granted")) << stderrText();
  screen_.key("F7");
  EXPECT_TRUE(awaitSaid("notification shown")) << stderrText();
  EXPECT_TRUE(awaitValue("what the daemon showed",
                         std::string("it.orvella.drive|Orvella Drive|Caricati 4 file su 5\n"),
                         [&] { return readFile(notified()); }));

  // A frame of another origin that asks is refused, even on a person's click.
  screen_.click(*window, 450, 50);
  EXPECT_TRUE(awaitSaid("frame notifications denied")) << stderrText();

  // Another program's window comes over the program's; the person clicks the notification.
  const ::Window other = screen_.openWindow("Altro");
  ASSERT_TRUE(awaitActive(other));
  EXPECT_EQ(dunstctl({"action", "0"}), 0);
  EXPECT_TRUE(awaitSaid("notification clicked")) << stderrText();
  EXPECT_TRUE(awaitActive(*window));
}

}  // namespace
}  // namespace orvella::tests
