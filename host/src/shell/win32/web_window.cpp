/*
 * Makes and drives the top-level windows that hold a WebView2 view. create() refuses settings this
 * backend cannot honour, makes the window with the default procedure, then points its user data at
 * the object and swaps in WebWindow::procedure, sizes it and schedules its reveal. attach() starts
 * making the view's controller asynchronously; onControllerCreated configures it, installs the
 * navigation, new-window, permission and loading handlers, adds the page scripts one after another
 * and only then navigates. The window is shown when a navigation completes or the reveal timer
 * fires, whichever comes first. WM_DESTROY clears hwnd_, and asynchronous callbacks compare it
 * with the handle they captured to learn that the window has gone.
 */
#include "shell/win32/web_window.h"

#include <algorithm>
#include <utility>

#include "config/origin.h"
#include "shell/win32/text.h"
#include "shell/window_settings.h"

namespace orvella::shell::win32 {
namespace {

using config::WindowConfig;

// One class for every web window, registered once by registerClass.
constexpr const wchar_t* kWindowClass = L"OrvellaDriveWindow";

// Window settings this backend cannot honour.
constexpr UnsupportedSetting kUnsupportedSettings[] = {
    {"transparent", [](const WindowConfig& w) { return w.transparent; }},
    {"contentProtected", [](const WindowConfig& w) { return w.contentProtected; }},
    {"hostHandlesFileDrops", [](const WindowConfig& w) { return w.hostHandlesFileDrops; }},
    {"incognito", [](const WindowConfig& w) { return w.incognito; }},
    {"useHttpsScheme", [](const WindowConfig& w) { return w.useHttpsScheme; }},
    {"zoomHotkeysEnabled", [](const WindowConfig& w) { return w.zoomHotkeysEnabled; }},
    {"fullscreen", [](const WindowConfig& w) { return w.fullscreen; }},
    {"alwaysOnBottom", [](const WindowConfig& w) { return w.alwaysOnBottom; }},
    {"visibleOnAllWorkspaces", [](const WindowConfig& w) { return w.visibleOnAllWorkspaces; }},
    // The system draws the shadow of a framed window.
    {"shadow off", [](const WindowConfig& w) { return !w.shadow; }},
};

// Without decorations the window keeps WS_THICKFRAME, so it can still be resized by its edges;
// resizable false strips that and the maximise box. Example: decorations with resizable false
// gives WS_OVERLAPPEDWINDOW without the thick frame or maximise box.
DWORD styleOf(const WindowConfig& entry) {
  DWORD style = entry.decorations ? WS_OVERLAPPEDWINDOW : (WS_POPUP | WS_THICKFRAME);
  if (!entry.resizable) style &= ~(WS_THICKFRAME | WS_MAXIMIZEBOX);
  if (!entry.maximizable) style &= ~WS_MAXIMIZEBOX;
  if (!entry.minimizable) style &= ~WS_MINIMIZEBOX;
  return style;
}

// skipTaskbar is met with a tool window, and focusable false with a window that is not activated
// when clicked.
DWORD extendedStyleOf(const WindowConfig& entry) {
  DWORD style = 0;
  if (entry.alwaysOnTop) style |= WS_EX_TOPMOST;
  if (entry.skipTaskbar) style |= WS_EX_TOOLWINDOW;
  if (!entry.focusable) style |= WS_EX_NOACTIVATE;
  return style;
}

// Falls back to 96 when the system reports 0, so scaling never multiplies by zero.
UINT dpiOf(HWND hwnd) {
  const UINT dpi = hwnd != nullptr ? GetDpiForWindow(hwnd) : GetDpiForSystem();
  return dpi != 0 ? dpi : USER_DEFAULT_SCREEN_DPI;
}

// The window's outer size for an inner size in logical units at `dpi`.
SIZE outerSizeOf(HWND hwnd, int width, int height, UINT dpi) {
  // Logical units become device pixels with MulDiv, which rounds: 800 at 144 DPI gives 1200
  // pixels, to which the frame is then added.
  RECT frame{0, 0, MulDiv(width, static_cast<int>(dpi), USER_DEFAULT_SCREEN_DPI),
             MulDiv(height, static_cast<int>(dpi), USER_DEFAULT_SCREEN_DPI)};
  // Reads the window's current styles and whether it has a menu bar, so the result is right only
  // after those are set; a bar adds its height.
  AdjustWindowRectExForDpi(&frame, static_cast<DWORD>(GetWindowLongPtrW(hwnd, GWL_STYLE)),
                           GetMenu(hwnd) != nullptr,
                           static_cast<DWORD>(GetWindowLongPtrW(hwnd, GWL_EXSTYLE)), dpi);
  return {frame.right - frame.left, frame.bottom - frame.top};
}

// Sizes and places the window as its entry says, at the DPI of the monitor it is on.
void applyGeometry(HWND hwnd, const WindowConfig& entry) {
  // Called after creation at CW_USEDEFAULT, so the DPI is that of the monitor the system first
  // placed the window on.
  const UINT dpi = dpiOf(hwnd);
  const SIZE size = outerSizeOf(hwnd, entry.width, entry.height, dpi);
  MONITORINFO monitor{};
  monitor.cbSize = sizeof monitor;
  GetMonitorInfoW(MonitorFromWindow(hwnd, MONITOR_DEFAULTTOPRIMARY), &monitor);
  const RECT& work = monitor.rcWork;
  POINT at{work.left, work.top};
  // A position needs both x and y; one alone is ignored and the window is centred.
  if (entry.x && entry.y) {
    // The coordinates are scaled by the window's DPI and taken as screen coordinates, not as
    // offsets into the work area.
    at = {MulDiv(*entry.x, static_cast<int>(dpi), USER_DEFAULT_SCREEN_DPI),
          MulDiv(*entry.y, static_cast<int>(dpi), USER_DEFAULT_SCREEN_DPI)};
  }
  // Centres in the work area: a 1200-pixel-wide window in a 1920-pixel work area starts 360 pixels
  // in; max keeps a window larger than the work area at its top-left corner.
  if (entry.center || !(entry.x && entry.y)) {
    at = {work.left + std::max(0L, (work.right - work.left - size.cx) / 2),
          work.top + std::max(0L, (work.bottom - work.top - size.cy) / 2)};
  }
  // Placing the window never activates it or changes its stacking.
  SetWindowPos(hwnd, nullptr, at.x, at.y, size.cx, size.cy,
               SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOOWNERZORDER);
}

void registerClass() {
  static const bool registered = [] {
    WNDCLASSEXW type{};
    type.cbSize = sizeof type;
    type.style = CS_HREDRAW | CS_VREDRAW;
    type.lpfnWndProc = DefWindowProcW;  // each window sets its own at creation
    type.hInstance = GetModuleHandleW(nullptr);
    type.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    type.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    type.lpszClassName = kWindowClass;
    return RegisterClassExW(&type) != 0;
  }();
  (void)registered;
}

// View ids start at 1 and grow with each window made in the process; none is reused.
ViewId nextViewId = 1;

// The address an event names, held for the call.
std::string addressOf(ICoreWebView2NavigationStartingEventArgs* args) {
  TaskString uri;
  args->get_Uri(uri.put());
  return narrow(uri.get());
}

}  // namespace

Result<std::unique_ptr<WebWindow>> WebWindow::create(const WindowConfig& entry,
                                                     WindowSource source) {
  // Refused before any window exists, so an unsupported entry leaves nothing behind.
  if (auto supported = refuseUnsupported(entry, kUnsupportedSettings); !supported) {
    return std::unexpected(supported.error());
  }
  registerClass();
  // The object is made before the handle so the window's user data can point at it.
  auto made = std::unique_ptr<WebWindow>(new WebWindow(entry, std::move(source)));
  HWND hwnd = CreateWindowExW(extendedStyleOf(entry), kWindowClass, wide(entry.title).c_str(),
                              styleOf(entry), CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT,
                              CW_USEDEFAULT, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
  // On failure `made` is destroyed with no handle set.
  if (hwnd == nullptr) {
    return std::unexpected("window " + entry.label + ": unable to create it (error " +
                           std::to_string(GetLastError()) + ")");
  }
  made->hwnd_ = hwnd;
  // User data is set before the procedure is swapped, so the first message WebWindow::procedure
  // sees already finds its object; messages during CreateWindowExW went to DefWindowProcW.
  SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(made.get()));
  SetWindowLongPtrW(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&WebWindow::procedure));
  // Greying Close in the system menu pairs with WM_CLOSE being ignored in handle for a window that
  // is not closable.
  if (!entry.closable) EnableMenuItem(GetSystemMenu(hwnd, FALSE), SC_CLOSE, MF_GRAYED);
  made->applyIcons();
  applyGeometry(hwnd, entry);
  if (entry.visible) {
    // Shown when the page has loaded, or after kRevealLimitMs whatever happens: a window
    // shown at once would stand empty until the page's first view is drawn.
    made->revealPending_ = true;
    // The timer's WM_TIMER calls reveal(), which kills it; a window whose entry is not visible
    // stays hidden until show().
    SetTimer(hwnd, kRevealTimer, kRevealLimitMs, nullptr);
  }
  return made;
}

