// The command channel in the real host: what a page may ask of it and from where, the link
// script and the new-window rule with the user's default handler played by the test, the title
// bar's drag region under a window manager, and the real page against the local drive service.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "harness.h"

namespace orvella::tests {
namespace {

namespace fs = std::filesystem;

constexpr const char* kTitle = "Orvella Drive";
constexpr Rgb kGreen{0x20, 0xa0, 0x40};
constexpr Rgb kBackground{0x20, 0x50, 0xc0};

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

  Child start(const std::vector<std::string>& argv) {
    return Child(argv, session_.environment(home_), home_ / "stderr.txt");
  }
  std::string stderrText() const { return readFile(home_ / "stderr.txt"); }

  // Waits until the default handler has been given exactly `lines` so far.
  std::string awaitOpened(const std::string& lines) {
    return screen_.awaitValue(lines, [&] { return openedText(); });
  }

  Rgb awaitPixel(::Window window, int x, int y, Rgb expected) {
    return screen_.awaitValue(expected, [&] { return screen_.pixel(window, x, y); });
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
        Probe{"a long address is refused and the host answers on", 7},
        Probe{"an event reaches only the web views that listen to it", 8}}) {
    EXPECT_EQ(awaitPixel(*window, probe.column * 100 + 50, 50, kGreen), kGreen)
        << probe.what << "\n"
        << stderrText();
  }
  // The frame's event never reached the page.
  EXPECT_EQ(screen_.pixel(*window, 650, 50), kBackground);
}

TEST_F(Channel, BlankLinksReachTheDefaultHandlerAndThePageStays) {
  Child host = start({ORVELLA_HOST_VARIANT, "channel-page"});
  const auto window = screen_.awaitWindow(kTitle);
  ASSERT_TRUE(window) << stderrText();
  ASSERT_EQ(awaitPixel(*window, 50, 50, kGreen), kGreen) << stderrText();

  // Links of the fixture's second row, 100 wide at the top 200, in the order clicked.
  struct Click {
    int column;
    const char* opened;  // what the default handler is given, if anything
  };
  std::string expected;
  for (const Click click : {Click{0, "https://example.org/blank"},
                            Click{1, "https://example.org/inner?a=1"},  // on a span inside
                            Click{2, "mailto:someone@example.org"},
                            Click{3, ""},     // no target: left to the web view, which stays
                            Click{4, ""}}) {  // the page's host in capitals: another origin
    screen_.click(*window, click.column * 100 + 50, 230);
    if (*click.opened == '\0') {
      std::this_thread::sleep_for(1s);
      continue;
    }
    expected += std::string(click.opened) + "\n";
    EXPECT_EQ(awaitOpened(expected), expected) << stderrText();
  }
  // The link without a target opened nothing, and the page was never replaced.
  EXPECT_EQ(openedText(), expected);
  EXPECT_EQ(screen_.pixel(*window, 50, 50), kGreen);
  EXPECT_EQ(screen_.pixel(*window, 600, 600), kBackground);
}

// The title bar of channel_page/: 60 high at the top 400, the whole width; its child, the
// sync indicator, at the left 800.
constexpr int kBarY = 430;
constexpr int kBarX = 50;
constexpr int kIndicatorX = 850;

