// The shell's operations of the command channel as one table: each row names its area and
// operation and the handler that reads and checks the arguments and does the work over the
// small interfaces a backend implements (shell/primitives.h). A backend carries requests and
// provides primitives; it never spells an operation or decides on one. The product checks the
// rows against its grants when it is compiled (app/commands.cpp).
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "shell/command_channel.h"

namespace orvella::shell {

class AppHandle;
class PageObjects;
class ShellPlatform;

// The number by which the plain layer knows a web view; the backend gives each view its own.
using ViewId = std::uint64_t;

// What an operation works with: the application, the platform's primitives for the window
// whose page asked, and the objects and listeners of the web view that asked.
struct OperationScope {
  AppHandle& app;
  ShellPlatform& platform;
  PageObjects& objects;
  ViewId view;
};

using OperationHandler = CommandResult(const Json& args, const OperationScope& scope);

struct OperationRow {
  std::string_view area;
  std::string_view name;
  OperationHandler* run;
  // The answer is a place on the screen (the window's, the pointer's, the monitor at one),
  // which a desktop that keeps places to itself does not give.
  bool onScreen = false;
};

namespace operations {
// Paths.
OperationHandler standardFolder, resolvePath, normalisePath, joinPaths, pathFolder, pathExtension,
    pathBaseName, pathIsAbsolute;
// Events.
OperationHandler listen, unlisten, emit, emitTo;
// The window.
OperationHandler innerPosition, outerPosition, innerSize, outerSize, scaleFactor, title, theme,
    isFullscreen, isMinimised, isMaximised, isFocused, isDecorated, isResizable, isMaximisable,
    isMinimisable, isClosable, isVisible, isEnabled, isAlwaysOnTop, listWindows, currentMonitor,
    primaryMonitor, monitorFromPoint, availableMonitors, cursorPosition, toggleMaximise,
    startDragging;
// The web view.
OperationHandler listWebViews, webViewPosition, webViewSize, toggleDevtools;
// The application.
OperationHandler appName, appVersion, appIdentifier, bundleType, shellVersion;
// Images.
OperationHandler imageFromBytes, imageFromFile, imageFromRgba, imageRgba, imageSize;
// Resources.
OperationHandler release;
// Menus.
OperationHandler newMenu, menuAppend, menuPrepend, menuInsert, menuRemove, menuRemoveAt, menuItems,
    menuGet, menuPopup, setAsAppMenu, setAsWindowMenu, menuText, menuSetText, menuIsEnabled,
    menuSetEnabled, menuIsChecked, menuSetChecked, menuSetAccelerator, menuSetIcon, setAsHelpMenu,
    setAsWindowsMenu, menuSetNativeIcon;
// The notification area.
OperationHandler newTray, trayById, removeTrayById, traySetIcon, traySetMenu, traySetTooltip,
    traySetTitle, traySetVisible, traySetTempDir, traySetIconAsTemplate, traySetMenuOnLeftClick;
}  // namespace operations

inline constexpr OperationRow kShellOperations[] = {
    {"path", "standard-folder", &operations::standardFolder},
    {"path", "resolve", &operations::resolvePath},
    {"path", "normalise", &operations::normalisePath},
    {"path", "join", &operations::joinPaths},
    {"path", "folder", &operations::pathFolder},
    {"path", "extension", &operations::pathExtension},
    {"path", "base-name", &operations::pathBaseName},
    {"path", "is-absolute", &operations::pathIsAbsolute},

    {"event", "listen", &operations::listen},
    {"event", "unlisten", &operations::unlisten},
    {"event", "emit", &operations::emit},
    {"event", "emit-to", &operations::emitTo},

    {"window", "inner-position", &operations::innerPosition, true},
    {"window", "outer-position", &operations::outerPosition, true},
    {"window", "inner-size", &operations::innerSize},
    {"window", "outer-size", &operations::outerSize},
    {"window", "scale-factor", &operations::scaleFactor},
    {"window", "title", &operations::title},
    {"window", "theme", &operations::theme},
    {"window", "is-fullscreen", &operations::isFullscreen},
    {"window", "is-minimised", &operations::isMinimised},
    {"window", "is-maximised", &operations::isMaximised},
    {"window", "is-focused", &operations::isFocused},
    {"window", "is-decorated", &operations::isDecorated},
    {"window", "is-resizable", &operations::isResizable},
    {"window", "is-maximisable", &operations::isMaximisable},
    {"window", "is-minimisable", &operations::isMinimisable},
    {"window", "is-closable", &operations::isClosable},
    {"window", "is-visible", &operations::isVisible},
    {"window", "is-enabled", &operations::isEnabled},
    {"window", "is-always-on-top", &operations::isAlwaysOnTop},
    {"window", "list", &operations::listWindows},
    {"window", "current-monitor", &operations::currentMonitor},
    {"window", "primary-monitor", &operations::primaryMonitor},
    {"window", "monitor-from-point", &operations::monitorFromPoint, true},
    {"window", "available-monitors", &operations::availableMonitors},
    {"window", "cursor-position", &operations::cursorPosition, true},
    {"window", "toggle-maximise", &operations::toggleMaximise},
    {"window", "start-dragging", &operations::startDragging},

    {"webview", "list", &operations::listWebViews},
    {"webview", "position", &operations::webViewPosition},
    {"webview", "size", &operations::webViewSize},
    {"webview", "toggle-devtools", &operations::toggleDevtools},

    {"app", "name", &operations::appName},
    {"app", "version", &operations::appVersion},
    {"app", "identifier", &operations::appIdentifier},
    {"app", "bundle-type", &operations::bundleType},
    {"app", "shell-version", &operations::shellVersion},
    // The application's listeners are the event area's, under the names its set gives them.
    {"app", "register-listener", &operations::listen},
    {"app", "remove-listener", &operations::unlisten},

    {"image", "from-bytes", &operations::imageFromBytes},
    {"image", "from-file", &operations::imageFromFile},
    {"image", "from-rgba", &operations::imageFromRgba},
    {"image", "rgba", &operations::imageRgba},
    {"image", "size", &operations::imageSize},

    {"resources", "release", &operations::release},

    {"menu", "new", &operations::newMenu},
    {"menu", "append", &operations::menuAppend},
    {"menu", "prepend", &operations::menuPrepend},
    {"menu", "insert", &operations::menuInsert},
    {"menu", "remove", &operations::menuRemove},
    {"menu", "remove-at", &operations::menuRemoveAt},
    {"menu", "items", &operations::menuItems},
    {"menu", "get", &operations::menuGet},
    {"menu", "popup", &operations::menuPopup},
    {"menu", "set-as-app-menu", &operations::setAsAppMenu},
    {"menu", "set-as-window-menu", &operations::setAsWindowMenu},
    {"menu", "text", &operations::menuText},
    {"menu", "set-text", &operations::menuSetText},
    {"menu", "is-enabled", &operations::menuIsEnabled},
    {"menu", "set-enabled", &operations::menuSetEnabled},
    {"menu", "is-checked", &operations::menuIsChecked},
    {"menu", "set-checked", &operations::menuSetChecked},
    {"menu", "set-accelerator", &operations::menuSetAccelerator},
    {"menu", "set-icon", &operations::menuSetIcon},
    {"menu", "set-as-help-menu", &operations::setAsHelpMenu},
    {"menu", "set-as-windows-menu", &operations::setAsWindowsMenu},
    {"menu", "set-native-icon", &operations::menuSetNativeIcon},

    {"tray", "new", &operations::newTray},
    {"tray", "get-by-id", &operations::trayById},
    {"tray", "remove-by-id", &operations::removeTrayById},
    {"tray", "set-icon", &operations::traySetIcon},
    {"tray", "set-menu", &operations::traySetMenu},
    {"tray", "set-tooltip", &operations::traySetTooltip},
    {"tray", "set-title", &operations::traySetTitle},
    {"tray", "set-visible", &operations::traySetVisible},
    {"tray", "set-temp-dir", &operations::traySetTempDir},
    {"tray", "set-icon-as-template", &operations::traySetIconAsTemplate},
    {"tray", "set-menu-on-left-click", &operations::traySetMenuOnLeftClick},
};

// The row of an operation, or null.
const OperationRow* findOperation(std::string_view area, std::string_view name);

}  // namespace orvella::shell
