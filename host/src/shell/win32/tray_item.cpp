#include "shell/win32/tray_item.h"

// clang-format off: the system's headers ask for windows.h first.
#include <windows.h>
#include <shellapi.h>
// clang-format on

#include <algorithm>
#include <string>
#include <utility>

#include "shell/win32/text.h"

namespace orvella::shell::win32 {
namespace {

// The notification area draws icons at the small icon size of the system.
OwnedIcon trayIconOf(const Image& image) {
  return OwnedIcon(iconOf(image.rgba, image.width, image.height, GetSystemMetrics(SM_CXSMICON)));
}

PointerEvent::Point cursor() {
  POINT at{};
  GetCursorPos(&at);
  return {static_cast<double>(at.x), static_cast<double>(at.y)};
}

}  // namespace

TrayItem::TrayItem(AppHandle& app, HWND owner, UINT number, TrayItemContent content,
                   TrayItemHandlers handlers)
    : app_(app),
      owner_(owner),
      number_(number),
      id_("tray-icon-" + std::to_string(number)),
      content_(std::move(content)),
      handlers_(std::move(handlers)),
      icon_(trayIconOf(*content_.image)) {
  addAgain();
}

TrayItem::~TrayItem() {
  if (!added_) return;
  NOTIFYICONDATAW removed = data(0);
  Shell_NotifyIconW(NIM_DELETE, &removed);
}

NOTIFYICONDATAW TrayItem::data(UINT flags) const {
  NOTIFYICONDATAW out{};
  out.cbSize = sizeof out;
  out.hWnd = owner_;
  out.uID = number_;
  out.uFlags = flags;
  out.uCallbackMessage = kTrayMessage;
  out.hIcon = icon_.get();
  if (content_.tooltip) {
    const std::wstring tip = wide(*content_.tooltip);
    const std::size_t size = std::min(tip.size(), std::size(out.szTip) - 1);
    std::copy_n(tip.c_str(), size, out.szTip);
    out.szTip[size] = L'\0';
  }
  if (!content_.visible) {
    out.dwState = NIS_HIDDEN;
    out.dwStateMask = NIS_HIDDEN;
  } else {
    out.dwStateMask = NIS_HIDDEN;
  }
  return out;
}

// An icon that the notification area still holds (it was told of a restart that did not
// happen) is refused a second add, and shown as it is now instead.
void TrayItem::addAgain() {
  NOTIFYICONDATAW added = data(NIF_MESSAGE | NIF_ICON | NIF_TIP | NIF_STATE);
  added_ =
      Shell_NotifyIconW(NIM_ADD, &added) != FALSE || Shell_NotifyIconW(NIM_MODIFY, &added) != FALSE;
}

void TrayItem::show(TrayItemContent content) {
  const bool newImage = content.image != content_.image;
  content_ = std::move(content);
  if (newImage && content_.image) icon_ = trayIconOf(*content_.image);
  NOTIFYICONDATAW changed = data(NIF_ICON | NIF_TIP | NIF_STATE);
  if (added_) {
    Shell_NotifyIconW(NIM_MODIFY, &changed);
  } else {
    addAgain();
  }
}

// The menu's owner comes to the foreground: a window of the program's that is there already
// (the one a left click has just brought to the front) stays so, else the hidden owner of the
// icons is.
void TrayItem::popUpMenu() {
  if (!content_.menu) return;
  POINT at{};
  GetCursorPos(&at);
  HWND front = GetForegroundWindow();
  DWORD process = 0;
  GetWindowThreadProcessId(front, &process);
  const bool ours = front != nullptr && process == GetCurrentProcessId() && IsWindowVisible(front);
  trackPopupMenu(ours ? front : owner_, *content_.menu, at, handlers_.chosen);
}

void TrayItem::onPointer(UINT event) {
  using Kind = PointerEvent::Kind;
  using Button = PointerEvent::Button;
  using State = PointerEvent::State;
  PointerEvent pointer{.kind = Kind::Click,
                       .button = std::nullopt,
                       .state = std::nullopt,
                       .position = cursor(),
                       .iconRect = {},
                       .iconId = id_};
  NOTIFYICONIDENTIFIER which{};
  which.cbSize = sizeof which;
  which.hWnd = owner_;
  which.uID = number_;
  RECT rect{};
  if (SUCCEEDED(Shell_NotifyIconGetRect(&which, &rect))) {
    pointer.iconRect = {{static_cast<double>(rect.left), static_cast<double>(rect.top)},
                        static_cast<double>(rect.right - rect.left),
                        static_cast<double>(rect.bottom - rect.top)};
  }
  const auto click = [&](Button button, State state) {
    pointer.button = button;
    pointer.state = state;
  };
  bool menu = false;
  switch (event) {
    case WM_LBUTTONDOWN:
      click(Button::Left, State::Down);
      break;
    case WM_LBUTTONUP:
      click(Button::Left, State::Up);
      menu = content_.menuOnLeftClick;
      break;
    case WM_RBUTTONDOWN:
      click(Button::Right, State::Down);
      break;
    case WM_RBUTTONUP:
      click(Button::Right, State::Up);
      menu = true;
      break;
    case WM_MBUTTONDOWN:
      click(Button::Middle, State::Down);
      break;
    case WM_MBUTTONUP:
      click(Button::Middle, State::Up);
      break;
    case WM_LBUTTONDBLCLK:
      pointer.kind = Kind::DoubleClick;
      pointer.button = Button::Left;
      break;
    case WM_RBUTTONDBLCLK:
      pointer.kind = Kind::DoubleClick;
      pointer.button = Button::Right;
      break;
    case WM_MOUSEMOVE:
      pointer.kind = Kind::Move;
      break;
    default:
      return;
  }
  // The click reaches its handler first: a left click brings the window to the front before
  // the menu opens over it.
  if (handlers_.pointer) handlers_.pointer(*this, pointer);
  if (menu) popUpMenu();
}

}  // namespace orvella::shell::win32
