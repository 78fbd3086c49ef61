// What the integration tests run the host in: a private X server and session bus, child
// processes with a bounded wait, and the X requests a window manager or a user would make.
#pragma once

#include <X11/Xlib.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace orvella::tests {

using namespace std::chrono_literals;

// Every wait of the tests ends after this long: a hung host fails its test instead of
// hanging the run.
inline constexpr auto kPatience = 30s;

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
};

struct Geometry {
  int x, y, width, height;
  friend bool operator==(const Geometry&, const Geometry&) = default;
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
  // a button (1 left, 3 right).
  void movePointer(int x, int y);
  void press(unsigned button);
  void release(unsigned button);
  // Whether a window manager has marked the window maximised (_NET_WM_STATE).
  bool isMaximised(::Window window);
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
  // A popup menu: a viewable override-redirect top-level window of at least 40 x 40, waiting
  // for it to appear.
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

  // Polls `read` until it yields `expected` or the patience runs out; returns the last value.
  template <class T, class Read>
  T awaitValue(const T& expected, Read read) {
    const auto deadline = std::chrono::steady_clock::now() + kPatience;
    T value = read();
    while (!(value == expected) && std::chrono::steady_clock::now() < deadline) {
      pause();
      value = read();
    }
    return value;
  }

 private:
  static void pause();
  Display* display_;
};

std::string readFile(const std::filesystem::path& path);

}  // namespace orvella::tests
