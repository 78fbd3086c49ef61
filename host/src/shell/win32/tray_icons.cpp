/*
 * Manages the notification-area icons of the program and of its pages through one hidden owner
 * window, made at the first icon and shared by all of them. The program's icons are owned here in
 * icons_; a page's icon is owned by the PageIcon returned to it, which lists its item's raw
 * pointer in pageIcons_ for as long as it lives. Every icon takes the next number from made_,
 * which the notification area hands back as the message's wParam. The owner's procedure uses that
 * number to pass pointer events to the right item, and adds every icon again when the notification
 * area is made anew.
 */
#include "shell/win32/tray_icons.h"

#include <algorithm>
#include <utility>

#include "shell/win32/text.h"

namespace orvella::shell::win32 {
namespace {

constexpr const wchar_t* kOwnerClass = L"OrvellaDriveTray";

// Copies the configured RGBA bytes into a shared image, so an item and its PageIcon can hold the
// same pointer.
std::shared_ptr<const Image> imageOf(const config::RgbaImage& image) {
  return std::make_shared<const Image>(
      Image{image.width, image.height, {image.rgba.begin(), image.rgba.end()}});
}

// The page's own icon wins; `own`, the configured tray icon, is used only when the page sets none.
TrayItemContent contentOf(const PageTrayState& state, const std::shared_ptr<const Image>& own) {
  return {.image = state.icon ? state.icon : own,
          .tooltip = state.tooltip,
          .visible = state.visible,
          .menuOnLeftClick = state.menuOnLeftClick,
          .menu = state.menu};
}

}  // namespace

// The items are removed first, each with the owner's handle, while that window still exists; the
// window goes last.
TrayIcons::~TrayIcons() {
  clear();
  if (owner_ != nullptr) DestroyWindow(owner_);
}

void TrayIcons::clear() { icons_.clear(); }

// The owner is a hidden top-level window (not a message-only one): only top-level windows
// hear that the notification area was made anew.
Result<HWND> TrayIcons::owner(const config::AppConfig& config) {
  // Made once: later calls return the same window and ignore `config`.
  if (owner_ != nullptr) return owner_;
  // Registered once per process; the result is not checked, so a failed registration shows up as
  // CreateWindowExW failing below.
  static const bool registered = [] {
    WNDCLASSEXW type{};
    type.cbSize = sizeof type;
    type.lpfnWndProc = &TrayIcons::procedure;
    type.hInstance = GetModuleHandleW(nullptr);
    type.lpszClassName = kOwnerClass;
    return RegisterClassExW(&type) != 0;
  }();
  (void)registered;
  // The system's id for the notification area's restart message; zero if registration fails, which
  // the procedure guards against.
  taskbarCreated_ = RegisterWindowMessageW(L"TaskbarCreated");
  owner_ = CreateWindowExW(0, kOwnerClass, wide(config.productName).c_str(), WS_POPUP, 0, 0, 0, 0,
                           nullptr, nullptr, GetModuleHandleW(nullptr), this);
  if (owner_ == nullptr) {
    return std::unexpected("unable to create the tray icon's window (error " +
                           std::to_string(GetLastError()) + ")");
  }
  // Until this is set, the procedure finds no object and passes every message to DefWindowProcW.
  SetWindowLongPtrW(owner_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  return owner_;
}

// Looks through the program's icons, then the pages' icons; null for a number no live icon has,
// such as one just removed.
TrayItem* TrayIcons::find(UINT number) const {
  for (const auto& icon : icons_) {
    if (icon->number() == number) return icon.get();
  }
  for (TrayItem* icon : pageIcons_) {
    if (icon->number() == number) return icon;
  }
  return nullptr;
}

LRESULT CALLBACK TrayIcons::procedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* self = reinterpret_cast<TrayIcons*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  if (self != nullptr) {
    // wParam is the icon's number; the low word of lParam is the mouse message that
    // TrayItem::onPointer switches on.
    if (message == kTrayMessage) {
      if (TrayItem* icon = self->find(static_cast<UINT>(wParam))) {
        icon->onPointer(LOWORD(lParam));
      }
      return 0;
    }
    if (message == self->taskbarCreated_ && message != 0) {
      for (const auto& icon : self->icons_) icon->addAgain();
      for (TrayItem* icon : self->pageIcons_) icon->addAgain();
      return 0;
    }
  }
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

Result<TrayIcon*> TrayIcons::makeTrayIcon(AppHandle& app, const config::AppConfig& config,
                                          TrayIconAttributes attributes) {
  // Checked before the owner window is made, so refused attributes create nothing.
  if (auto valid = checkTrayIconAttributes(attributes); !valid) {
    return std::unexpected(valid.error());
  }
  auto window = owner(config);
  if (!window) return std::unexpected(window.error());
  TrayItemContent content{.image = imageOf(attributes.image),
                          .tooltip = attributes.tooltip,
                          .visible = true,
                          .menuOnLeftClick = attributes.menuOnLeftClick,
                          .menu = std::move(attributes.menu)};
  // The chosen-entry handler holds `app` by reference, so the app must outlive the icon; with no
  // command, a choice does nothing.
  TrayItemHandlers handlers{
      .pointer = std::move(attributes.onPointerEvent),
      .chosen = [&app, command = std::move(attributes.onMenuCommand)](MenuEntry& entry) {
        if (command) command(app, entry.id);
      }};
  // Numbers start at 1 and are shared with page icons, so find never confuses the two lists. The
  // pointer returned lives until clear() or the destructor.
  icons_.push_back(
      std::make_unique<TrayItem>(app, *window, ++made_, std::move(content), std::move(handlers)));
  return icons_.back().get();
}

// A page's icon: its item, taken out of the notification area when the page lets go of it.
class PageIcon final : public ShownTrayIcon {
 public:
  // Listing the item lets the owner's procedure route its events and add it again after a restart;
  // TrayIcons must outlive every PageIcon.
  PageIcon(TrayIcons& icons, std::unique_ptr<TrayItem> item, std::shared_ptr<const Image> own)
      : icons_(icons), item_(std::move(item)), own_(std::move(own)) {
    icons_.pageIcons_.push_back(item_.get());
  }
  // Unlisted in the body, before item_ is destroyed and removes the icon, so the procedure never
  // reaches an item being taken down.
  ~PageIcon() override { std::erase(icons_.pageIcons_, item_.get()); }
  // Keeping own_ lets a later state without an icon fall back to the configured one; passing the
  // same pointer again keeps TrayItem::show from rebuilding the icon handle.
  void update(const PageTrayState& state) override { item_->show(contentOf(state, own_)); }

 private:
  TrayIcons& icons_;
  std::unique_ptr<TrayItem> item_;
  std::shared_ptr<const Image> own_;
};

Result<std::unique_ptr<ShownTrayIcon>> TrayIcons::showPageIcon(AppHandle& app,
                                                               const config::AppConfig& config,
                                                               const PageTrayState& state,
                                                               TrayItemHandlers handlers) {
  auto window = owner(config);
  if (!window) return std::unexpected(window.error());
  // Each page icon converts the configured tray image afresh.
  auto own = imageOf(config.trayIcon.icon);
  auto item =
      std::make_unique<TrayItem>(app, *window, ++made_, contentOf(state, own), std::move(handlers));
  return std::make_unique<PageIcon>(*this, std::move(item), std::move(own));
}

}  // namespace orvella::shell::win32