// The entry is copied, since later messages read its sizes, closability and focus long after the
// configuration is gone.
WebWindow::WebWindow(const WindowConfig& entry, WindowSource source)
    : label_(entry.label), viewId_(nextViewId++), entry_(entry), source_(std::move(source)) {}

WebWindow::~WebWindow() { close(); }

// For example 144 DPI gives a factor of 1.5.
double WebWindow::scale() const {
  return static_cast<double>(dpiOf(hwnd_)) / USER_DEFAULT_SCREEN_DPI;
}

void WebWindow::applyIcons() {
  const auto& icon = source_.icon;
  // Both sizes come from the same RGBA image; the handles are held in members for as long as the
  // window shows them.
  bigIcon_ = OwnedIcon(iconOf(icon.rgba, icon.width, icon.height, GetSystemMetrics(SM_CXICON)));
  smallIcon_ = OwnedIcon(iconOf(icon.rgba, icon.width, icon.height, GetSystemMetrics(SM_CXSMICON)));
  SendMessageW(hwnd_, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(bigIcon_.get()));
  SendMessageW(hwnd_, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(smallIcon_.get()));
}

void WebWindow::attach(ComPtr<ICoreWebView2Environment> environment) {
  // Does nothing for a closed window.
  if (!isOpen()) return;
  environment_ = std::move(environment);
  // The handle is captured now so the completion can tell whether this window closed in the
  // meantime.
  auto created = makeHandler<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler>(
      [this, open = hwnd_](HRESULT result, ICoreWebView2Controller* controller) {
        // The window may have closed while the view was being made.
        if (hwnd_ != open) {
          // A controller finished for a window that has since gone is closed at once and not kept.
          if (controller != nullptr) controller->Close();
          return S_OK;
        }
        if (FAILED(result) || controller == nullptr) {
          if (source_.viewFailed) source_.viewFailed("unable to create the web view");
          return S_OK;
        }
        onControllerCreated(ComPtr<ICoreWebView2Controller>::retain(controller));
        return S_OK;
      });
  // A failure to start is reported through viewFailed like a failed completion.
  const HRESULT started = environment_->CreateCoreWebView2Controller(hwnd_, created.get());
  if (FAILED(started) && source_.viewFailed) source_.viewFailed("unable to create the web view");
}

