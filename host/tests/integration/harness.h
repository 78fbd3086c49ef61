// What the integration tests run the host in: a private X server and session bus, child
// processes with a bounded wait, and the X requests a window manager or a user would make.
#pragma once

// GoogleTest before Xlib, whose macros (None, Bool) would stand in its way.
// clang-format off
#include <gtest/gtest.h>
#include <X11/Xlib.h>
// clang-format on

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace orvella::tests {

using namespace std::chrono_literals;

// Every wait of the tests ends after this long: a hung host fails its test instead of
// hanging the run.
inline constexpr auto kPatience = 30s;

// The pause between two looks at a sign that has not come yet.
void pollPause();

// The one way the tests wait: looks at `sign` until it holds or `patience` has passed. A
// failure names what never came, so that `ASSERT_TRUE(waitFor(...))` says what the program
// did not do.
template <class Sign>
::testing::AssertionResult waitFor(std::string_view what, std::chrono::milliseconds patience,
                                   Sign sign) {
  const auto deadline = std::chrono::steady_clock::now() + patience;
  while (!sign()) {
    if (std::chrono::steady_clock::now() >= deadline) {
      return ::testing::AssertionFailure()
             << "waited " << patience.count() << " ms for " << what << ", which never came";
    }
    pollPause();
  }
  return ::testing::AssertionSuccess();
}

// Looks at `read` until it yields `expected` or the patience runs out; a failure names what
// never came and shows the last value read.
template <class T, class Read>
::testing::AssertionResult awaitValue(std::string_view what, const T& expected, Read read,
                                      std::chrono::milliseconds patience = kPatience) {
  std::optional<T> value;
  auto result = waitFor(what, patience, [&] {
    value.emplace(read());
    return *value == expected;
  });
  if (!result) {
    result << " (expected " << ::testing::PrintToString(expected) << ", the last was "
           << ::testing::PrintToString(*value) << ")";
  }
  return result;
}

// A child process, killed if it is still running when this object goes.
class Child {
 public:
  Child(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env,
        const std::filesystem::path& stderrFile = "/dev/null");
  Child(Child&& other) noexcept;
  Child(const Child&) = delete;
  ~Child();

  // The exit status, or nothing if the process neither exited nor was killed within `patience`
  // (it is killed then).
  std::optional<int> wait(std::chrono::milliseconds patience = kPatience);
  int pid() const { return pid_; }

 private:
  int pid_ = -1;
};

// An Xvfb server of 1280 x 800 and a session bus of its own, both ended with this object.
class Session {
 public:
  // `busEnvironment` is added to the bus's environment, which the services it starts inherit.
  explicit Session(const std::map<std::string, std::string>& busEnvironment = {});
  ~Session();

  const std::string& display() const { return display_; }
  const std::string& busAddress() const { return busAddress_; }

  // The environment for a host in this session with its data in `home`.
  std::map<std::string, std::string> environment(const std::filesystem::path& home) const;

 private:
  std::optional<Child> xserver_;
  std::optional<Child> bus_;
  std::string display_;
  std::string busAddress_;
};

struct Rgb {
  std::uint8_t r, g, b;
  friend bool operator==(const Rgb&, const Rgb&) = default;
  friend void PrintTo(const Rgb& c, std::ostream* out) {
    *out << "rgb(" << int{c.r} << ", " << int{c.g} << ", " << int{c.b} << ")";
  }
};

struct Geometry {
  int x, y, width, height;
  friend bool operator==(const Geometry&, const Geometry&) = default;
  friend void PrintTo(const Geometry& g, std::ostream* out) {
    *out << g.width << " x " << g.height << " at " << g.x << ", " << g.y;
  }
};

// A connection to the session's X server.
class Screen {
 public:
  explicit Screen(const std::string& display);
  ~Screen();

  int width() const;
  int height() const;

  // The mapped top-level window with this title, waiting for it to appear.
  std::optional<::Window> awaitWindow(const std::string& title);
  Geometry geometry(::Window window);
  void resize(::Window window, int width, int height);
  // Asks the window to close, as a window manager's close button does (WM_DELETE_WINDOW).
  void requestClose(::Window window);
  // Moves the pointer to a point of the window and clicks the left button there, as a user does.
  void click(::Window window, int x, int y);
  // The pointer's parts of a click or a drag: move to a point of the screen, press or release
  // a button (1 left, 3 right). Like click and key, each returns once the X server has done it,
  // so a program asked next where the pointer is finds it there.
  void movePointer(int x, int y);
  void press(unsigned button);
  void release(unsigned button);
  // Whether a window manager has marked the window maximised (_NET_WM_STATE).
  bool isMaximised(::Window window);
  // Whether a window manager has given the window this state (an atom of _NET_WM_STATE).
  bool hasState(::Window window, const std::string& state);
  // Whether the window is mapped and all its ancestors are.
  bool isViewable(::Window window);
  Rgb pixel(::Window window, int x, int y);
  // The frame functions that the window offers its window manager (the "functions" field of
  // _MOTIF_WM_HINTS), or nothing when it sets none.
  std::optional<unsigned long> frameFunctions(::Window window);

  // Whether the keyboard focus is on the window or inside it.
  bool hasFocus(::Window window);
  // Takes the keyboard focus from every window, as a click on another program would.
  void dropFocus();
  // The viewable window with this title anywhere in the tree (a window manager puts client
  // windows into frames of its own), waiting for it to appear.
  std::optional<::Window> awaitClientWindow(const std::string& title);
  // A popup menu: a viewable override-redirect top-level window of at least 40 x 40, if one
  // shows.
  std::optional<Geometry> menu();
  // The same, waiting for it to appear.
  std::optional<Geometry> awaitMenu();
  // A plain top-level window of the test's own with this title, shown.
  ::Window openWindow(const std::string& title);
  // Asks the window manager to minimise the window (ICCCM's WM_CHANGE_STATE).
  void iconify(::Window window);
  // Whether the window manager keeps the window minimised (WM_STATE is IconicState).
  bool isIconic(::Window window);
  // The window that the window manager names as active (_NET_ACTIVE_WINDOW).
  ::Window activeWindow();

  // The X server's time now.
  unsigned long serverTime();
  // The startup notification id that the window was given (_NET_STARTUP_ID).
  std::string startupId(::Window window);
  // The window's WM_CLASS: its instance name, then its class name.
  std::vector<std::string> windowClass(::Window window);
  // The application identifier that GTK gives the window (_GTK_APPLICATION_ID).
  std::string applicationId(::Window window);

  // Presses and releases a key of the keyboard, as a user does (an X keysym name: "F10",
  // "Down", "Return").
  void key(const std::string& name);

  // Sends the window the window manager's ping (_NET_WM_PING) and waits for the program's
  // answer. The program answers in the order of the X events it reads, and sends the X requests
  // it has made before: once the answer is in, the program has seen every change of the
  // window made before the ping, and the X server has carried out what it asked before.
  ::testing::AssertionResult ping(::Window window);

  // Asks the window manager for a window's frame sizes (_NET_REQUEST_FRAME_EXTENTS) and waits
  // for its answer: once it is in, the window manager has handled every request made before.
  ::testing::AssertionResult awaitWindowManager();

  // The client messages of `type` (an atom's name) for `window` that programs have sent to the
  // root window, as requests to the window manager, since this screen was opened.
  int rootMessages(::Window window, const std::string& type);

 private:
  // Reads the events of the root window that have come, counting its client messages.
  void readRootEvents();

  Display* display_;
  // A connection of its own for the root window's events.
  Display* rootWatch_;
  std::map<std::pair<::Window, Atom>, int> rootMessages_;
  std::set<std::pair<long, long>> pongs_;
};

std::string readFile(const std::filesystem::path& path);

// Removes a test's folder. The web engine's helper processes may still write there for a
// moment after the host has been killed: the removal is repeated until the folder is gone.
void removeFolder(const std::filesystem::path& folder);

struct Point {
  int x, y;
};

// Where a page that reports what it shows (host_variant.cpp) last said the middle of the element
// `name` is, in its window, read from the host's log `log`.
std::optional<Point> reportedAt(const std::string& log, const std::string& name);

}  // namespace orvella::tests