TEST_F(Channel, TheTitleBarMovesAndMaximisesTheWindowAndItsChildrenDoNot) {
  // Maximising needs a window manager.
  Child manager({"openbox", "--sm-disable"}, session_.environment(home_));
  Child host = start({ORVELLA_HOST_VARIANT, "channel-page"});
  const auto window = screen_.awaitWindow(kTitle);
  ASSERT_TRUE(window) << stderrText();
  ASSERT_EQ(awaitPixel(*window, 50, 50, kGreen), kGreen) << stderrText();

  // A drag of 100 x 50 from a point of the window, with the button held for a moment first so
  // that the page's request reaches the host while it is down.
  const auto drag = [&](int x, unsigned button) {
    const Geometry at = screen_.geometry(*window);
    screen_.movePointer(at.x + x, at.y + kBarY);
    screen_.press(button);
    std::this_thread::sleep_for(400ms);
    for (int step = 1; step <= 10; ++step) {
      screen_.movePointer(at.x + x + step * 10, at.y + kBarY + step * 5);
      std::this_thread::sleep_for(30ms);
    }
    screen_.release(button);
    std::this_thread::sleep_for(300ms);
  };
  const auto doubleClick = [&](int x, unsigned button) {
    const Geometry at = screen_.geometry(*window);
    screen_.movePointer(at.x + x, at.y + kBarY);
    screen_.press(button);
    screen_.release(button);
    std::this_thread::sleep_for(100ms);
    screen_.press(button);
    screen_.release(button);
    std::this_thread::sleep_for(700ms);
  };

  const Geometry opened = screen_.geometry(*window);
  drag(kBarX, 3);
  drag(kIndicatorX, 1);
  doubleClick(kBarX, 3);
  doubleClick(kIndicatorX, 1);
  EXPECT_EQ(screen_.geometry(*window), opened) << "a right press or the indicator moved it";
  EXPECT_FALSE(screen_.isMaximised(*window));

  drag(kBarX, 1);
  const Geometry moved{opened.x + 100, opened.y + 50, opened.width, opened.height};
  EXPECT_EQ(screen_.awaitValue(moved, [&] { return screen_.geometry(*window); }), moved)
      << stderrText();

  doubleClick(kBarX, 1);
  EXPECT_TRUE(screen_.awaitValue(true, [&] { return screen_.isMaximised(*window); }));
  doubleClick(kBarX, 1);
  EXPECT_FALSE(screen_.awaitValue(false, [&] { return screen_.isMaximised(*window); }));
}

// The menus a page gives the window: a menu bar above the page whose submenu opens with a click
// and whose entries reach the page (a check item with its new state), and a menu popped up
// where the right button was pressed. The screenshot with the bar's menu open stays in
// ORVELLA_PANEL_SHOTS as window-menu.png.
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
  ASSERT_TRUE(screen_.awaitValue(true, barText)) << "no menu bar\n" << stderrText();

  const auto probe = [&](Rgb colour) {
    return screen_.awaitValue(colour, [&] { return screen_.pixel(*window, 50, 80); });
  };
  const auto chooseInBar = [&](int row) {
    // The pointer rests on the bar's entry before it presses, as a user's does: the bar picks
    // its entry as the pointer enters it.
    const Geometry at = screen_.geometry(*window);
    screen_.movePointer(at.x + 30, at.y + 12);
    std::this_thread::sleep_for(300ms);
    screen_.press(1);
    screen_.release(1);
    const auto menu = screen_.awaitMenu();
    if (!menu) return false;
    if (row == 0) {
      const fs::path shots = ORVELLA_PANEL_SHOTS;
      fs::create_directories(shots);
      Child({"import", "-display", session_.display(), "-window", "root",
             (shots / "window-menu.png").string()},
            session_.environment(home_))
          .wait();
    }
    // The entries are about 26 rows apart, the first from the menu's top.
    screen_.movePointer(menu->x + 40, menu->y + 14 + row * 26);
    std::this_thread::sleep_for(200ms);
    screen_.press(1);
    screen_.release(1);
    return true;
  };
  ASSERT_TRUE(chooseInBar(0)) << "the bar's menu did not open";
  EXPECT_EQ(probe({0xe0, 0x20, 0xe0}), (Rgb{0xe0, 0x20, 0xe0})) << "Apri\n" << stderrText();
  ASSERT_TRUE(chooseInBar(1));
  EXPECT_EQ(probe({0x20, 0xc0, 0xc0}), (Rgb{0x20, 0xc0, 0xc0})) << "Griglia checked";
  ASSERT_TRUE(chooseInBar(1));
  EXPECT_EQ(probe({0xc0, 0xc0, 0x20}), (Rgb{0xc0, 0xc0, 0x20})) << "Griglia unchecked";

  const Geometry at = screen_.geometry(*window);
  screen_.movePointer(at.x + 400, at.y + 300);
  std::this_thread::sleep_for(200ms);
  screen_.press(3);
  screen_.release(3);
  const auto popup = screen_.awaitMenu();
  ASSERT_TRUE(popup) << "no menu at the pointer\n" << stderrText();
  EXPECT_LE(std::abs(popup->x - (at.x + 400)), 30);
  EXPECT_LE(std::abs(popup->y - (at.y + 300)), 60);
  screen_.movePointer(popup->x + 40, popup->y + 14);
  std::this_thread::sleep_for(200ms);
  screen_.press(1);
  screen_.release(1);
  EXPECT_EQ(probe({0x20, 0x20, 0xe0}), (Rgb{0x20, 0x20, 0xe0})) << "Saluta";
}

