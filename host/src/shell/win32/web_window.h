// A top-level window of the window table holding one web view.
#pragma once

#include <windows.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "config/app_config.h"
#include "shell/app.h"
#include "shell/operations.h"
#include "shell/primitives.h"
#include "shell/win32/com.h"
#include "shell/win32/icons.h"
#include "shell/win32/menus.h"

namespace orvella::shell::win32 {

using OpenElsewhere = std::function<void(std::string_view address)>;

// Answers a request of the window's view to the page's scheme.
using RequestAnswer =
    std::function<HRESULT(ICoreWebView2* view, ICoreWebView2WebResourceRequestedEventArgs* args)>;

struct WindowSource {
  std::string url;
  const std::vector<std::string>& pageScripts;
  const config::RgbaImage& icon;
  const NavigationPolicy& navigation;
  OpenElsewhere openElsewhere;
  std::wstring requestFilter;  // the page's scheme, as the view filters requests
  RequestAnswer answer;
  // Called when the view's document goes away: another replaces it, or the window closes.
  std::function<void(ViewId)> documentGone;
  // Called when the window has been destroyed.
  std::function<void()> closed;
  // Called when the web view could not be made in the window.
  std::function<void(std::string error)> viewFailed;
};

class WebWindow final : public Window {
 public:
  // Creates the window; it is shown when the entry asks for that, once its page has loaded.
  static Result<std::unique_ptr<WebWindow>> create(const config::WindowConfig& entry,
                                                   WindowSource source);

  ~WebWindow() override;
  WebWindow(const WebWindow&) = delete;
  WebWindow& operator=(const WebWindow&) = delete;

  // Makes the window's web view in `environment` and starts loading the page.
  void attach(ComPtr<ICoreWebView2Environment> environment);

  const std::string& label() const override { return label_; }
  Result<> show() override;
  Result<> focus() override;

  bool isOpen() const { return hwnd_ != nullptr; }
  HWND hwnd() const { return hwnd_; }
  ViewId viewId() const { return viewId_; }
  ICoreWebView2* webView() const { return view_.get(); }
  ICoreWebView2Controller* controller() const { return controller_.get(); }
  const config::WindowConfig& entry() const { return entry_; }
  // The window's DPI over the system's 96.
  double scale() const;

  void runScript(const std::string& source);
  // Shows `menu` as the window's menu bar (none takes it away); choices go to `chosen`.
  void setMenuBar(std::shared_ptr<const MenuNode> menu, MenuChosen chosen);
  void redrawMenuBar();
  // Pops `menu` up at `at` in the web view (logical units), or where the pointer is.
  Result<> popUpMenu(std::shared_ptr<const MenuNode> menu, std::optional<ScreenPoint> at,
                     const MenuChosen& chosen);
  // Closes the web view's controller, then destroys the window.
  void close();

 private:
  WebWindow(const config::WindowConfig& entry, WindowSource source);
  static LRESULT CALLBACK procedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
  LRESULT handle(UINT message, WPARAM wParam, LPARAM lParam);
  void onControllerCreated(ComPtr<ICoreWebView2Controller> controller);
  void addHandlers();
  void addScriptsThenLoad(std::size_t next);
  void fitView();
  void reveal();
  void applyIcons();

  static constexpr UINT kRevealLimitMs = 3000;
  static constexpr UINT_PTR kRevealTimer = 1;

  std::string label_;
  ViewId viewId_;
  const config::WindowConfig& entry_;
  WindowSource source_;
  HWND hwnd_ = nullptr;
  OwnedIcon bigIcon_;
  OwnedIcon smallIcon_;
  ComPtr<ICoreWebView2Environment> environment_;
  ComPtr<ICoreWebView2Controller> controller_;
  ComPtr<ICoreWebView2> view_;
  bool revealPending_ = false;
  bool loaded_ = false;
  std::shared_ptr<const MenuNode> menuBarMenu_;
  MenuChosen menuBarChosen_;
  DrawnMenu menuBar_;
};

}  // namespace orvella::shell::win32
