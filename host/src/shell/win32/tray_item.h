// One icon in the Windows notification area (Shell_NotifyIconW), with its tooltip and its menu
// drawn as a popup menu at the pointer.
#pragma once

#include <windows.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "shell/app.h"
#include "shell/tray.h"
#include "shell/tray_model.h"
#include "shell/win32/icons.h"
#include "shell/win32/menus.h"

namespace orvella::shell::win32 {

// What an icon shows.
struct TrayItemContent {
  std::shared_ptr<const Image> image;
  std::optional<std::string> tooltip;
  bool visible = true;
  bool menuOnLeftClick = false;
  std::shared_ptr<const MenuNode> menu;
};

struct TrayItemHandlers {
  std::function<void(TrayIcon&, const PointerEvent&)> pointer;
  MenuChosen chosen;
};

// The message the notification area sends the owner window for the icons' pointer events.
inline constexpr UINT kTrayMessage = WM_APP + 1;

class TrayItem final : public TrayIcon {
 public:
  // Adds the icon, numbered `number`, to the notification area for `owner`.
  TrayItem(AppHandle& app, HWND owner, UINT number, TrayItemContent content,
           TrayItemHandlers handlers);
  TrayItem(const TrayItem&) = delete;
  TrayItem& operator=(const TrayItem&) = delete;
  // Takes the icon out of the notification area.
  ~TrayItem() override;

  const std::string& id() const override { return id_; }
  AppHandle& app() override { return app_; }
  UINT number() const { return number_; }

  // Shows `content` from now on.
  void show(TrayItemContent content);
  // Adds the icon again: the notification area was made anew (Explorer restarted).
  void addAgain();
  // A pointer event of the notification area on the icon: `event` is the mouse message.
  void onPointer(UINT event);

 private:
  NOTIFYICONDATAW data(UINT flags) const;
  void popUpMenu();

  AppHandle& app_;
  HWND owner_;
  UINT number_;
  std::string id_;
  TrayItemContent content_;
  TrayItemHandlers handlers_;
  OwnedIcon icon_;
  bool added_ = false;
};

}  // namespace orvella::shell::win32