// The lines of a log that contain `text`.
int countLines(const std::string& log, const std::string& text) {
  int count = 0;
  for (std::size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) {
    ++count;
  }
  return count;
}

// Where the real page draws its sign-in card: the fields, and a point of the button "Accedi".
constexpr int kFieldX = 450, kEmailY = 333, kPasswordY = 389;
constexpr int kSignInX = 410, kSignInY = 450;
constexpr Rgb kSignInButton{252, 211, 77};
// Where the real page draws the demo account's root in a 900 x 620 window: the download button
// of "Benvenuto.txt" (fourth row) and the row of "Lista della spesa.md" (fifth).
constexpr int kDownloadX = 837, kDownloadY = 247;
constexpr int kRowX = 100, kRowY = 283;

TEST_F(Channel, TheRealPageOpensDownloadsInTheDefaultHandlerAndListsAgainOnSyncNow) {
  // The local drive service on the port of the page's service origin, logging every request.
  const fs::path log = home_ / "service.log";
  auto env = session_.environment(home_);
  Child service({"sh", "-c",
                 "cd '" ORVELLA_SOURCE_ROOT "' && exec node --import tsx service/main.ts "
                 "--port 8787 --data '" +
                     (home_ / "service").string() + "' > '" + log.string() + "' 2>&1"},
                env);
  ASSERT_TRUE(screen_.awaitValue(true, [&] {
    return readFile(log).find("local service on") != std::string::npos;
  })) << readFile(log);
  const auto logged = [&](const std::string& text) { return countLines(readFile(log), text); };
  // A listing is a GET of the files collection itself, with or without a query.
  const std::string kListing = "GET /api/drive/files ";

  // The product with one page script more: F9 emits "sync-now" as the tray's sync command does.
  Child host = start({ORVELLA_HOST_VARIANT, "sync-key"});
  const auto window = screen_.awaitWindow(kTitle);
  ASSERT_TRUE(window) << stderrText();
  const auto type = [&](std::vector<std::string> keys) {
    keys.insert(keys.begin(), "xdotool");
    Child(keys, env).wait();
  };
  // The pointer rests on a point a moment before its buttons act, as a user's does: the web
  // view takes a click that comes with the pointer's arrival as no focus change.
  const auto point = [&](int x, int y) {
    const Geometry at = screen_.geometry(*window);
    screen_.movePointer(at.x + x, at.y + y);
    std::this_thread::sleep_for(300ms);
  };
  const auto click = [&](int x, int y, int times = 1) {
    point(x, y);
    for (int i = 0; i < times; ++i) {
      screen_.press(1);
      screen_.release(1);
    }
    std::this_thread::sleep_for(300ms);
  };

  // Signs in with the demo account once the sign-in card is drawn.
  ASSERT_EQ(awaitPixel(*window, kSignInX, kSignInY, kSignInButton), kSignInButton) << stderrText();
  click(kFieldX, kEmailY);
  type({"type", "--delay", "20", "demo@orvella.it"});
  click(kFieldX, kPasswordY);
  type({"type", "--delay", "20", "orvella-demo"});
  type({"key", "Return"});
  screen_.awaitValue(1, [&] { return logged(kListing); });
  ASSERT_EQ(logged(kListing), 1) << readFile(log) << stderrText();
  std::this_thread::sleep_for(1s);  // the listing drawn

  // The download button: the page asks the service for the item, then opens its link.
  click(kDownloadX, kDownloadY);
  EXPECT_EQ(screen_.awaitValue(1, [&] { return countLines(openedText(), "\n"); }), 1)
      << stderrText();
  // A double-click on a file row does the same for that file.
  click(kRowX, kRowY, 2);
  EXPECT_EQ(screen_.awaitValue(2, [&] { return countLines(openedText(), "\n"); }), 2)
      << stderrText();
  const std::string opened = openedText();
  EXPECT_EQ(countLines(opened, "http://127.0.0.1:8787/"), 2) << opened;

  // "sync-now" lists the current folder again.
  const int before = logged(kListing);
  type({"key", "F9"});
  EXPECT_EQ(screen_.awaitValue(before + 1, [&] { return logged(kListing); }), before + 1)
      << readFile(log);
}

}  // namespace
}  // namespace orvella::tests
