// The notification-area icons of the program and of its pages, shown for a hidden window of
// the program's that receives their pointer events.
#pragma once

#include <windows.h>

#include <memory>
#include <string>
#include <vector>

#include "config/app_config.h"
#include "shell/app.h"
#include "shell/tray.h"
#include "shell/tray_model.h"
#include "shell/win32/tray_item.h"

namespace orvella::shell::win32 {

// The shell's tray part on Windows: the program's icons, which it holds, and the pages' icons,
// each of which belongs to its page.
class TrayIcons {
 public:
  TrayIcons() = default;
  TrayIcons(const TrayIcons&) = delete;
  TrayIcons& operator=(const TrayIcons&) = delete;
  ~TrayIcons();

  Result<TrayIcon*> makeTrayIcon(AppHandle& app, const config::AppConfig& config,
                                 TrayIconAttributes attributes);
  // An icon of a page, shown until the returned object goes.
  Result<std::unique_ptr<ShownTrayIcon>> showPageIcon(AppHandle& app,
                                                      const config::AppConfig& config,
                                                      const PageTrayState& state,
                                                      TrayItemHandlers handlers);
  // Menus of the pages changed: nothing to do, a menu is drawn anew each time it opens.
  void menusChanged() {}
  // Takes every icon of the program's out of the notification area.
  void clear();

 private:
  static LRESULT CALLBACK procedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
  Result<HWND> owner(const config::AppConfig& config);
  TrayItem* find(UINT number) const;

  HWND owner_ = nullptr;
  UINT taskbarCreated_ = 0;
  UINT made_ = 0;
  std::vector<std::unique_ptr<TrayItem>> icons_;
  std::vector<TrayItem*> pageIcons_;  // owned by the pages' icon objects

  friend class PageIcon;
};

}  // namespace orvella::shell::win32