void WebWindow::onControllerCreated(ComPtr<ICoreWebView2Controller> controller) {
  controller_ = std::move(controller);
  controller_->get_CoreWebView2(view_.put());
  if (!view_) {
    if (source_.viewFailed) source_.viewFailed("the web view has no page");
    return;
  }
  ComPtr<ICoreWebView2Settings> settings;
  if (SUCCEEDED(view_->get_Settings(settings.put())) && settings) {
    // The page has its own zoom and no use for the engine's; the developer tools only where
    // the entry asks for them.
    settings->put_IsZoomControlEnabled(FALSE);
    // Developer tools stay off unless the entry sets devtools to true; unset counts as off.
    settings->put_AreDevToolsEnabled(entry_.devtools.value_or(false) ? TRUE : FALSE);
    settings->put_IsStatusBarEnabled(FALSE);
  }
  // Bounds are set before the view is made visible, so it fills the client area from its first
  // frame.
  fitView();
  controller_->put_IsVisible(TRUE);
  addHandlers();
  // Handlers go in before the scripts and the first navigation, so that navigation already passes
  // through the policy.
  addScriptsThenLoad(0);
}

void WebWindow::addHandlers() {
  EventRegistrationToken token{};
  // Only requests matching source_.requestFilter reach answer; with no answer set, the handler
  // returns S_OK without answering.
  view_->AddWebResourceRequestedFilter(source_.requestFilter.c_str(),
                                       COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL);
  // The one token is overwritten by each registration and never used to remove a handler.
  view_->add_WebResourceRequested(
      makeHandler<ICoreWebView2WebResourceRequestedEventHandler>(
          [this](ICoreWebView2* view, ICoreWebView2WebResourceRequestedEventArgs* args) {
            return source_.answer ? source_.answer(view, args) : S_OK;
          })
          .get(),
      &token);

  // Navigations of the view and of its frames go ahead only when the policy allows them.
  const auto decide = [this](ICoreWebView2NavigationStartingEventArgs* args) {
    const std::string address = addressOf(args);
    // Refusal is the default: with no policy, or a policy that throws, the navigation is
    // cancelled.
    NavigationVerdict verdict = NavigationVerdict::refuse;
    try {
      if (source_.navigation.navigation) verdict = source_.navigation.navigation(address);
    } catch (...) {
      verdict = NavigationVerdict::refuse;
    }
    // openElsewhere also cancels the navigation in this view before the address is handed on.
    if (verdict != NavigationVerdict::allow) args->put_Cancel(TRUE);
    if (verdict == NavigationVerdict::openElsewhere && source_.openElsewhere) {
      source_.openElsewhere(address);
    }
  };
  const auto navigationStarting = makeHandler<ICoreWebView2NavigationStartingEventHandler>(
      [decide](ICoreWebView2*, ICoreWebView2NavigationStartingEventArgs* args) {
        decide(args);
        return S_OK;
      });
  view_->add_NavigationStarting(navigationStarting.get(), &token);
  // The same handler serves frame navigations, so frames in the page follow the same policy as the
  // page.
  view_->add_FrameNavigationStarting(navigationStarting.get(), &token);

  // A new window is never opened as such; the policy may send its address elsewhere.
  view_->add_NewWindowRequested(
      makeHandler<ICoreWebView2NewWindowRequestedEventHandler>(
          [this](ICoreWebView2*, ICoreWebView2NewWindowRequestedEventArgs* args) {
            // Marked handled every time, so the engine opens no window of its own; an allow
            // verdict therefore does nothing, and only openElsewhere acts.
            args->put_Handled(TRUE);
            TaskString uri;
            args->get_Uri(uri.put());
            const std::string address = narrow(uri.get());
            NavigationVerdict verdict = NavigationVerdict::refuse;
            try {
              if (source_.navigation.newWindow) verdict = source_.navigation.newWindow(address);
            } catch (...) {
              verdict = NavigationVerdict::refuse;
            }
            if (verdict == NavigationVerdict::openElsewhere && source_.openElsewhere) {
              source_.openElsewhere(address);
            }
            return S_OK;
          })
          .get(),
      &token);

  // What the page may do beyond its document: show notifications, its own origin only. Every
  // other request is refused: another origin's notifications (a frame's), the camera, the
  // location...
  view_->add_PermissionRequested(
      makeHandler<ICoreWebView2PermissionRequestedEventHandler>(
          [this](ICoreWebView2*, ICoreWebView2PermissionRequestedEventArgs* args) {
            COREWEBVIEW2_PERMISSION_KIND kind{};
            TaskString uri;
            args->get_PermissionKind(&kind);
            args->get_Uri(uri.put());
            // The page's origin is that of the window's configured url; when either address yields
            // no origin, own is false and the request is denied.
            const auto page = config::originOf(source_.url);
            const auto asking = config::originOf(narrow(uri.get()));
            const bool own = page && asking && *page == *asking;
            args->put_State(kind == COREWEBVIEW2_PERMISSION_KIND_NOTIFICATIONS && own
                                ? COREWEBVIEW2_PERMISSION_STATE_ALLOW
                                : COREWEBVIEW2_PERMISSION_STATE_DENY);
            return S_OK;
          })
          .get(),
      &token);

  // A new document in the view: what the one before held goes, with the menus it showed.
  view_->add_ContentLoading(makeHandler<ICoreWebView2ContentLoadingEventHandler>(
                                [this](ICoreWebView2*, ICoreWebView2ContentLoadingEventArgs*) {
                                  // Runs at the start of each new document: the menu bar is taken
                                  // down and documentGone is told this view's id.
                                  setMenuBar(nullptr, {});
                                  if (source_.documentGone) source_.documentGone(viewId_);
                                  return S_OK;
                                })
                                .get(),
                            &token);
  view_->add_NavigationCompleted(
      makeHandler<ICoreWebView2NavigationCompletedEventHandler>(
          [this](ICoreWebView2*, ICoreWebView2NavigationCompletedEventArgs*) {
            // Fires after every navigation, but reveal() acts only while a reveal is pending, so
            // only the first one shows the window.
            loaded_ = true;
            reveal();
            return S_OK;
          })
          .get(),
      &token);
}

