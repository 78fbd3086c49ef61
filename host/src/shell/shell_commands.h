// The shell's own operations of the command channel (windows, web views, the application,
// events and the standard folders) as one table, over what a backend reports of its platform
// for the window whose page asked. The table, the argument checks, the scaling and what a
// desktop without screen places answers are decided here, once for every backend.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "shell/app.h"
#include "shell/command_channel.h"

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

// What the shell's operations need of the platform, for the window whose page asked.
class ShellPlatform {
 public:
  virtual ~ShellPlatform() = default;

  // Whether the desktop tells a window where it and the pointer are on the screen: a Wayland
  // compositor places the windows and keeps both to itself.
  virtual bool knowsScreenPlaces() const = 0;

  virtual int scaleFactor() const = 0;
  virtual ScreenPoint innerPosition() const = 0;
  virtual ScreenPoint outerPosition() const = 0;  // of the frame
  virtual ScreenSize innerSize() const = 0;
  virtual ScreenSize outerSize() const = 0;
  virtual std::string title() const = 0;
  virtual bool prefersDarkTheme() const = 0;
  virtual bool flag(WindowFlag flag) const = 0;
  // The labels of the open windows.
  virtual std::vector<std::string> openWindows() const = 0;

  virtual std::optional<MonitorFacts> currentMonitor() const = 0;
  virtual std::optional<MonitorFacts> primaryMonitor() const = 0;
  virtual std::optional<MonitorFacts> monitorAt(ScreenPoint point) const = 0;
  virtual std::vector<MonitorFacts> monitors() const = 0;
  virtual ScreenPoint cursorPosition() const = 0;

  virtual void toggleMaximised() = 0;
  // The window follows the pointer until the left button is released; nothing when the button
  // is not down.
  virtual void startDragging() = 0;

  virtual ScreenPoint webViewPosition() const = 0;  // in the window
  virtual ScreenSize webViewSize() const = 0;
  virtual Result<> toggleDevtools() = 0;
  virtual std::string engineVersion() const = 0;

  virtual std::optional<std::string> folder(StandardFolder folder) const = 0;
};

// The handler of a shell operation, bound to `app` and to `platform` for the window that
// asked, or null when the shell offers none.
CommandHandler shellCommand(std::string_view area, std::string_view operation, AppHandle& app,
                            ShellPlatform& platform);

// How the host finds an operation: a service's command first, then the shell's own. Without a
// window (`platform` null) nothing is found.
CommandLookup commandLookup(std::span<const ServiceCommand> commands, AppHandle& app,
                            ShellPlatform* platform);

}  // namespace orvella::shell
