/*
 * Implements Win32ShellPlatform's queries and actions for the window of caller_, reporting
 * positions and sizes in logical units. Each pixel value is divided by the whole-number scale that
 * scaleOf derives from a DPI. Window geometry uses the window's DPI, and factsOf uses each
 * monitor's own DPI. Every monitor query goes through factsOf, which looks up GetDpiForMonitor in
 * shcore and falls back to the system DPI when that lookup or call fails. Menus, developer tools
 * and dragging are handed on to caller_, menus_ or the system.
 */
#include "shell/win32/primitives.h"

#include <cmath>
#include <string>
#include <utility>

#include "shell/win32/folders.h"
#include "shell/win32/text.h"

namespace orvella::shell::win32 {
namespace {

// Whole device pixels per logical unit, as the operations count them: 1 up to 149 %, 2 from
// 150 %, and so on.
int scaleOf(UINT dpi) {
  // 120 DPI gives 1.25 and rounds to 1, 144 gives 1.5 and rounds to 2, and 192 gives 2; the max
  // keeps a DPI below 48 at 1.
  return std::max(1, static_cast<int>(std::lround(static_cast<double>(dpi) / 96.0)));
}

std::optional<MonitorFacts> factsOf(HMONITOR monitor) {
  if (monitor == nullptr) return std::nullopt;
  MONITORINFOEXW info{};
  info.cbSize = sizeof info;
  if (!GetMonitorInfoW(monitor, &info)) return std::nullopt;
  UINT dpi = USER_DEFAULT_SCREEN_DPI;
  // GetDpiForMonitor is in shcore; the system's DPI serves where the monitor's is unknown.
  using DpiForMonitor = HRESULT(WINAPI*)(HMONITOR, int, UINT*, UINT*);
  // Being static, the library is loaded and the function looked up on the first call only; every
  // later call reuses the pointer.
  static const auto forMonitor = reinterpret_cast<DpiForMonitor>(
      reinterpret_cast<void*>(GetProcAddress(LoadLibraryW(L"shcore.dll"), "GetDpiForMonitor")));
  UINT unused = 0;
  // Only the horizontal DPI is used; the vertical one is read into unused.
  if (forMonitor == nullptr || FAILED(forMonitor(monitor, 0, &dpi, &unused))) {
    dpi = GetDpiForSystem();
  }
  const int scale = scaleOf(dpi);
  const RECT& area = info.rcMonitor;
  // A monitor 3840 pixels wide at 192 DPI has scale 2 and is reported 1920 units wide; integer
  // division drops the remainder of odd values.
  return MonitorFacts{.name = narrow(info.szDevice),
                      .position = {area.left / scale, area.top / scale},
                      .size = {(area.right - area.left) / scale, (area.bottom - area.top) / scale},
                      .scaleFactor = scale};
}

// The monitor-enumeration callback gets the vector through its last argument. Returning TRUE keeps
// the enumeration going, so a monitor whose facts cannot be read is skipped rather than ending the
// list.
BOOL CALLBACK collectMonitor(HMONITOR monitor, HDC, LPRECT, LPARAM into) {
  if (auto facts = factsOf(monitor)) {
    reinterpret_cast<std::vector<MonitorFacts>*>(into)->push_back(std::move(*facts));
  }
  return TRUE;
}

}  // namespace

// Uses the DPI of the caller's window, so every conversion in this class follows the monitor the
// window is on.
int Win32ShellPlatform::scaleFactor() const { return scaleOf(GetDpiForWindow(caller_.hwnd())); }

int Win32ShellPlatform::logical(long pixels) const {
  // Division truncates toward zero: 301 pixels at scale 2 give 150, and -3 give -1.
  return static_cast<int>(pixels / scaleFactor());
}

ScreenPoint Win32ShellPlatform::innerPosition() const {
  POINT at{0, 0};
  // Converts the client area's origin to screen coordinates, which leaves out the frame and
  // caption that outerPosition includes.
  ClientToScreen(caller_.hwnd(), &at);
  return {logical(at.x), logical(at.y)};
}

ScreenPoint Win32ShellPlatform::outerPosition() const {
  RECT frame{};
  GetWindowRect(caller_.hwnd(), &frame);
  return {logical(frame.left), logical(frame.top)};
}

ScreenSize Win32ShellPlatform::innerSize() const {
  RECT client{};
  GetClientRect(caller_.hwnd(), &client);
  // The client rectangle starts at 0,0, so its right and bottom are its width and height.
  return {logical(client.right), logical(client.bottom)};
}

ScreenSize Win32ShellPlatform::outerSize() const {
  RECT frame{};
  GetWindowRect(caller_.hwnd(), &frame);
  return {logical(frame.right - frame.left), logical(frame.bottom - frame.top)};
}

std::string Win32ShellPlatform::title() const {
  HWND hwnd = caller_.hwnd();
  // The extra character is room for the terminator the call writes. The resize then drops it, and
  // a failed call, returning 0, leaves an empty title.
  std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(hwnd)) + 1, L'\0');
  text.resize(static_cast<std::size_t>(GetWindowTextW(hwnd, text.data(), int(text.size()))));
  return narrow(text);
}