// The scripts are in place before the first document starts: the page loads after the last
// one has been added.
void WebWindow::addScriptsThenLoad(std::size_t next) {
  // Once every script is added, the page is loaded; with no scripts it navigates at once.
  if (next >= source_.pageScripts.size()) {
    view_->Navigate(wide(source_.url).c_str());
    return;
  }
  const HRESULT added = view_->AddScriptToExecuteOnDocumentCreated(
      wide(source_.pageScripts[next]).c_str(),
      makeHandler<ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler>([this, next,
                                                                                     open = hwnd_](
                                                                                        HRESULT,
                                                                                        LPCWSTR) {
        // Each completion adds the next script, unless the window closed or the view went
        // meanwhile; the completion's HRESULT is not checked, so a failed script does not stop the
        // load.
        if (hwnd_ == open && view_) addScriptsThenLoad(next + 1);
        return S_OK;
      }).get());
  // A call refused at once skips that script and goes on to the next.
  if (FAILED(added)) addScriptsThenLoad(next + 1);
}

void WebWindow::fitView() {
  // Before the controller exists there is nothing to fit; onControllerCreated fits it once made.
  if (!controller_) return;
  RECT client{};
  // The client rectangle excludes the menu bar, which is why a change of bar refits the view.
  GetClientRect(hwnd_, &client);
  controller_->put_Bounds(client);
}

