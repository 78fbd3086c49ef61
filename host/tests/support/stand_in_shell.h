// Stand-ins for the application and the platform below the command channel's operations,
// for tests and the fuzzer that run the host's real operation tables without a desktop.
#pragma once

#include <cstdlib>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "config/app_config.h"
#include "shell/app.h"
#include "shell/page_objects.h"
#include "shell/primitives.h"
#include "shell/shell_commands.h"

namespace orvella::tests {

inline const config::AppConfig& productConfig() {
  static const config::AppConfig config = *config::buildAppConfig();
  return config;
}

// The application below the operations: every request succeeds, changes nothing and is noted.
class StandInApp final : public shell::AppHandle {
 public:
  std::vector<std::string> payloads;  // of the events emitted
  std::vector<std::string> opened;    // addresses handed to the default handler
  int exits = 0;                      // requests to end the loop or clean up for it

  shell::Window* window(std::string_view) override { return nullptr; }
  shell::Result<> emit(std::string_view, std::string_view payload) override {
    payloads.emplace_back(payload);
    return {};
  }
  shell::Result<> emitTo(std::string_view, std::string_view, std::string_view payload) override {
    payloads.emplace_back(payload);
    return {};
  }
  shell::Result<> openWithDefaultHandler(std::string_view address) override {
    opened.emplace_back(address);
    return {};
  }
  bool requestExit(int) override {
    ++exits;
    return false;
  }
  void cleanUpBeforeExit() override { ++exits; }
  [[noreturn]] void exitNow(int) override { std::abort(); }
  const config::AppConfig& config() const override { return productConfig(); }
  shell::Result<std::shared_ptr<shell::MenuEntry>> makeMenuItem(shell::MenuEntry) override {
    return std::unexpected("no menus here");
  }
  shell::Result<std::shared_ptr<const shell::MenuNode>> makeMenu(
      std::vector<std::shared_ptr<shell::MenuEntry>>) override {
    return std::unexpected("no menus here");
  }
  shell::Result<shell::TrayIcon*> makeTrayIcon(shell::TrayIconAttributes) override {
    return std::unexpected("no icons here");
  }
};

// The platform below the shell's operations, with or without screen places (X11 or Wayland).
class StandInPlatform final : public shell::ShellPlatform {
 public:
  explicit StandInPlatform(bool screenPlaces) : screenPlaces_(screenPlaces) {}

  // Reads of a place on the screen: a desktop without screen places must see none.
  mutable int screenPlaceReads = 0;

  bool knowsScreenPlaces() const override { return screenPlaces_; }
  int scaleFactor() const override { return 2; }
  shell::ScreenPoint innerPosition() const override {
    ++screenPlaceReads;
    return {10, 20};
  }
  shell::ScreenPoint outerPosition() const override {
    ++screenPlaceReads;
    return {10, 0};
  }
  shell::ScreenSize innerSize() const override { return {900, 620}; }
  shell::ScreenSize outerSize() const override { return {900, 640}; }
  std::string title() const override { return "Orvella Drive"; }
  bool prefersDarkTheme() const override { return false; }
  bool flag(shell::WindowFlag) const override { return true; }
  std::vector<std::string> openWindows() const override { return {"main"}; }
  std::optional<shell::MonitorFacts> currentMonitor() const override { return monitor(); }
  std::optional<shell::MonitorFacts> primaryMonitor() const override { return monitor(); }
  std::optional<shell::MonitorFacts> monitorAt(shell::ScreenPoint) const override {
    ++screenPlaceReads;
    return monitor();
  }
  std::vector<shell::MonitorFacts> monitors() const override { return {*monitor()}; }
  shell::ScreenPoint cursorPosition() const override {
    ++screenPlaceReads;
    return {1, 2};
  }
  void toggleMaximised() override {}
  void startDragging() override {}
  shell::ScreenPoint webViewPosition() const override { return {}; }
  shell::ScreenSize webViewSize() const override { return {900, 620}; }
  shell::Result<> toggleDevtools() override { return std::unexpected("disabled"); }
  std::string engineVersion() const override { return "2.50.0"; }
  // Every standard folder is the home folder.
  std::string home = "/home/a";
  std::optional<std::string> folder(shell::StandardFolder) const override { return home; }

  // What the menu primitives were asked.
  std::vector<std::shared_ptr<const shell::MenuNode>> popups;
  std::shared_ptr<const shell::MenuNode> windowMenu;
  int menuChanges = 0;
  shell::Result<> popUp(std::shared_ptr<const shell::MenuNode> menu,
                        std::optional<shell::ScreenPoint>) override {
    popups.push_back(std::move(menu));
    return {};
  }
  shell::Result<> setWindowMenu(std::shared_ptr<const shell::MenuNode> menu) override {
    windowMenu = std::move(menu);
    return {};
  }
  void menusChanged() override { ++menuChanges; }

  // The icons shown, by identifier, as the platform last showed them; an icon taken away is
  // erased.
  std::map<std::string, shell::PageTrayState> trayIcons;
  class StandInTrayIcon final : public shell::ShownTrayIcon {
   public:
    StandInTrayIcon(std::map<std::string, shell::PageTrayState>& shown, std::string id)
        : shown_(shown), id_(std::move(id)) {}
    ~StandInTrayIcon() override { shown_.erase(id_); }
    void update(const shell::PageTrayState& state) override { shown_[id_] = state; }

   private:
    std::map<std::string, shell::PageTrayState>& shown_;
    std::string id_;
  };
  shell::Result<std::unique_ptr<shell::ShownTrayIcon>> showTrayIcon(
      const shell::PageTrayState& state, std::uint64_t) override {
    trayIcons[state.id] = state;
    return std::make_unique<StandInTrayIcon>(trayIcons, state.id);
  }

 private:
  static std::optional<shell::MonitorFacts> monitor() {
    return shell::MonitorFacts{"Monitor", {0, 0}, {1280, 800}, 1};
  }
  bool screenPlaces_;
};

// The shell's table over the stand-ins, as the web views `view` would ask it.
struct StandInShell {
  explicit StandInShell(bool screenPlaces = true) : platform(screenPlaces) {}

  shell::CommandResult run(std::string_view area, std::string_view operation,
                           const shell::Json& args = shell::Json::object(),
                           shell::ViewId view = 1) {
    const auto handler = shell::shellCommand(area, operation, {app, platform, objects, view});
    if (!handler) return std::unexpected(shell::CommandError{shell::CommandStatus::notOffered, ""});
    return handler(args);
  }

  StandInApp app;
  StandInPlatform platform;
  shell::PageObjects objects;
};

}  // namespace orvella::tests