// The user's choice of a dark mode for programs.
bool Win32ShellPlatform::prefersDarkTheme() const {
  DWORD light = 1;
  DWORD size = sizeof light;
  const LSTATUS read = RegGetValueW(
      HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize",
      L"AppsUseLightTheme", RRF_RT_REG_DWORD, nullptr, &light, &size);
  // Dark only when the value is read and is 0; a missing key or value counts as light.
  return read == ERROR_SUCCESS && light == 0;
}

bool Win32ShellPlatform::flag(WindowFlag flag) const {
  HWND hwnd = caller_.hwnd();
  const auto style = static_cast<DWORD>(GetWindowLongPtrW(hwnd, GWL_STYLE));
  const auto extended = static_cast<DWORD>(GetWindowLongPtrW(hwnd, GWL_EXSTYLE));
  switch (flag) {
    case WindowFlag::fullscreen:
      return false;  // never made so: the entry's fullscreen is refused
    case WindowFlag::minimised:
      return IsIconic(hwnd) != FALSE;
    case WindowFlag::maximised:
      return IsZoomed(hwnd) != FALSE;
    case WindowFlag::focused:
      return GetForegroundWindow() == hwnd;
    case WindowFlag::decorated:
      // WS_CAPTION spans more than one style bit, so all of them must be set.
      return (style & WS_CAPTION) == WS_CAPTION;
    case WindowFlag::resizable:
      return (style & WS_THICKFRAME) != 0;
    case WindowFlag::maximisable:
      return (style & WS_MAXIMIZEBOX) != 0;
    case WindowFlag::minimisable:
      return (style & WS_MINIMIZEBOX) != 0;
    case WindowFlag::closable:
      // Closable comes from the window's entry rather than from its style.
      return caller_.entry().closable;
    case WindowFlag::visible:
      return IsWindowVisible(hwnd) != FALSE;
    case WindowFlag::enabled:
      return IsWindowEnabled(hwnd) != FALSE;
    case WindowFlag::alwaysOnTop:
      return (extended & WS_EX_TOPMOST) != 0;
  }
  // Reached only for a value outside the enumeration.
  return false;
}

std::vector<std::string> Win32ShellPlatform::openWindows() const {
  std::vector<std::string> labels;
  for (const auto& window : windows_) {
    // Closed windows are skipped, and labels come in the order of windows_.
    if (window->isOpen()) labels.push_back(window->label());
  }
  return labels;
}

std::optional<MonitorFacts> Win32ShellPlatform::currentMonitor() const {
  // With MONITOR_DEFAULTTONULL, a window on no monitor gives none instead of the nearest monitor.
  return factsOf(MonitorFromWindow(caller_.hwnd(), MONITOR_DEFAULTTONULL));
}

