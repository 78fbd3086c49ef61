// The menus a page gives its window: the menu bar and the menu popped up at the pointer.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "harness.h"
#include "page_test.h"

namespace orvella::tests {
namespace {

namespace fs = std::filesystem;

class WindowMenus : public PageTest {};

// The menus a page gives the window: a menu bar above the page whose submenu opens from the
// keyboard and whose entries reach the page (a check item with its new state), and a menu
// popped up where the right button was pressed. The screenshot with the bar's menu open stays
// in ORVELLA_PANEL_SHOTS as window-menu.png.
TEST_F(WindowMenus, OpenInTheWindowAndTheirChoicesReachThePage) {
  Child host = start({ORVELLA_HOST_VARIANT, "page-menus"});
  const auto window = screen_.awaitWindow(kPageTitle);
  ASSERT_TRUE(window) << stderrText();
  // The bar has taken its place above the page, and the program has seen it shown (it answers a
  // later ping).
  ASSERT_TRUE(waitFor("the page's report of the menu bar shown", kPatience, [&] {
    return pageSaid("menu bar shown") > 0;
  })) << stderrText();
  ASSERT_TRUE(screen_.ping(*window));
  // Without a window manager the keys go to the window under the pointer.
  const Geometry at = screen_.geometry(*window);
  screen_.movePointer(at.x + 400, at.y + 300);

  const auto probe = [&](const char* what, Rgb colour) {
    return awaitPixel(what, *window, 50, 80, colour);
  };
  // Chooses the entry `row` (from 0) of the bar's first menu with the keyboard: F10 opens the
  // menu, Down enters it (or moves on, if it opened on its first entry), Home selects its first
  // entry, Down the next, Return chooses.
  const auto chooseInBar = [&](int row) -> ::testing::AssertionResult {
    if (auto closed = waitFor("no menu open", kPatience, [&] { return !screen_.menu(); });
        !closed) {
      return closed;
    }
    // The program has taken in the pointer's arrival (and with it the keyboard) first.
    if (auto answered = screen_.ping(*window); !answered) return answered;
    screen_.key("F10");
    // The menu holds the keyboard from before it shows.
    if (!screen_.awaitMenu()) return ::testing::AssertionFailure() << "the bar's menu did not open";
    if (row == 0) {
      const fs::path shots = ORVELLA_PANEL_SHOTS;
      fs::create_directories(shots);
      Child({"import", "-display", session_.display(), "-window", "root",
             (shots / "window-menu.png").string()},
            session_.environment(home_))
          .wait();
    }
    screen_.key("Down");
    screen_.key("Home");
    for (int i = 0; i < row; ++i) screen_.key("Down");
    screen_.key("Return");
    return ::testing::AssertionSuccess();
  };
  ASSERT_TRUE(chooseInBar(0));
  EXPECT_TRUE(probe("the page's colour for Apri", {0xe0, 0x20, 0xe0})) << stderrText();
  ASSERT_TRUE(chooseInBar(1));
  EXPECT_TRUE(probe("the page's colour for Griglia checked", {0x20, 0xc0, 0xc0}));
  ASSERT_TRUE(chooseInBar(1));
  EXPECT_TRUE(probe("the page's colour for Griglia unchecked", {0xc0, 0xc0, 0x20}));

  ASSERT_TRUE(waitFor("no menu open", kPatience, [&] { return !screen_.menu(); }));
  screen_.press(3);
  screen_.release(3);
  const auto popup = screen_.awaitMenu();
  ASSERT_TRUE(popup) << "no menu at the pointer\n" << stderrText();
  EXPECT_LE(std::abs(popup->x - (at.x + 400)), 30);
  EXPECT_LE(std::abs(popup->y - (at.y + 300)), 60);
  // "Saluta", the first entry.
  screen_.key("Home");
  screen_.key("Return");
  EXPECT_TRUE(probe("the page's colour for Saluta", {0x20, 0x20, 0xe0}));
}

}  // namespace
}  // namespace orvella::tests
