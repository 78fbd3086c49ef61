// The application on Windows: a message loop on the main thread whose windows each hold a
// WebView2 web view, one environment of the runtime for all of them, and the notification-area
// icons.
// clang-format off: the system's headers ask for windows.h first.
#include <windows.h>
#include <objbase.h>
#include <shellapi.h>
// clang-format on

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "config/origin.h"
#include "shell/page_objects.h"
#include "shell/platform.h"
#include "shell/shell_commands.h"
#include "shell/win32/folders.h"
#include "shell/win32/page_scheme.h"
#include "shell/win32/primitives.h"
#include "shell/win32/text.h"
#include "shell/win32/tray_icons.h"
#include "shell/win32/web_window.h"
#include "shell/win32/webview2_loader.h"

namespace orvella::shell::win32 {
namespace {

// A JSON string literal, which is also a JavaScript one.
std::string jsonString(std::string_view text) {
  return Json(std::string(text)).dump(-1, ' ', false, Json::error_handler_t::replace);
}

// Each monitor's own DPI, so that the window is drawn sharp at every scale. Set here as well as
// in the program's manifest, for a program started without it (the tests' runner).
void becomeDpiAware() {
  using SetContext = BOOL(WINAPI*)(DPI_AWARENESS_CONTEXT);
  const auto set = reinterpret_cast<SetContext>(reinterpret_cast<void*>(
      GetProcAddress(GetModuleHandleW(L"user32.dll"), "SetProcessDpiAwarenessContext")));
  if (set != nullptr) set(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2);
}

class Win32ShellApp final : public App, public MenuHost {
 public:
  explicit Win32ShellApp(AppParts parts)
      : parts_(std::move(parts)),
        schemes_{parts_.context.page, parts_.gate,
                 [this](ICoreWebView2* view) { return commandTarget(view); }} {
    if (!parts_.navigation.navigation) {
      // Without a policy of the application's, windows stay on the start address's origin.
      parts_.navigation.navigation =
          [start = config::originOf(parts_.context.page.baseUrl)](std::string_view address) {
            return start && config::isOnOrigin(address, *start) ? NavigationVerdict::allow
                                                                : NavigationVerdict::refuse;
          };
    }
  }

