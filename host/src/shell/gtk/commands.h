// The primitives of the shell's operations (shell/primitives.h) on GTK: the
// window whose page asked, the monitors, the pointer and the standard folders.
#pragma once

#include <memory>
#include <span>

#include "shell/gtk/web_window.h"
#include "shell/primitives.h"

namespace orvella::shell::gtk {

// Answers ShellPlatform's queries and actions for one requesting window; it holds only a reference
// to that window and a view over all windows, so it must not outlive either.
class GtkShellPlatform final : public ShellPlatform {
 public:
  // Stores the reference and the span as given; no window is copied or owned.
  GtkShellPlatform(WebWindow& caller, std::span<const std::unique_ptr<WebWindow>> windows)
      : caller_(caller), windows_(windows) {}

  bool knowsScreenPlaces() const override;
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
  std::string engineVersion() const override;
  std::optional<std::string> folder(StandardFolder folder) const override;

 private:
  // The window whose page asked; every window query is about this one.
  WebWindow& caller_;
  // A non-owning view of every window, each held by a unique_ptr outside this object.
  std::span<const std::unique_ptr<WebWindow>> windows_;
};

}  // namespace orvella::shell::gtk
