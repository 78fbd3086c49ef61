// The command channel in the real host: what a page may ask of it and from where, the link
// script and the new-window rule with the user's default handler played by the test, the title
// bar's drag region under a window manager, and the real page against the local drive service.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "harness.h"

namespace orvella::tests {
namespace {

namespace fs = std::filesystem;

constexpr const char* kTitle = "Orvella Drive";
constexpr Rgb kGreen{0x20, 0xa0, 0x40};
constexpr Rgb kBackground{0x20, 0x50, 0xc0};

// The lines of a log that contain `text`.
int countLines(const std::string& log, const std::string& text) {
  int count = 0;
  for (std::size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) {
    ++count;
  }
  return count;
}

class Channel : public ::testing::Test {
 protected:
  void SetUp() override {
    home_ = fs::temp_directory_path() /
            ("orvella-ch-" + std::to_string(::getpid()) + "-" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(home_);
    fs::create_directories(home_);
    playDefaultHandler();
  }
  void TearDown() override { fs::remove_all(home_); }

  // The user's default handler for web, mail and telephone addresses is a program that writes
  // each address it is given to a file, one a line.
  void playDefaultHandler() {
    const fs::path handler = home_ / "handler";
    std::ofstream(handler) << "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" << opened().string() << "'\n";
    fs::permissions(handler, fs::perms::owner_all);
    constexpr const char* kTypes[] = {"x-scheme-handler/http", "x-scheme-handler/https",
                                      "x-scheme-handler/mailto", "x-scheme-handler/tel"};
    fs::create_directories(home_ / "data/applications");
    std::ofstream entry(home_ / "data/applications/recorder.desktop");
    entry << "[Desktop Entry]\nType=Application\nName=Recorder\nExec=" << handler.string()
          << " %u\nMimeType=";
    for (const auto type : kTypes) entry << type << ";";
    entry << "\n";
    fs::create_directories(home_ / "config");
    std::ofstream list(home_ / "config/mimeapps.list");
    list << "[Default Applications]\n";
    for (const auto type : kTypes) list << type << "=recorder.desktop\n";
  }

  fs::path opened() const { return home_ / "opened.txt"; }
  std::string openedText() const { return readFile(opened()); }

  Child start(const std::vector<std::string>& argv,
              const std::map<std::string, std::string>& overrides = {}) {
    auto env = session_.environment(home_);
    for (const auto& [name, value] : overrides) env[name] = value;
    return Child(argv, env, home_ / "stderr.txt");
  }
  std::string stderrText() const { return readFile(home_ / "stderr.txt"); }

  // Waits until the default handler has been given exactly `lines` so far.
  ::testing::AssertionResult awaitOpened(const std::string& lines) {
    return awaitValue("the addresses given to the default handler", lines,
                      [&] { return openedText(); });
  }

  ::testing::AssertionResult awaitPixel(const std::string& what, ::Window window, int x, int y,
                                        Rgb expected) {
    return awaitValue(what, expected, [&] { return screen_.pixel(window, x, y); });
  }

  // How many times the page has said `line` (its reports, see host_variant.cpp).
  int pageSaid(const std::string& line) const {
    return countLines(stderrText(), "page: " + line + "\n");
  }

  // Waits for the page to say where `name` is.
  ::testing::AssertionResult awaitReportedAt(const std::string& name, Point& point) {
    return waitFor("the page's report of where " + name + " is", kPatience, [&] {
      const auto found = reportedAt(stderrText(), name);
      if (found) point = *found;
      return found.has_value();
    });
  }

  Session session_;
  Screen screen_{session_.display()};
  fs::path home_;
};

TEST_F(Channel, AnswersThePageOfTheMainWindowAndRefusesEverythingElse) {
  Child host = start({ORVELLA_HOST_VARIANT, "channel-page"});
  const auto window = screen_.awaitWindow(kTitle);
  ASSERT_TRUE(window) << stderrText();

  // Probes of channel_page/channel.js, 100 wide along the top: green where the answer was right.
  struct Probe {
    const char* what;
    int column;
  };
  for (const Probe probe :
       {Probe{"a granted operation runs", 0}, Probe{"the update service is refused by name", 1},
        Probe{"an operation outside the capability is refused by name", 2},
        Probe{"a request that is no object is malformed", 3},
        Probe{"a frame of another origin is refused", 4},
        Probe{"an event emitted by the page arrives", 5},
        Probe{"the frame's event never reaches the page", 6},
        Probe{"a long address is refused and the host answers on", 7},
        Probe{"an event reaches only the web views that listen to it", 8}}) {
    EXPECT_TRUE(awaitPixel(probe.what, *window, probe.column * 100 + 50, 50, kGreen))
        << stderrText();
  }
  EXPECT_TRUE(awaitPixel("every kind of body of the page's own requests is answered", *window, 50,
                         150, kGreen))
      << stderrText();
}

TEST_F(Channel, BlankLinksReachTheDefaultHandlerAndThePageStays) {
  Child host = start({ORVELLA_HOST_VARIANT, "channel-page"});
  const auto window = screen_.awaitWindow(kTitle);
  ASSERT_TRUE(window) << stderrText();
  ASSERT_TRUE(awaitPixel("the page's first probe", *window, 50, 50, kGreen)) << stderrText();

  // Links of channel_page/, in the order clicked.
  struct Click {
    const char* link;
    const char* opened;  // what the default handler is given, if anything
  };
  std::string expected;
  for (const Click click : {Click{"blank", "https://example.org/blank"},
                            Click{"inner-text", "https://example.org/inner?a=1"},  // a span inside
                            Click{"mail", "mailto:someone@example.org"},
                            Click{"same", ""},   // no target: left to the web view, which stays
                            Click{"upper", ""},  // the page's host in capitals: another origin
                            Click{"blank", "https://example.org/blank"}}) {  // after them
    SCOPED_TRACE(click.link);
    Point at{};
    ASSERT_TRUE(awaitReportedAt(click.link, at)) << stderrText();
    screen_.click(*window, at.x, at.y);
    // A link that opens nothing is followed by one that does: the address that comes last
    // marks the point by which the links before it were dealt with.
    if (*click.opened == '\0') continue;
    expected += std::string(click.opened) + "\n";
    EXPECT_TRUE(awaitOpened(expected)) << stderrText();
  }
  // The page was never replaced.
  EXPECT_EQ(screen_.pixel(*window, 50, 50), kGreen);
  EXPECT_EQ(screen_.pixel(*window, 600, 600), kBackground);
}

// The title bar of channel_page/ along the window, and its child, the sync indicator: a left
// press on the bar asks the window manager to move the window (_NET_WM_MOVERESIZE) while the
// button is down, and a double-click toggles maximised (_NET_WM_STATE); a right press, or a
// press on the child, asks for neither.
TEST_F(Channel, TheTitleBarMovesAndMaximisesTheWindowAndItsChildrenDoNot) {
  // Maximising needs a window manager.
  Child manager({"openbox", "--sm-disable"}, session_.environment(home_));
  Child host = start({ORVELLA_HOST_VARIANT, "channel-page"});
  const auto window = screen_.awaitWindow(kTitle);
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

// The menus a page gives the window: a menu bar above the page whose submenu opens from the
// keyboard and whose entries reach the page (a check item with its new state), and a menu
// popped up where the right button was pressed. The screenshot with the bar's menu open stays
// in ORVELLA_PANEL_SHOTS as window-menu.png.
TEST_F(Channel, APagesMenusOpenInTheWindowAndTheirChoicesReachIt) {
  Child host = start({ORVELLA_HOST_VARIANT, "page-menus"});
  const auto window = screen_.awaitWindow(kTitle);
  ASSERT_TRUE(window) << stderrText();
  // The bar: dark text on the menu bar's light ground in its first 30 rows, where the page
  // would otherwise start.
  const auto barText = [&] {
    for (int x = 5; x < 80; ++x) {
      for (int y = 2; y < 28; ++y) {
        const Rgb p = screen_.pixel(*window, x, y);
        if (p.r + p.g + p.b < 3 * 100) return true;
      }
    }
    return false;
  };
  ASSERT_TRUE(waitFor("the window's menu bar", kPatience, barText)) << stderrText();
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

TEST_F(Channel, TheRealPageOpensDownloadsInTheDefaultHandlerAndListsAgainOnSyncNow) {
  // The local drive service on a free port, logging every request.
  const fs::path log = home_ / "service.log";
  auto env = session_.environment(home_);
  Child service({"sh", "-c",
                 "cd '" ORVELLA_SOURCE_ROOT "' && exec node --import tsx service/main.ts "
                 "--port 0 --data '" +
                     (home_ / "service").string() + "' > '" + log.string() + "' 2>&1"},
                env);
  std::string origin;
  ASSERT_TRUE(waitFor("the service's address in its log", kPatience, [&] {
    const std::string text = readFile(log);
    const std::string said = "local service on ";
    const auto at = text.find(said);
    const auto end = at == std::string::npos ? at : text.find('\n', at);
    if (end == std::string::npos) return false;
    origin = text.substr(at + said.size(), end - at - said.size());
    return true;
  })) << readFile(log);
  const auto logged = [&](const std::string& text) { return countLines(readFile(log), text); };
  // A listing is a GET of the files collection itself, with or without a query.
  const std::string kListing = "GET /api/drive/files ";

  // The product's page with the service at its address, and one page script more: F9 emits
  // "sync-now" as the tray's sync command does, and the page reports what it shows.
  Child host =
      start({ORVELLA_HOST_VARIANT, "real-page"}, {{"ORVELLA_TEST_SERVICE_ORIGIN", origin}});
  const auto window = screen_.awaitWindow(kTitle);
  ASSERT_TRUE(window) << stderrText();
  const auto type = [&](std::vector<std::string> keys) {
    keys.insert(keys.begin(), "xdotool");
    Child(keys, env).wait();
  };
  // Without a window manager the keys go to the window under the pointer.
  const Geometry at = screen_.geometry(*window);
  screen_.movePointer(at.x + 1, at.y + 1);
  // The pointer enters an element before its buttons act, as a user's does: the web view takes a
  // click that comes with the pointer's arrival as no focus change.
  const auto pointAt = [&](const std::string& name) -> ::testing::AssertionResult {
    Point point{};
    if (auto found = awaitReportedAt(name, point); !found) return found;
    const int before = pageSaid("hover " + name);
    screen_.movePointer(at.x + point.x, at.y + point.y);
    return waitFor("the pointer on " + name, kPatience,
                   [&] { return pageSaid("hover " + name) > before; });
  };

  // Signs in with the demo account from the keyboard, once the sign-in card has the focus.
  ASSERT_TRUE(waitFor("the focus in the sign-in card's e-mail field", kPatience, [&] {
    return pageSaid("focus Email") > 0;
  })) << stderrText();
  type({"type", "demo@orvella.it"});
  type({"key", "Tab"});
  ASSERT_TRUE(waitFor("the focus in the password field", kPatience, [&] {
    return pageSaid("focus Password") > 0;
  })) << stderrText();
  type({"type", "orvella-demo"});
  type({"key", "Return"});
  ASSERT_TRUE(awaitValue("the first listing", 1, [&] { return logged(kListing); }))
      << readFile(log) << stderrText();

  // The download button of "Benvenuto.txt": the page asks the service for the item, then opens
  // its link.
  ASSERT_TRUE(pointAt("Scarica Benvenuto.txt")) << stderrText();
  screen_.press(1);
  screen_.release(1);
  EXPECT_TRUE(awaitValue("the download's link given to the default handler", 1, [&] {
    return countLines(openedText(), "\n");
  })) << stderrText();
  // A double-click on a file's row does the same for that file.
  ASSERT_TRUE(pointAt("row Lista della spesa.md")) << stderrText();
  for (int i = 0; i < 2; ++i) {
    screen_.press(1);
    screen_.release(1);
  }
  EXPECT_TRUE(awaitValue("the row's link given to the default handler", 2, [&] {
    return countLines(openedText(), "\n");
  })) << stderrText();
  const std::string opened = openedText();
  EXPECT_EQ(countLines(opened, origin + "/"), 2) << opened;

  // "sync-now" lists the current folder again.
  const int before = logged(kListing);
  type({"key", "F9"});
  EXPECT_TRUE(awaitValue("a listing after sync-now", before + 1, [&] { return logged(kListing); }))
      << readFile(log);
}

}  // namespace
}  // namespace orvella::tests
