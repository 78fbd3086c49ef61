// Notification-area icons that the page makes beside the program's own: what each shows, as
// plain data, and what the platform does to show it.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "shell/image_codec.h"
#include "shell/menu_model.h"
#include "shell/result.h"
#include "shell/tray.h"

namespace orvella::shell {

struct PageTrayState {
  std::string id;
  std::shared_ptr<const Image> icon;  // none: the program's own image
  std::shared_ptr<const MenuNode> menu;
  std::optional<std::string> tooltip;
  std::optional<std::string> title;
  bool visible = true;
  bool menuOnLeftClick = true;
  // Drawn as a template where the panel recolours icons; no Linux panel does.
  bool iconAsTemplate = false;
  std::optional<std::string> tempDir;
};

// The event that tells the page of a pointer event on one of its icons.
inline constexpr std::string_view kTrayEvent = "tray-icon-event";

// The payload of kTrayEvent: the icon's identifier, the kind of event, and for a click its
// button and state, with the pointer's position.
std::string trayEventPayload(std::string_view id, const PointerEvent& event);

// An icon shown in the notification area; it goes when this object goes.
class ShownTrayIcon {
 public:
  virtual ~ShownTrayIcon() = default;
  // Shows what `state` holds now, telling the panel of each change.
  virtual void update(const PageTrayState& state) = 0;
};

class TrayPrimitives {
 public:
  virtual ~TrayPrimitives() = default;
  // Shows an icon of the page of `view`; its pointer events and menu choices go to that page.
  virtual Result<std::unique_ptr<ShownTrayIcon>> showTrayIcon(const PageTrayState& state,
                                                              std::uint64_t view) = 0;
};

// What the page holds as a tray icon.
struct PageTrayIcon {
  PageTrayState state;
  std::unique_ptr<ShownTrayIcon> shown;
};

}  // namespace orvella::shell