void WebWindow::reveal() {
  // The timer and the completed navigation both call this; whichever comes second finds nothing
  // pending.
  if (!revealPending_ || !isOpen()) return;
  revealPending_ = false;
  KillTimer(hwnd_, kRevealTimer);
  // Maximised when the entry asks; otherwise activated only when the entry's focus is set, else
  // shown without taking focus.
  ShowWindow(hwnd_, entry_.maximized ? SW_SHOWMAXIMIZED
                    : entry_.focus   ? SW_SHOWNORMAL
                                     : SW_SHOWNOACTIVATE);
  UpdateWindow(hwnd_);
}

Result<> WebWindow::show() {
  if (!isOpen()) return std::unexpected("window " + label_ + " is closed");
  // An explicit show cancels the pending reveal, so the timer cannot show the window a second time
  // later.
  revealPending_ = false;
  KillTimer(hwnd_, kRevealTimer);
  // A minimised window stays minimised: showing only makes a hidden window visible.
  if (!IsWindowVisible(hwnd_)) ShowWindow(hwnd_, entry_.maximized ? SW_SHOWMAXIMIZED : SW_SHOW);
  return {};
}

Result<> WebWindow::focus() {
  if (!isOpen()) return std::unexpected("window " + label_ + " is closed");
  // A hidden or minimised window stays as it is: focusing never restores a window.
  if (!IsWindowVisible(hwnd_) || IsIconic(hwnd_)) return {};
  // The system may refuse to bring the window to the foreground; BringWindowToTop still raises it
  // among the windows.
  SetForegroundWindow(hwnd_);
  BringWindowToTop(hwnd_);
  // With a view, focus goes into the web content rather than to the bare window.
  if (controller_) {
    controller_->MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC);
  } else {
    SetFocus(hwnd_);
  }
  return {};
}