std::optional<MonitorFacts> Win32ShellPlatform::primaryMonitor() const {
  // The point 0,0 lies on the primary monitor, and the flag falls back to it regardless.
  return factsOf(MonitorFromPoint({0, 0}, MONITOR_DEFAULTTOPRIMARY));
}

std::optional<MonitorFacts> Win32ShellPlatform::monitorAt(ScreenPoint point) const {
  // The point goes back to pixels at this window's scale, not the scale of the monitor it lands
  // on.
  const int scale = scaleFactor();
  return factsOf(MonitorFromPoint({point.x * scale, point.y * scale}, MONITOR_DEFAULTTONULL));
}

std::vector<MonitorFacts> Win32ShellPlatform::monitors() const {
  std::vector<MonitorFacts> all;
  EnumDisplayMonitors(nullptr, nullptr, &collectMonitor, reinterpret_cast<LPARAM>(&all));
  return all;
}

ScreenPoint Win32ShellPlatform::cursorPosition() const {
  POINT at{};
  GetCursorPos(&at);
  return {logical(at.x), logical(at.y)};
}

void Win32ShellPlatform::toggleMaximised() {
  HWND hwnd = caller_.hwnd();
  // A window without a maximise box is left alone unless it is already maximised, so it can still
  // be restored.
  if ((GetWindowLongPtrW(hwnd, GWL_STYLE) & WS_MAXIMIZEBOX) == 0 && !IsZoomed(hwnd)) return;
  ShowWindow(hwnd, IsZoomed(hwnd) ? SW_RESTORE : SW_MAXIMIZE);
}

// The press goes on as a press on the title bar, whose drag the system carries out until the
// button is released. A press that has ended by the time the request arrives starts nothing.
void Win32ShellPlatform::startDragging() {
  // With the buttons swapped, the primary button is reported as VK_RBUTTON. The high bit of the
  // key state means the button is down now.
  const int button = GetSystemMetrics(SM_SWAPBUTTON) ? VK_RBUTTON : VK_LBUTTON;
  if ((GetAsyncKeyState(button) & 0x8000) == 0) return;
  HWND hwnd = caller_.hwnd();
  POINT at{};
  GetCursorPos(&at);
  // The capture is released first so that the system's move loop can take the mouse.
  ReleaseCapture();
  SendMessageW(hwnd, WM_NCLBUTTONDOWN, HTCAPTION, MAKELPARAM(at.x, at.y));
}

// Reported at the client area's origin and, by webViewSize, with the client area's size.
ScreenPoint Win32ShellPlatform::webViewPosition() const { return {0, 0}; }

ScreenSize Win32ShellPlatform::webViewSize() const { return innerSize(); }

Result<> Win32ShellPlatform::toggleDevtools() {
  ICoreWebView2* view = caller_.webView();
  if (view == nullptr) return std::unexpected("the web view is not ready");
  ComPtr<ICoreWebView2Settings> settings;
  BOOL enabled = FALSE;
  if (FAILED(view->get_Settings(settings.put())) || !settings ||
      FAILED(settings->get_AreDevToolsEnabled(&enabled)) || !enabled) {
    return std::unexpected("the developer tools are disabled");
  }
  // The engine opens its tools in a window of their own and offers no call that closes them:
  // the user closes that window.
  if (FAILED(view->OpenDevToolsWindow())) return std::unexpected("the developer tools failed");
  return {};
}

std::optional<std::string> Win32ShellPlatform::folder(StandardFolder folder) const {
  return standardFolder(folder);
}

Result<> Win32ShellPlatform::popUp(std::shared_ptr<const MenuNode> menu,
                                   std::optional<ScreenPoint> at) {
  // The user's choice goes to the chooser that menus_ gives for this view.
  return caller_.popUpMenu(std::move(menu), at, menus_.chooserFor(caller_.viewId()));
}

Result<> Win32ShellPlatform::setWindowMenu(std::shared_ptr<const MenuNode> menu) {
  caller_.setMenuBar(std::move(menu), menus_.chooserFor(caller_.viewId()));
  // Setting the menu bar reports no failure here.
  return {};
}

}  // namespace orvella::shell::win32
