// The title bar of a page (its drag region) under a window manager: a left press moves the
// window, a double-click maximises it and back, and a right press or the bar's children do
// neither.
#include <gtest/gtest.h>

#include <utility>

#include "harness.h"
#include "page_test.h"

namespace orvella::tests {
namespace {

class TitleBar : public PageTest {};

// The title bar of channel_page/ along the window, and its child, the sync indicator: a left
// press on the bar asks the window manager to move the window (_NET_WM_MOVERESIZE) while the
// button is down, and a double-click toggles maximised (_NET_WM_STATE); a right press, or a
// press on the child, asks for neither.
TEST_F(TitleBar, MovesAndMaximisesTheWindowAndItsChildrenDoNot) {
  // Maximising needs a window manager.
  Child manager({"openbox", "--sm-disable"}, session_.environment(home_));
  Child host = start({ORVELLA_HOST_VARIANT, "channel-page"});
  const auto window = screen_.awaitWindow(kPageTitle);
  ASSERT_TRUE(window) << stderrText();
  ASSERT_TRUE(awaitPixel("the page's first probe", *window, 50, 50, kGreen)) << stderrText();
  Point bar{}, indicator{};
  ASSERT_TRUE(awaitReportedAt("bar", bar)) << stderrText();
  ASSERT_TRUE(awaitReportedAt("indicator", indicator)) << stderrText();

  const auto moves = [&] { return screen_.rootMessages(*window, "_NET_WM_MOVERESIZE"); };
  const auto maximisings = [&] { return screen_.rootMessages(*window, "_NET_WM_STATE"); };
  const auto press = [&](Point point, unsigned button) {
    const Geometry at = screen_.geometry(*window);
    screen_.movePointer(at.x + point.x, at.y + point.y);
    screen_.press(button);
  };
  // Lets the button go and waits for the page to report the release: the page had the press
  // and sent its request for it before.
  const auto release = [&](unsigned button) {
    const auto releases = [&] { return countLines(stderrText(), "page: release "); };
    const int before = releases();
    screen_.release(button);
    return waitFor("the page's report of a release", kPatience,
                   [&] { return releases() > before; });
  };
  // Drags the pointer by 100 x 50 from `point`.
  const auto drag = [&](Point point) {
    const Geometry at = screen_.geometry(*window);
    for (int step = 1; step <= 10; ++step) {
      screen_.movePointer(at.x + point.x + step * 10, at.y + point.y + step * 5);
    }
  };
  const auto doubleClick = [&](Point point, unsigned button) {
    press(point, button);
    if (auto released = release(button); !released) return released;
    screen_.press(button);
    return release(button);
  };

  const Geometry opened = screen_.geometry(*window);
  const int maximisingsBefore = maximisings();
  for (const auto& [point, button] : {std::pair{bar, 3u}, std::pair{indicator, 1u}}) {
    SCOPED_TRACE(button == 3 ? "a right press on the bar" : "a left press on the indicator");
    press(point, button);
    drag(point);
    ASSERT_TRUE(release(button));
    ASSERT_TRUE(doubleClick(point, button));
  }
  // A left press on the bar follows: its request comes after any that those made.
  press(bar, 1);
  ASSERT_TRUE(waitFor("the program's request to move the window", kPatience, [&] {
    return moves() > 0;
  })) << stderrText();
  EXPECT_EQ(moves(), 1) << "a right press or the indicator asked to move the window";
  EXPECT_EQ(maximisings(), maximisingsBefore)
      << "a right double-click or the indicator asked to maximise the window";
  // The window manager has taken the pointer by the time it answers a later request.
  ASSERT_TRUE(screen_.awaitWindowManager());
  drag(bar);
  screen_.release(1);
  EXPECT_TRUE(awaitValue("the window moved by the drag",
                         Geometry{opened.x + 100, opened.y + 50, opened.width, opened.height},
                         [&] { return screen_.geometry(*window); }))
      << stderrText();
  EXPECT_FALSE(screen_.isMaximised(*window));
  // The window manager has let the pointer go by the time it answers a later request: the next
  // press reaches the page.
  ASSERT_TRUE(screen_.awaitWindowManager());

  ASSERT_TRUE(doubleClick(bar, 1));
  ASSERT_TRUE(
      waitFor("the window maximised", kPatience, [&] { return screen_.isMaximised(*window); }));
  // The program toggles by what it knows of the window: it has seen the change once it answers
  // a later ping.
  ASSERT_TRUE(screen_.ping(*window));
  ASSERT_TRUE(doubleClick(bar, 1));
  EXPECT_TRUE(waitFor("the window back from maximised", kPatience,
                      [&] { return !screen_.isMaximised(*window); }));
}

}  // namespace
}  // namespace orvella::tests
