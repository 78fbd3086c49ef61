// The real host's notification-area icon in panels that other people wrote: swaybar under
// sway (it has no DBusMenu client and asks the item for its own menu with ContextMenu) and
// xfce4-panel's notification area under Xvfb (it draws the DBusMenu menu itself). Each test
// finds the icon's amber in a screenshot of the panel, opens the menu with a click on the icon
// and uses an entry. The screenshot with the menu open stays in ORVELLA_PANEL_SHOTS.
#include <fcntl.h>
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <ostream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "harness.h"

extern char** environ;

namespace orvella::tests {
namespace {

namespace fs = std::filesystem;

constexpr const char* kTitle = "Orvella Drive";
// Colours of the fixture page's "sync-now" probe (fixture_page/).
constexpr Rgb kFirstStart{0x20, 0xa0, 0x40};
constexpr Rgb kOneSync{0x10, 0xc0, 0xc0};
constexpr int kSyncProbeX = 350;

// A picture of the screen.
struct Shot {
  int width = 0, height = 0;
  std::vector<Rgb> pixels;
  Rgb at(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
};

std::optional<Shot> readPng(const fs::path& file) {
  GdkPixbuf* image = gdk_pixbuf_new_from_file(file.c_str(), nullptr);
  if (image == nullptr) return std::nullopt;
  Shot shot{gdk_pixbuf_get_width(image), gdk_pixbuf_get_height(image), {}};
  const int stride = gdk_pixbuf_get_rowstride(image);
  const int channels = gdk_pixbuf_get_n_channels(image);
  const guint8* data = gdk_pixbuf_read_pixels(image);
  for (int y = 0; y < shot.height; ++y) {
    for (int x = 0; x < shot.width; ++x) {
      const guint8* p = data + static_cast<std::ptrdiff_t>(y) * stride + x * channels;
      shot.pixels.push_back({p[0], p[1], p[2]});
    }
  }
  g_object_unref(image);
  return shot;
}

// A rectangle of the screen, right and bottom excluded, and how many pixels matched in it.
struct Box {
  int left = 0, top = 0, right = 0, bottom = 0;
  int count = 0;
  int width() const { return right - left; }
  int height() const { return bottom - top; }
  int centreX() const { return (left + right) / 2; }
  int centreY() const { return (top + bottom) / 2; }
};

// The smallest box around the pixels of `area` that pass `test`, with their count.
template <class Test>
std::optional<Box> find(const Shot& shot, const Box& area, Test test) {
  std::optional<Box> found;
  for (int y = std::max(0, area.top); y < std::min(shot.height, area.bottom); ++y) {
    for (int x = std::max(0, area.left); x < std::min(shot.width, area.right); ++x) {
      if (!test(shot, x, y)) continue;
      if (!found) found = Box{x, y, x + 1, y + 1, 0};
      found->left = std::min(found->left, x), found->right = std::max(found->right, x + 1);
      found->top = std::min(found->top, y), found->bottom = std::max(found->bottom, y + 1);
      ++found->count;
    }
  }
  return found;
}

// The mark's amber (#FCD34D to #F59E0B) as a panel draws it, smoothed or not.
bool amber(const Shot& shot, int x, int y) {
  const Rgb p = shot.at(x, y);
  return p.r >= 0xe6 && p.g >= 0x90 && p.g <= 0xe0 && p.b <= 0x70;
}

// The green of the page's own icon (host_variant.cpp's page-tray), smoothed or not.
bool green(const Shot& shot, int x, int y) {
  const Rgb p = shot.at(x, y);
  return p.r <= 0x50 && p.g >= 0xa0 && p.b <= 0x70;
}

// The red of swaybar's face for an icon it could not read.
bool red(const Shot& shot, int x, int y) {
  const Rgb p = shot.at(x, y);
  return p.r >= 0xc0 && p.g <= 0x50 && p.b <= 0x50;
}

// The rows of text in a menu: runs of rows that hold dark pixels, inside the menu's border
// and rounded corners.
std::vector<Box> textRows(const Shot& shot, const Box& menu) {
  std::vector<Box> rows;
  for (int y = menu.top + 3; y < menu.bottom - 3; ++y) {
    const auto dark =
        find(shot, {menu.left + 8, y, menu.right - 8, y + 1}, [](const Shot& s, int x, int yy) {
          const Rgb p = s.at(x, yy);
          return p.r + p.g + p.b < 3 * 110;
        });
    if (!dark) continue;
    // The dot of an "i" stands a little above its letter: a gap of a few rows is one line.
    if (!rows.empty() && rows.back().bottom + 4 > y) {
      rows.back().bottom = y + 1;
    } else {
      rows.push_back({menu.left, y, menu.right, y + 1, 0});
    }
  }
  return rows;
}

std::ostream& operator<<(std::ostream& out, const Box& box) {
  return out << box.left << "," << box.top << " to " << box.right << "," << box.bottom;
}

std::string describe(const std::vector<Box>& rows) {
  std::ostringstream out;
  for (const auto& row : rows) out << " [" << row << "]";
  return out.str();
}

// Calls `read` until it yields something, for as long as the tests wait for anything.
template <class Read>
auto poll(std::string_view what, Read read) -> decltype(read()) {
  decltype(read()) value;
  (void)waitFor(what, kPatience, [&] {
    value = read();
    return static_cast<bool>(value);
  });
  return value;
}

// Whether the entry in `row` of a menu has lit up since `before`: a third of its pixels
// changed, as its highlight under the pointer does.
bool litUp(const Shot& before, const Shot& now, const Box& row) {
  const auto changed =
      find(now, row, [&](const Shot& s, int x, int y) { return !(s.at(x, y) == before.at(x, y)); });
  return changed && changed->count * 3 >= row.width() * row.height();
}

std::string envOr(const char* name, const char* fallback) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : fallback;
}

class Panels : public ::testing::Test {
 protected:
  void SetUp() override {
    home_ = fs::temp_directory_path() /
            ("orvella-panels-" + std::to_string(::getpid()) + "-" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(home_);
    fs::create_directories(home_);
    fs::create_directories(ORVELLA_PANEL_SHOTS);
  }
  void TearDown() override { removeFolder(home_); }

  std::string stderrText() const { return readFile(home_ / "host.txt"); }

  // Runs a tool to its end and says whether it succeeded.
  bool run(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env) {
    Child tool(argv, env, home_ / "tool.txt");
    return tool.wait() == 0;
  }

  fs::path home_;
};

// The desktop of e2e/desktops/sway-session with swaybar: started with the test, ended with
// it (the script ends its desktop when its input closes).
class SwayDesktop {
 public:
  explicit SwayDesktop(const fs::path& log) {
    int input[2], output[2];
    if (::pipe(input) != 0 || ::pipe(output) != 0) throw std::runtime_error("pipe failed");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, input[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, log.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addclose(&actions, input[1]);
    posix_spawn_file_actions_addclose(&actions, output[0]);
    std::string script = ORVELLA_SOURCE_ROOT "/e2e/desktops/sway-session";
    std::string bar = "--bar";
    char* argv[] = {script.data(), bar.data(), nullptr};
    const int rc = posix_spawn(&pid_, argv[0], &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(input[0]);
    ::close(output[1]);
    input_ = input[1];
    if (rc != 0)
      throw std::runtime_error(std::string("cannot start sway-session: ") + std::strerror(rc));
    // NAME=value lines, then "ready"; the script gives up by itself if sway does not start.
    FILE* lines = ::fdopen(output[0], "r");
    char* line = nullptr;
    std::size_t size = 0;
    while (::getline(&line, &size, lines) > 0) {
      std::string text(line);
      if (text.ends_with('\n')) text.pop_back();
      if (text == "ready") {
        ready_ = true;
        break;
      }
      if (const auto equals = text.find('='); equals != std::string::npos) {
        env_[text.substr(0, equals)] = text.substr(equals + 1);
      }
    }
    std::free(line);
    std::fclose(lines);
  }
  SwayDesktop(const SwayDesktop&) = delete;
  ~SwayDesktop() {
    ::close(input_);
    if (!waitFor("the desktop's end", 20s,
                 [&] { return ::waitpid(pid_, nullptr, WNOHANG) != 0; })) {
      ::kill(pid_, SIGTERM);
      ::waitpid(pid_, nullptr, 0);
    }
  }

  bool ready() const { return ready_; }
  const std::string& operator[](const std::string& name) { return env_[name]; }

 private:
  pid_t pid_ = -1;
  int input_ = -1;
  bool ready_ = false;
  std::map<std::string, std::string> env_;
};

TEST_F(Panels, SwaybarDrawsTheIconAndAClickOpensTheProgramsOwnMenu) {
  SwayDesktop desktop(home_ / "sway-session.txt");
  ASSERT_TRUE(desktop.ready()) << readFile(home_ / "sway-session.txt");
  const std::map<std::string, std::string> tools{{"PATH", envOr("PATH", "/usr/bin:/bin")},
                                                 {"WAYLAND_DISPLAY", desktop["WAYLAND_DISPLAY"]},
                                                 {"SWAYSOCK", desktop["SWAYSOCK"]},
                                                 {"XDG_RUNTIME_DIR", home_.string()}};
  auto pointer = [&](std::vector<std::string> command) {
    command.insert(command.begin(), {"swaymsg", "-q", "seat", "seat0", "cursor"});
    return run(command, tools);
  };
  auto screenshot = [&](const fs::path& file) -> std::optional<Shot> {
    if (!run({"grim", file.string()}, tools)) return std::nullopt;
    return readPng(file);
  };

  fs::create_directories(home_ / "runtime");
  fs::permissions(home_ / "runtime", fs::perms::owner_all);
  Child host({ORVELLA_HOST},
             {{"PATH", envOr("PATH", "/usr/bin:/bin")},
              {"HOME", home_.string()},
              {"XDG_RUNTIME_DIR", (home_ / "runtime").string()},
              {"XDG_DATA_HOME", (home_ / "data").string()},
              {"XDG_CACHE_HOME", (home_ / "cache").string()},
              {"XDG_CONFIG_HOME", (home_ / "config").string()},
              {"WAYLAND_DISPLAY", desktop["WAYLAND_DISPLAY"]},
              {"GDK_BACKEND", "wayland"},
              {"DBUS_SESSION_BUS_ADDRESS", desktop["DBUS_SESSION_BUS_ADDRESS"]},
              {"NO_AT_BRIDGE", "1"}},
             home_ / "host.txt");

  // The bar runs along the top; its notification area is at its right end.
  const Box bar{640, 0, 1280, 30};
  std::optional<Shot> shot;
  const auto icon = poll("the icon's amber in swaybar", [&]() -> std::optional<Box> {
    shot = screenshot(home_ / "bar.png");
    if (!shot) return std::nullopt;
    auto found = find(*shot, bar, amber);
    return found && found->count >= 40 ? found : std::nullopt;
  });
  ASSERT_TRUE(icon) << "no amber in swaybar's notification area\n" << stderrText();
  EXPECT_GE(icon->width(), 12);
  EXPECT_LE(icon->width(), 30);
  EXPECT_FALSE(find(*shot, bar, red)) << "swaybar draws its face for a missing icon";

  // The click: swaybar asks the item for its menu, which opens at the pointer. The pointer
  // waits aside for each screenshot, so that what changes is the menu.
  const std::vector<std::string> aside{"set", "900", "400"};
  ASSERT_TRUE(pointer(aside));
  const auto before = screenshot(home_ / "before.png");
  ASSERT_TRUE(before);
  ASSERT_TRUE(pointer({"set", std::to_string(icon->centreX()), std::to_string(icon->centreY())}));
  ASSERT_TRUE(pointer({"press", "button1"}));
  ASSERT_TRUE(pointer({"release", "button1"}));
  ASSERT_TRUE(pointer(aside));
  const fs::path shown = fs::path(ORVELLA_PANEL_SHOTS) / "swaybar.png";
  const Box near{icon->centreX() - 400, icon->top, icon->centreX() + 400, icon->bottom + 300};
  const auto menu = poll("the program's menu at the icon", [&]() -> std::optional<Box> {
    shot = screenshot(shown);
    if (!shot) return std::nullopt;
    // The menu's white background where the screen was otherwise, near the click (the
    // window's frame and page may change too, as the focus moves to the menu).
    auto changed = find(*shot, near, [&](const Shot& s, int x, int y) {
      const Rgb p = s.at(x, y);
      return !(p == before->at(x, y)) && p.r >= 0xfc && p.g >= 0xfc && p.b >= 0xfc;
    });
    return changed && changed->width() >= 100 && changed->height() >= 50 ? changed : std::nullopt;
  });
  ASSERT_TRUE(menu) << "no menu opened\n" << stderrText();
  EXPECT_LE(std::abs(menu->top - icon->centreY()), 4) << "the menu opens at the pointer";
  EXPECT_LE(std::abs(menu->right - icon->centreX()), 4) << "the menu opens at the pointer";
  const auto rows = textRows(*shot, *menu);
  ASSERT_EQ(rows.size(), 3u) << "the menu's entries in " << *menu << ":" << describe(rows)
                             << ", in " << shown;

  // "Esci", the last entry, ends the program. The compositor hands the program the pointer's
  // events in order on one connection: the menu has the pointer's arrival on the entry before
  // the press (it draws no highlight for it to wait for).
  ASSERT_TRUE(
      pointer({"set", std::to_string(rows[2].centreX()), std::to_string(rows[2].centreY())}));
  ASSERT_TRUE(pointer({"press", "button1"}));
  ASSERT_TRUE(pointer({"release", "button1"}));
  EXPECT_EQ(host.wait(), 0) << stderrText();
}

// A page's own icon beside the program's in swaybar, which asks the item for its menu: the
// program draws the page's menu at the pointer, a choice reaches the page (a magenta square in
// the window), and a reload takes the icon away while the program's stays.
TEST_F(Panels, SwaybarShowsAPagesIconAndItsMenuAndAReloadTakesItAway) {
  SwayDesktop desktop(home_ / "sway-session.txt");
  ASSERT_TRUE(desktop.ready()) << readFile(home_ / "sway-session.txt");
  const std::map<std::string, std::string> tools{{"PATH", envOr("PATH", "/usr/bin:/bin")},
                                                 {"WAYLAND_DISPLAY", desktop["WAYLAND_DISPLAY"]},
                                                 {"SWAYSOCK", desktop["SWAYSOCK"]},
                                                 {"XDG_RUNTIME_DIR", home_.string()}};
  auto pointer = [&](std::vector<std::string> command) {
    command.insert(command.begin(), {"swaymsg", "-q", "seat", "seat0", "cursor"});
    return run(command, tools);
  };
  auto screenshot = [&](const fs::path& file) -> std::optional<Shot> {
    if (!run({"grim", file.string()}, tools)) return std::nullopt;
    return readPng(file);
  };
  fs::create_directories(home_ / "runtime");
  fs::permissions(home_ / "runtime", fs::perms::owner_all);
  Child host({ORVELLA_HOST_VARIANT, "page-tray"},
             {{"PATH", envOr("PATH", "/usr/bin:/bin")},
              {"HOME", home_.string()},
              {"XDG_RUNTIME_DIR", (home_ / "runtime").string()},
              {"XDG_DATA_HOME", (home_ / "data").string()},
              {"XDG_CACHE_HOME", (home_ / "cache").string()},
              {"XDG_CONFIG_HOME", (home_ / "config").string()},
              {"WAYLAND_DISPLAY", desktop["WAYLAND_DISPLAY"]},
              {"GDK_BACKEND", "wayland"},
              {"DBUS_SESSION_BUS_ADDRESS", desktop["DBUS_SESSION_BUS_ADDRESS"]},
              {"NO_AT_BRIDGE", "1"}},
             home_ / "host.txt");

  const Box bar{640, 0, 1280, 30};
  const Box screen{0, 0, 1280, 800};
  std::optional<Shot> shot;
  const auto icon = poll("the page's green icon in swaybar", [&]() -> std::optional<Box> {
    shot = screenshot(home_ / "bar.png");
    if (!shot) return std::nullopt;
    auto found = find(*shot, bar, green);
    return found && found->count >= 40 && find(*shot, bar, amber) ? found : std::nullopt;
  });
  ASSERT_TRUE(icon) << "no green beside the amber in swaybar\n" << stderrText();

  const std::vector<std::string> aside{"set", "900", "400"};
  // Opens the page's menu with a click on its icon; yields its rows of text.
  const auto openMenu = [&](const fs::path& file) -> std::vector<Box> {
    if (!pointer(aside)) return {};
    const auto before = screenshot(home_ / "before.png");
    if (!before) return {};
    pointer({"set", std::to_string(icon->centreX()), std::to_string(icon->centreY())});
    pointer({"press", "button1"});
    pointer({"release", "button1"});
    pointer(aside);
    const Box near{icon->centreX() - 400, icon->top, icon->centreX() + 400, icon->bottom + 300};
    const auto menu = poll("the page's menu at its icon", [&]() -> std::optional<Box> {
      shot = screenshot(file);
      if (!shot) return std::nullopt;
      auto changed = find(*shot, near, [&](const Shot& s, int x, int y) {
        const Rgb p = s.at(x, y);
        return !(p == before->at(x, y)) && p.r >= 0xfc && p.g >= 0xfc && p.b >= 0xfc;
      });
      return changed && changed->width() >= 60 && changed->height() >= 40 ? changed : std::nullopt;
    });
    return menu ? textRows(*shot, *menu) : std::vector<Box>{};
  };
  // Clicks the entry: the menu has the pointer's arrival on it before the press, as above.
  const auto choose = [&](const Box& row) -> ::testing::AssertionResult {
    if (pointer({"set", std::to_string(row.centreX()), std::to_string(row.centreY())}) &&
        pointer({"press", "button1"}) && pointer({"release", "button1"})) {
      return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << "swaymsg did not move or press the pointer";
  };
  const fs::path shown = fs::path(ORVELLA_PANEL_SHOTS) / "swaybar-page-icon.png";
  auto rows = openMenu(shown);
  ASSERT_EQ(rows.size(), 2u) << "the page's menu in " << shown << ":" << describe(rows) << "\n"
                             << stderrText();
  ASSERT_TRUE(choose(rows[0]));  // "Saluta"
  const auto magenta = [](const Shot& s, int x, int y) {
    const Rgb p = s.at(x, y);
    return p.r >= 0xd0 && p.g <= 0x40 && p.b >= 0xd0;
  };
  const auto painted = poll("the page's magenta square", [&]() -> std::optional<Box> {
    shot = screenshot(home_ / "painted.png");
    if (!shot) return std::nullopt;
    auto found = find(*shot, screen, magenta);
    return found && found->count >= 2000 ? found : std::nullopt;
  });
  EXPECT_TRUE(painted) << "the choice did not reach the page\n" << stderrText();

  rows = openMenu(home_ / "menu-again.png");
  ASSERT_EQ(rows.size(), 2u);
  ASSERT_TRUE(choose(rows[1]));  // "Ricarica"
  const auto gone = poll("the page's icon gone from swaybar", [&]() -> std::optional<bool> {
    shot = screenshot(home_ / "after.png");
    if (!shot || find(*shot, bar, green)) return std::nullopt;
    return find(*shot, bar, amber).has_value();
  });
  ASSERT_TRUE(gone) << "the page's icon stayed after the reload";
  EXPECT_TRUE(*gone) << "the program's icon went too";
}

// One panel along the top with only the notification area: xfconf reads it from the folder
// that the session bus hands to the xfconf service it starts.
constexpr const char* kXfcePanelConfig = R"xml(<?xml version="1.0" encoding="UTF-8"?>
<channel name="xfce4-panel" version="1.0">
  <property name="configver" type="int" value="2"/>
  <property name="panels" type="array">
    <value type="int" value="1"/>
    <property name="panel-1" type="empty">
      <property name="position" type="string" value="p=6;x=0;y=0"/>
      <property name="length" type="uint" value="100"/>
      <property name="position-locked" type="bool" value="true"/>
      <property name="size" type="uint" value="32"/>
      <property name="plugin-ids" type="array">
        <value type="int" value="1"/>
      </property>
    </property>
  </property>
  <property name="plugins" type="empty">
    <property name="plugin-1" type="string" value="systray"/>
  </property>
</channel>
)xml";

TEST_F(Panels, Xfce4PanelDrawsTheIconAndItsMenuRunsACommand) {
  const fs::path desk = home_ / "desktop";
  const std::map<std::string, std::string> xdg{{"HOME", desk.string()},
                                               {"XDG_CONFIG_HOME", (desk / "config").string()},
                                               {"XDG_DATA_HOME", (desk / "data").string()},
                                               {"XDG_CACHE_HOME", (desk / "cache").string()},
                                               {"XDG_RUNTIME_DIR", (desk / "runtime").string()}};
  const fs::path channels = desk / "config" / "xfce4" / "xfconf" / "xfce-perchannel-xml";
  fs::create_directories(channels);
  fs::create_directories(desk / "runtime");
  fs::permissions(desk / "runtime", fs::perms::owner_all);
  std::ofstream(channels / "xfce4-panel.xml") << kXfcePanelConfig;

  Session session(xdg);
  Screen screen(session.display());
  auto env = xdg;
  env["PATH"] = envOr("PATH", "/usr/bin:/bin");
  env["DISPLAY"] = session.display();
  env["DBUS_SESSION_BUS_ADDRESS"] = session.busAddress();
  env["NO_AT_BRIDGE"] = "1";
  Child panel({"xfce4-panel", "--disable-wm-check"}, env, home_ / "panel.txt");
  Child host({ORVELLA_HOST_VARIANT, "fixture-page"}, session.environment(home_ / "host"),
             home_ / "host.txt");
  const auto window = screen.awaitWindow(kTitle);
  ASSERT_TRUE(window) << stderrText();
  ASSERT_TRUE(awaitValue("the page's first-start probe", kFirstStart,
                         [&] { return screen.pixel(*window, 50, 50); }));

  auto screenshot = [&](const fs::path& file) -> std::optional<Shot> {
    if (!run({"import", "-display", session.display(), "-window", "root", file.string()}, env)) {
      return std::nullopt;
    }
    return readPng(file);
  };
  const Box top{0, 0, 1280, 32};
  const auto icon = poll("the icon's amber in the panel", [&]() -> std::optional<Box> {
    auto shot = screenshot(home_ / "panel.png");
    if (!shot) return std::nullopt;
    auto found = find(*shot, top, amber);
    return found && found->count >= 40 ? found : std::nullopt;
  });
  ASSERT_TRUE(icon) << "no amber in the panel\n" << readFile(home_ / "panel.txt");
  EXPECT_GE(icon->width(), 12);
  EXPECT_LE(icon->width(), 32);

  // A left click opens the panel's own drawing of the item's DBusMenu menu.
  screen.movePointer(icon->centreX(), icon->centreY());
  screen.press(1);
  screen.release(1);
  const auto menu = screen.awaitMenu();
  ASSERT_TRUE(menu) << readFile(home_ / "panel.txt");
  const fs::path shown = fs::path(ORVELLA_PANEL_SHOTS) / "xfce4-panel.png";
  const auto shot = screenshot(shown);
  ASSERT_TRUE(shot);
  const Box area{menu->x, menu->y, menu->x + menu->width, menu->y + menu->height, 0};
  const auto rows = textRows(*shot, area);
  ASSERT_EQ(rows.size(), 3u) << "the menu's entries in " << area << ":" << describe(rows) << ", in "
                             << shown;

  // "Sincronizza ora", the middle entry, reaches the page: clicked once it lights up under the
  // pointer.
  screen.movePointer(rows[1].centreX(), rows[1].centreY());
  ASSERT_TRUE(waitFor("Sincronizza ora lit up under the pointer", kPatience, [&] {
    const auto now = screenshot(home_ / "lit.png");
    return now && litUp(*shot, *now, rows[1]);
  }));
  screen.press(1);
  screen.release(1);
  EXPECT_TRUE(awaitValue("the page's probe of one sync-now", kOneSync, [&] {
    return screen.pixel(*window, kSyncProbeX, 50);
  })) << stderrText();
}

// A page's own icon beside the program's in xfce4-panel: drawn, its menu (the page's two
// entries) opened by a click, a choice reaching the page, and a reload taking the icon away
// while the program's stays.
TEST_F(Panels, Xfce4PanelShowsAPagesIconAndItsMenuAndAReloadTakesItAway) {
  const fs::path desk = home_ / "desktop";
  const std::map<std::string, std::string> xdg{{"HOME", desk.string()},
                                               {"XDG_CONFIG_HOME", (desk / "config").string()},
                                               {"XDG_DATA_HOME", (desk / "data").string()},
                                               {"XDG_CACHE_HOME", (desk / "cache").string()},
                                               {"XDG_RUNTIME_DIR", (desk / "runtime").string()}};
  const fs::path channels = desk / "config" / "xfce4" / "xfconf" / "xfce-perchannel-xml";
  fs::create_directories(channels);
  fs::create_directories(desk / "runtime");
  fs::permissions(desk / "runtime", fs::perms::owner_all);
  std::ofstream(channels / "xfce4-panel.xml") << kXfcePanelConfig;

  Session session(xdg);
  Screen screen(session.display());
  auto env = xdg;
  env["PATH"] = envOr("PATH", "/usr/bin:/bin");
  env["DISPLAY"] = session.display();
  env["DBUS_SESSION_BUS_ADDRESS"] = session.busAddress();
  env["NO_AT_BRIDGE"] = "1";
  Child panel({"xfce4-panel", "--disable-wm-check"}, env, home_ / "panel.txt");
  Child host({ORVELLA_HOST_VARIANT, "page-tray"}, session.environment(home_ / "host"),
             home_ / "host.txt");
  const auto window = screen.awaitWindow(kTitle);
  ASSERT_TRUE(window) << stderrText();

  auto screenshot = [&](const fs::path& file) -> std::optional<Shot> {
    if (!run({"import", "-display", session.display(), "-window", "root", file.string()}, env)) {
      return std::nullopt;
    }
    return readPng(file);
  };
  const Box top{0, 0, 1280, 32};
  std::optional<Shot> shot;
  const auto icon = poll("the page's green icon in the panel", [&]() -> std::optional<Box> {
    shot = screenshot(fs::path(ORVELLA_PANEL_SHOTS) / "xfce4-panel-two-icons.png");
    if (!shot) return std::nullopt;
    auto found = find(*shot, top, green);
    return found && found->count >= 40 && find(*shot, top, amber) ? found : std::nullopt;
  });
  ASSERT_TRUE(icon) << "no green beside the amber in the panel\n" << readFile(home_ / "panel.txt");
  EXPECT_LE(icon->width(), 32);

  const auto openMenu = [&](const fs::path& file) -> std::vector<Box> {
    screen.movePointer(icon->centreX(), icon->centreY());
    screen.press(1);
    screen.release(1);
    const auto menu = screen.awaitMenu();
    if (!menu) return {};
    shot = screenshot(file);
    if (!shot) return {};
    return textRows(*shot, {menu->x, menu->y, menu->x + menu->width, menu->y + menu->height, 0});
  };
  // Clicks the entry once it lights up under the pointer.
  const auto choose = [&](const Box& row) -> ::testing::AssertionResult {
    const Shot before = *shot;
    screen.movePointer(row.centreX(), row.centreY());
    auto lit = waitFor("the entry lit up under the pointer", kPatience, [&] {
      const auto now = screenshot(home_ / "lit.png");
      return now && litUp(before, *now, row);
    });
    if (!lit) return lit;
    screen.press(1);
    screen.release(1);
    return lit;
  };
  const fs::path shown = fs::path(ORVELLA_PANEL_SHOTS) / "xfce4-panel-page-icon.png";
  auto rows = openMenu(shown);
  ASSERT_EQ(rows.size(), 2u) << "the page's menu in " << shown << ":" << describe(rows);
  ASSERT_TRUE(choose(rows[0]));  // "Saluta"
  constexpr Rgb kMagenta{0xe0, 0x20, 0xe0};
  EXPECT_TRUE(awaitValue("the page's magenta square", kMagenta, [&] {
    return screen.pixel(*window, 50, 50);
  })) << stderrText();

  rows = openMenu(home_ / "menu-again.png");
  ASSERT_EQ(rows.size(), 2u);
  ASSERT_TRUE(choose(rows[1]));  // "Ricarica"
  const auto gone = poll("the page's icon gone from the panel", [&]() -> std::optional<bool> {
    shot = screenshot(home_ / "after.png");
    if (!shot || find(*shot, top, green)) return std::nullopt;
    return find(*shot, top, amber).has_value();
  });
  ASSERT_TRUE(gone) << "the page's icon stayed after the reload";
  EXPECT_TRUE(*gone) << "the program's icon went too";
}

}  // namespace
}  // namespace orvella::tests