void WebWindow::runScript(const std::string& source) {
  if (!isOpen() || !view_) return;
  // The result is not asked for; before the view exists the script is dropped.
  view_->ExecuteScript(wide(source).c_str(), nullptr);
}

// The handler is kept for WM_COMMAND, which routes menu bar choices to it.
void WebWindow::setMenuBar(std::shared_ptr<const MenuNode> menu, MenuChosen chosen) {
  menuBarMenu_ = std::move(menu);
  menuBarChosen_ = std::move(chosen);
  redrawMenuBar();
}

void WebWindow::redrawMenuBar() {
  if (!isOpen()) return;
  // Whether a bar was attached, so that removing the last bar still redraws the frame and refits
  // the view.
  const bool had = GetMenu(hwnd_) != nullptr;
  // Detached before the drawn menu is cleared, since that menu owns the handle the window was
  // showing.
  SetMenu(hwnd_, nullptr);
  menuBar_.clear();
  if (menuBarMenu_) {
    menuBar_.draw(*menuBarMenu_, true);
    SetMenu(hwnd_, menuBar_.handle());
  }
  if (had || menuBarMenu_) {
    DrawMenuBar(hwnd_);
    // Adding or removing the bar changes the client height, so the view is refitted.
    fitView();
  }
}

Result<> WebWindow::popUpMenu(std::shared_ptr<const MenuNode> menu, std::optional<ScreenPoint> at,
                              const MenuChosen& chosen) {
  if (!isOpen()) return std::unexpected("window " + label_ + " is closed");
  if (!IsWindowVisible(hwnd_)) return std::unexpected("the window is not shown");
  POINT point{};
  if (at) {
    const double factor = scale();
    // `at` is in the window's logical client units: (100, 40) at a factor of 1.5 becomes (150, 60)
    // pixels, truncated, before conversion to screen coordinates.
    point = {static_cast<LONG>(at->x * factor), static_cast<LONG>(at->y * factor)};
    ClientToScreen(hwnd_, &point);
  } else {
    // Without a point the menu opens at the pointer.
    GetCursorPos(&point);
  }
  // `menu` is dereferenced without a check, so callers must pass one.
  trackPopupMenu(hwnd_, *menu, point, chosen);
  return {};
}

