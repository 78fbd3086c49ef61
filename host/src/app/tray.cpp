#include "app/tray.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/find_main_window.h"

namespace orvella::app {
namespace {

constexpr std::string_view kTooltip = "Orvella Drive";
// An application event without payload carries JSON null.
constexpr std::string_view kNoPayload = "null";
constexpr int kQuitStatus = 0;

struct ItemEntry {
  std::string_view id;
  std::string_view label;
};

// The menu, top to bottom: plain enabled entries without accelerators.
constexpr ItemEntry kMenu[] = {
    {kOpenItem, "Apri Orvella Drive"},
    {kSyncItem, "Sincronizza ora"},
    {kQuitItem, "Esci"},
};

// Shows the window main, then asks for the focus even if showing failed; both results are
// ignored. The focus request leaves a minimised window as it is.
void bringToFront(shell::AppHandle& app) {
  shell::Window* window = findMainWindow(app);
  if (window == nullptr) return;
  (void)window->show();
  (void)window->focus();
}

void syncNow(shell::AppHandle& app) {
  if (findMainWindow(app) == nullptr) return;
  (void)app.emit(kSyncNowEvent, kNoPayload);
}

// The loop ends with the status and the shell cleans up before the process exits; a loop that
// cannot be reached is skipped.
void quit(shell::AppHandle& app) {
  if (app.requestExit(kQuitStatus)) return;
  app.cleanUpBeforeExit();
  app.exitNow(kQuitStatus);
}

struct Command {
  std::string_view id;
  void (*run)(shell::AppHandle&);
};

constexpr Command kCommands[] = {
    {kOpenItem, &bringToFront},
    {kSyncItem, &syncNow},
    {kQuitItem, &quit},
};

}  // namespace

shell::Result<> buildTray(shell::AppHandle& app) {
  std::vector<std::shared_ptr<shell::MenuEntry>> items;
  for (const auto& entry : kMenu) {
    auto item = app.makeMenuItem(shell::MenuEntry{.kind = shell::MenuEntry::Kind::plain,
                                                  .id = std::string(entry.id),
                                                  .text = std::string(entry.label),
                                                  .enabled = true,
                                                  .checked = false,
                                                  .accelerator = std::nullopt,
                                                  .icon = nullptr,
                                                  .submenu = nullptr});
    if (!item) return std::unexpected(item.error());
    items.push_back(std::move(*item));
  }
  auto menu = app.makeMenu(std::move(items));
  if (!menu) return std::unexpected(menu.error());

  const auto& tray = app.config().trayIcon;
  auto icon = app.makeTrayIcon(shell::TrayIconAttributes{.image = tray.icon,
                                                         .tooltip = std::string(kTooltip),
                                                         .title = std::nullopt,
                                                         .menu = std::move(*menu),
                                                         .menuOnLeftClick = tray.menuOnLeftClick,
                                                         .onMenuCommand = &onMenuCommand,
                                                         .onPointerEvent = &onTrayClick});
  if (!icon) return std::unexpected(icon.error());
  return {};
}

void onMenuCommand(shell::AppHandle& app, std::string_view itemId) {
  for (const auto& command : kCommands) {
    if (command.id == itemId) return command.run(app);
  }
}

void onTrayClick(shell::TrayIcon& icon, const shell::PointerEvent& event) {
  using Event = shell::PointerEvent;
  if (event.kind == Event::Kind::Click && event.button == Event::Button::Left &&
      event.state == Event::State::Up) {
    bringToFront(icon.app());
  }
}

}  // namespace orvella::app
