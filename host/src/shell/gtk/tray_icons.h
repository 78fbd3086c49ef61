// The notification-area icons of the program and of its pages, as status notifier items.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "config/app_config.h"
#include "shell/app.h"
#include "shell/gtk/tray_item.h"
#include "shell/tray.h"
#include "shell/tray_model.h"

namespace orvella::shell::gtk {

// The shell's tray part on Linux: the program's icons, which it holds, and the pages' icons,
// each of which belongs to its page; all are status notifier items on the session bus.
class TrayIcons {
 public:
  // An icon of a page, shown until the returned object goes.
  std::unique_ptr<ShownTrayIcon> showPageIcon(AppHandle& app, const config::AppConfig& config,
                                              const PageTrayState& state,
                                              TrayItemHandlers handlers);
  // Menus of the pages changed: the icons' menus get a new revision.
  void menusChanged();
  Result<TrayIcon*> makeTrayIcon(AppHandle& app, const config::AppConfig& config,
                                 TrayIconAttributes attributes);
  // Takes every icon off the bus.
  void clear() { icons_.clear(); }

 private:
  std::string nextBusName();

  std::vector<std::unique_ptr<StatusNotifierItem>> icons_;
  std::vector<StatusNotifierItem*> pageIcons_;  // owned by the pages' icon objects
  unsigned made_ = 0;

  friend class PageIcon;
};

}  // namespace orvella::shell::gtk