  Result<int> run() override {
    const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    becomeDpiAware();
    running_ = true;
    onReady();
    MSG message{};
    int status = 0;
    for (;;) {
      const BOOL got = GetMessageW(&message, nullptr, 0, 0);
      if (got == 0) {
        status = static_cast<int>(message.wParam);
        break;
      }
      if (got == -1) break;
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
    running_ = false;
    cleanUpBeforeExit();
    if (SUCCEEDED(com)) CoUninitialize();
    if (setupFailure_) return std::unexpected(*setupFailure_);
    return exitCode_.value_or(status);
  }

  Window* window(std::string_view label) override {
    for (const auto& window : windows_) {
      if (window->isOpen() && window->label() == label) return window.get();
    }
    return nullptr;
  }

  // An event reaches only the views that listen to it.
  Result<> emit(std::string_view name, std::string_view jsonPayload) override {
    for (const ViewId view : objects_.listenersOf(name)) deliver(view, name, jsonPayload);
    return {};
  }

  Result<> emitTo(std::string_view label, std::string_view name,
                  std::string_view jsonPayload) override {
    auto* target = static_cast<WebWindow*>(window(label));
    if (target == nullptr) return std::unexpected("no window " + std::string(label));
    deliver(target->viewId(), name, jsonPayload);
    return {};
  }

  Result<> openWithDefaultHandler(std::string_view address) override {
    const auto opened = reinterpret_cast<INT_PTR>(
        ShellExecuteW(nullptr, L"open", wide(address).c_str(), nullptr, nullptr, SW_SHOWNORMAL));
    if (opened <= 32) {
      // The address may carry a signed download link: only the kind of failure is told.
      return std::unexpected("the system's default handler could not open the address (" +
                             std::to_string(opened) + ")");
    }
    return {};
  }

  bool requestExit(int code) override {
    if (!running_) return false;
    exitCode_ = code;
    PostQuitMessage(code);
    return true;
  }

  // Closes the controllers and the windows, and takes the icons out of the notification area.
  void cleanUpBeforeExit() override {
    ending_ = true;
    objects_.clear();  // the pages' icons, before the tray part they are shown through
    trays_.clear();
    for (const auto& window : windows_) window->close();
    windows_.clear();
    environment_.reset();
  }

  [[noreturn]] void exitNow(int code) override {
    std::fflush(nullptr);
    std::_Exit(code);
  }

  const config::AppConfig& config() const override { return parts_.context.config; }

  MenuChosen chooserFor(ViewId view) override {
    return [this, view](MenuEntry& entry) {
      const auto choice = chooseMenuEntry(objects_, view, entry);
      if (!choice) return;
      deliver(view, choice->event, choice->payload);
      if (entry.kind == MenuEntry::Kind::check) menusChanged();
    };
  }

  Result<std::unique_ptr<ShownTrayIcon>> showTrayIcon(const PageTrayState& state,
                                                      ViewId view) override {
    TrayItemHandlers handlers{
        .pointer =
            [this, view, id = state.id](TrayIcon&, const PointerEvent& event) {
              deliver(view, kTrayEvent, trayEventPayload(id, event));
            },
        .chosen = chooserFor(view)};
    return trays_.showPageIcon(*this, parts_.context.config, state, std::move(handlers));
  }

  // A menu bar is drawn again at once; popup menus are drawn each time they open.
  void menusChanged() override {
    for (const auto& window : windows_) window->redrawMenuBar();
    trays_.menusChanged();
  }

  std::string engineVersion() const override {
    TaskString version;
    if (!environment_ || FAILED(environment_->get_BrowserVersionString(version.put()))) return {};
    return narrow(version.get());
  }

  Result<std::shared_ptr<MenuEntry>> makeMenuItem(MenuEntry item) override {
    return makeCheckedMenuItem(std::move(item));
  }
  Result<std::shared_ptr<const MenuNode>> makeMenu(
      std::vector<std::shared_ptr<MenuEntry>> items) override {
    return makeCheckedMenu(std::move(items));
  }
  Result<TrayIcon*> makeTrayIcon(TrayIconAttributes attributes) override {
    return trays_.makeTrayIcon(*this, parts_.context.config, std::move(attributes));
  }

 private:
  // Runs the event in the page of `view` when it listens to it.
  void deliver(ViewId view, std::string_view name, std::string_view jsonPayload) {
    const auto listeners = objects_.listenersOf(name);
    if (std::ranges::find(listeners, view) == listeners.end()) return;
    for (const auto& window : windows_) {
      if (window->viewId() == view) window->runScript(eventScript(name, jsonPayload));
    }
  }

  static std::string eventScript(std::string_view name, std::string_view jsonPayload) {
    return "window.dispatchEvent(new CustomEvent(" +
           jsonString(std::string(kEventPrefix) + std::string(name)) + ", {detail: JSON.parse(" +
           jsonString(jsonPayload) + ")}));";
  }

  // The window of the view that sent a command request, and the operations offered to its
  // page over the primitives of that window.
  std::optional<CommandTarget> commandTarget(ICoreWebView2* view) {
    for (const auto& window : windows_) {
      if (!window->isOpen() || view == nullptr || window->webView() != view) continue;
      auto platform = std::make_shared<Win32ShellPlatform>(*window, windows_, *this);
      auto lookup =
          commandLookup(parts_.commands, *this, platform.get(), objects_, window->viewId());
      return CommandTarget{window->label(), [platform, lookup = std::move(lookup)](
                                                std::string_view area, std::string_view operation) {
                             return lookup(area, operation);
                           }};
    }
    return std::nullopt;
  }

  void onReady() {
    if (auto created = createStartWindows(); !created) return fail(created.error());
    Result<> setUp;
    try {
      setUp = parts_.setup(*this);
    } catch (const std::exception& e) {
      setUp = std::unexpected(e.what());
    }
    if (!setUp) fail("error encountered during setup hook: " + setUp.error());
  }

  void fail(Error error) {
    if (setupFailure_) return;
    setupFailure_ = std::move(error);
    PostQuitMessage(EXIT_FAILURE);
  }

  // A missing runtime is told to the user as well: it is the one failure of the start that a
  // user can mend, and a program started from Explorer shows its reports to no one.
  void environmentFailed(const EnvironmentFailure& failure) {
    if (failure.runtimeMissing) showRuntimeMissing(nullptr, parts_.context.config.productName);
    fail(failure.message);
  }

  // The runtime first: without one no window is made, and the user sees the message alone.
  Result<> createStartWindows() {
    const auto& config = parts_.context.config;
    const bool any =
        std::ranges::any_of(config.windows, [](const auto& w) { return w.createAtStart; });
    if (!any) return {};
    if (auto started = startEnvironment(); !started) return started;
    for (const auto& entry : config.windows) {
      if (!entry.createAtStart) continue;
      auto window = WebWindow::create(
          entry,
          {.url = documentUrl(parts_.context.page, entry.document),
           .pageScripts = parts_.pageScripts,
           .icon = config.windowIcon,
           .navigation = parts_.navigation,
           .openElsewhere =
               [this](std::string_view address) { (void)openWithDefaultHandler(address); },
           .requestFilter = pageRequestFilter(parts_.context.page),
           .answer =
               [this](ICoreWebView2* view, ICoreWebView2WebResourceRequestedEventArgs* args) {
                 if (!environment_) return E_FAIL;
                 return answerPageRequest(schemes_, environment_.get(), view, args);
               },
           .documentGone = [this](ViewId view) { objects_.documentGone(view); },
           .closed = [this] { windowClosed(); },
           .viewFailed = [this](std::string error) { fail(std::move(error)); }});
      if (!window) return std::unexpected(window.error());
      windows_.push_back(std::move(*window));
    }
    return {};
  }

  // The one environment of the windows' web views, its user data in the user's local data
  // folder under the application identifier.
  Result<> startEnvironment() {
    const auto folder = applicationDataFolder(parts_.context.config.identifier);
    if (!folder) {
      return std::unexpected("unable to create the web view's data folder for " +
                             parts_.context.config.identifier);
    }
    auto failure = createEnvironment(
        *folder, wide(parts_.context.page.scheme),
        [this](ComPtr<ICoreWebView2Environment> environment, const EnvironmentFailure* failed) {
          if (failed != nullptr) return environmentFailed(*failed);
          if (ending_) return;
          environment_ = std::move(environment);
          for (const auto& window : windows_) window->attach(environment_);
        });
    if (failure) {
      if (failure->runtimeMissing) {
        showRuntimeMissing(nullptr, parts_.context.config.productName);
      }
      return std::unexpected(failure->message);
    }
    return {};
  }

  // The last window closed ends the loop; the icons do not keep the program running.
  void windowClosed() {
    if (ending_) return;
    const bool anyOpen =
        std::ranges::any_of(windows_, [](const auto& window) { return window->isOpen(); });
    if (!anyOpen && running_) requestExit(0);
  }

  AppParts parts_;
  TrayIcons trays_;      // goes last: the pages' icons and the handlers refer to it
  PageObjects objects_;  // goes after the windows, which report to it as they close
  SchemeHandlers schemes_;
  ComPtr<ICoreWebView2Environment> environment_;
  std::vector<std::unique_ptr<WebWindow>> windows_;
  std::optional<Error> setupFailure_;
  std::optional<int> exitCode_;  // set by requestExit
  bool running_ = false;
  bool ending_ = false;
};

}  // namespace
}  // namespace orvella::shell::win32

namespace orvella::shell {

Result<std::unique_ptr<App>> createPlatformApp(AppParts parts) {
  return std::make_unique<win32::Win32ShellApp>(std::move(parts));
}

}  // namespace orvella::shell
