// What the shell's operations need of a platform, as small interfaces of primitives that a
// backend implements for the window whose page asked. They report facts and carry out plain
// actions; the operations (shell/operations.h) read the arguments, decide and answer.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "shell/menu_model.h"
#include "shell/result.h"
#include "shell/tray_model.h"

namespace orvella::shell {

// Places and sizes in the desktop's logical units; the operations give them in device pixels.
struct ScreenPoint {
  int x = 0;
  int y = 0;
};
struct ScreenSize {
  int width = 0;
  int height = 0;
};
struct MonitorFacts {
  std::optional<std::string> name;
  ScreenPoint position;
  ScreenSize size;
  int scaleFactor = 1;
};

enum class WindowFlag {
  fullscreen,
  minimised,
  maximised,
  focused,
  decorated,
  resizable,
  maximisable,
  minimisable,
  closable,
  visible,
  enabled,
  alwaysOnTop,
};

enum class StandardFolder {
  home,
  data,
  config,
  cache,
  temp,
  desktop,
  documents,
  downloads,
  music,
  pictures,
  videos,
};

class WindowPrimitives {
 public:
  virtual ~WindowPrimitives() = default;
  virtual ScreenPoint innerPosition() const = 0;
  virtual ScreenPoint outerPosition() const = 0;  // of the frame
  virtual ScreenSize innerSize() const = 0;
  virtual ScreenSize outerSize() const = 0;
  virtual std::string title() const = 0;
  virtual bool flag(WindowFlag flag) const = 0;
  // The labels of the open windows.
  virtual std::vector<std::string> openWindows() const = 0;
  virtual void toggleMaximised() = 0;
  // The window follows the pointer until the left button is released; nothing when the button
  // is not down.
  virtual void startDragging() = 0;
};

class ScreenPrimitives {
 public:
  virtual ~ScreenPrimitives() = default;
  // Whether the desktop tells a window where it and the pointer are on the screen: a Wayland
  // compositor places the windows and keeps both to itself.
  virtual bool knowsScreenPlaces() const = 0;
  // Of the window that asked.
  virtual int scaleFactor() const = 0;
  virtual bool prefersDarkTheme() const = 0;
  virtual std::optional<MonitorFacts> currentMonitor() const = 0;
  virtual std::optional<MonitorFacts> primaryMonitor() const = 0;
  virtual std::optional<MonitorFacts> monitorAt(ScreenPoint point) const = 0;
  virtual std::vector<MonitorFacts> monitors() const = 0;
  virtual ScreenPoint cursorPosition() const = 0;
};

class WebViewPrimitives {
 public:
  virtual ~WebViewPrimitives() = default;
  virtual ScreenPoint webViewPosition() const = 0;  // in the window
  virtual ScreenSize webViewSize() const = 0;
  virtual Result<> toggleDevtools() = 0;
  virtual std::string engineVersion() const = 0;
};

class ApplicationPrimitives {
 public:
  virtual ~ApplicationPrimitives() = default;
  virtual std::optional<std::string> folder(StandardFolder folder) const = 0;
};

// What the platform does with menus, for the window whose page asked.
class MenuPrimitives {
 public:
  virtual ~MenuPrimitives() = default;
  // Pops `menu` up in the window at `at` (in the window, logical units), or at the pointer.
  virtual Result<> popUp(std::shared_ptr<const MenuNode> menu, std::optional<ScreenPoint> at) = 0;
  // Shows `menu` as the window's menu bar; none takes the bar away.
  virtual Result<> setWindowMenu(std::shared_ptr<const MenuNode> menu) = 0;
  // Some menu of the page changed: whatever shows one draws it again.
  virtual void menusChanged() = 0;
};

// Together, as a backend usually provides them for one request.
class ShellPlatform : public WindowPrimitives,
                      public ScreenPrimitives,
                      public WebViewPrimitives,
                      public ApplicationPrimitives,
                      public MenuPrimitives,
                      public TrayPrimitives {};

}  // namespace orvella::shell