void WebWindow::close() {
  // The controller and the COM references go before the window; DestroyWindow then brings
  // WM_DESTROY, which clears hwnd_, so a second close finds no handle to destroy.
  KillTimer(hwnd_, kRevealTimer);
  if (controller_) std::exchange(controller_, nullptr)->Close();
  view_.reset();
  environment_.reset();
  if (hwnd_ != nullptr) DestroyWindow(hwnd_);
}

LRESULT CALLBACK WebWindow::procedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* window = reinterpret_cast<WebWindow*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  // Messages before the user data was set, or after WM_DESTROY cleared it, go to the default
  // procedure.
  if (window == nullptr) return DefWindowProcW(hwnd, message, wParam, lParam);
  return window->handle(message, wParam, lParam);
}

LRESULT WebWindow::handle(UINT message, WPARAM wParam, LPARAM lParam) {
  // A local copy, since WM_DESTROY clears hwnd_ partway through.
  HWND hwnd = hwnd_;
  switch (message) {
    case WM_SIZE:
      fitView();
      return 0;
    case WM_MOVE:
    case WM_MOVING:
      // Tells the view its window moved so the engine's own popups follow; the message still goes
      // on to the default procedure.
      if (controller_) controller_->NotifyParentWindowPositionChanged();
      break;
    case WM_DPICHANGED: {
      // lParam holds the rectangle the system suggests for the new DPI; applying it keeps the
      // window's logical size on the new monitor.
      const auto* suggested = reinterpret_cast<const RECT*>(lParam);
      SetWindowPos(hwnd, nullptr, suggested->left, suggested->top,
                   suggested->right - suggested->left, suggested->bottom - suggested->top,
                   SWP_NOZORDER | SWP_NOACTIVATE);
      return 0;
    }
    case WM_GETMINMAXINFO: {
      auto* limits = reinterpret_cast<MINMAXINFO*>(lParam);
      const UINT dpi = dpiOf(hwnd);
      // The entry's minimum, in logical units, becomes an outer size at the current DPI; a minimum
      // of 0 leaves only the frame.
      const SIZE least = outerSizeOf(hwnd, entry_.minWidth, entry_.minHeight, dpi);
      limits->ptMinTrackSize = {least.cx, least.cy};
      if (entry_.maxWidth || entry_.maxHeight) {
        // When only one maximum is set, the other is taken as 32767 logical units.
        const SIZE most = outerSizeOf(hwnd, entry_.maxWidth.value_or(0x7fff),
                                      entry_.maxHeight.value_or(0x7fff), dpi);
        limits->ptMaxTrackSize = {most.cx, most.cy};
      }
      return 0;
    }
    case WM_SETFOCUS:
      // Focus given to the window is passed on into the view.
      if (controller_) controller_->MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC);
      return 0;
    case WM_TIMER:
      if (wParam == kRevealTimer) reveal();
      return 0;
    case WM_COMMAND:
      // A choice in the menu bar.
      if (HIWORD(wParam) == 0 && lParam == 0) {
        if (auto entry = menuBar_.entry(LOWORD(wParam)); entry && menuBarChosen_) {
          menuBarChosen_(*entry);
        }
        return 0;
      }
      break;
    case WM_CLOSE:
      // Returning 0 keeps DefWindowProcW from destroying a window that is not closable.
      if (!entry_.closable) return 0;
      break;
    case WM_DESTROY: {
      KillTimer(hwnd, kRevealTimer);
      SetMenu(hwnd, nullptr);  // the bar is the drawn menu's to destroy
      // With the user data cleared, later messages go to the default procedure; asynchronous
      // callbacks that captured the old handle now see it differ and stop.
      SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
      hwnd_ = nullptr;
      if (controller_) std::exchange(controller_, nullptr)->Close();
      view_.reset();
      // documentGone is told before closed, so the view's document is let go before the window's
      // closing is reported.
      if (source_.documentGone) source_.documentGone(viewId_);
      if (source_.closed) source_.closed();
      return 0;
    }
    default:
      break;
  }
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

}  // namespace orvella::shell::win32
