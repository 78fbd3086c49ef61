// The primitives of the shell's operations (shell/primitives.h) on Windows: the window whose
// page asked, the monitors, the pointer and the standard folders.
#pragma once

#include <memory>
#include <span>

#include "shell/primitives.h"
#include "shell/win32/tray_item.h"
#include "shell/win32/web_window.h"

namespace orvella::shell::win32 {

// What the application does for the menus and icons of every page: hands a choice in a menu
// of a view's page back to that page, draws every shown menu again after a change, and shows
// a page's icons in the notification area.
class MenuHost {
 public:
  virtual ~MenuHost() = default;
  virtual MenuChosen chooserFor(ViewId view) = 0;
  virtual void menusChanged() = 0;
  virtual Result<std::unique_ptr<ShownTrayIcon>> showTrayIcon(const PageTrayState& state,
                                                              ViewId view) = 0;
  virtual std::string engineVersion() const = 0;
};

class Win32ShellPlatform final : public ShellPlatform {
 public:
  Win32ShellPlatform(WebWindow& caller, std::span<const std::unique_ptr<WebWindow>> windows,
                     MenuHost& menus)
      : caller_(caller), windows_(windows), menus_(menus) {}

  bool knowsScreenPlaces() const override { return true; }
  int scaleFactor() const override;
  ScreenPoint innerPosition() const override;
  ScreenPoint outerPosition() const override;
  ScreenSize innerSize() const override;
  ScreenSize outerSize() const override;
  std::string title() const override;
  bool prefersDarkTheme() const override;
  bool flag(WindowFlag flag) const override;
  std::vector<std::string> openWindows() const override;
  std::optional<MonitorFacts> currentMonitor() const override;
  std::optional<MonitorFacts> primaryMonitor() const override;
  std::optional<MonitorFacts> monitorAt(ScreenPoint point) const override;
  std::vector<MonitorFacts> monitors() const override;
  ScreenPoint cursorPosition() const override;
  void toggleMaximised() override;
  void startDragging() override;
  ScreenPoint webViewPosition() const override;
  ScreenSize webViewSize() const override;
  Result<> toggleDevtools() override;
  std::string engineVersion() const override { return menus_.engineVersion(); }
  std::optional<std::string> folder(StandardFolder folder) const override;
  Result<> popUp(std::shared_ptr<const MenuNode> menu, std::optional<ScreenPoint> at) override;
  Result<> setWindowMenu(std::shared_ptr<const MenuNode> menu) override;
  void menusChanged() override { menus_.menusChanged(); }
  Result<std::unique_ptr<ShownTrayIcon>> showTrayIcon(const PageTrayState& state,
                                                      std::uint64_t view) override {
    return menus_.showTrayIcon(state, view);
  }

 private:
  // Device pixels of the caller's window in the desktop's logical units.
  int logical(long pixels) const;

  WebWindow& caller_;
  std::span<const std::unique_ptr<WebWindow>> windows_;
  MenuHost& menus_;
};

}  // namespace orvella::shell::win32
