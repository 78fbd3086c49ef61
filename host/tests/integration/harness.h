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
  Session();
  ~Session();

  const std::string& display() const { return display_; }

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
  Rgb pixel(::Window window, int x, int y);
  // The frame functions that the window offers its window manager (the "functions" field of
  // _MOTIF_WM_HINTS), or nothing when it sets none.
  std::optional<unsigned long> frameFunctions(::Window window);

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
