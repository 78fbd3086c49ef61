// A toplevel window of the window table holding one web view.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "config/app_config.h"
#include "shell/app.h"
#include "shell/gtk/gobject_ref.h"
#include "shell/gtk/menus.h"
#include "shell/gtk/navigation_guard.h"
#include "shell/operations.h"
#include "shell/primitives.h"

namespace orvella::shell::gtk {

struct WindowSource {
  std::string url;
  const std::vector<std::string>& pageScripts;
  const config::RgbaImage& icon;
  const NavigationPolicy& navigation;
  OpenElsewhere openElsewhere;
  // Called when the view's document goes away: another replaces it, or the window closes.
  std::function<void(ViewId)> documentGone;
};

class WebWindow final : public Window {
 public:
  // Creates the window, starts loading `source.url` and shows it when the entry asks for that.
  static Result<std::unique_ptr<WebWindow>> create(GtkApplication* app, WebKitWebContext* web,
                                                   const config::WindowConfig& entry,
                                                   const WindowSource& source);

  ~WebWindow() override;
  WebWindow(const WebWindow&) = delete;
  WebWindow& operator=(const WebWindow&) = delete;

  const std::string& label() const override { return label_; }
  Result<> show() override;
  Result<> focus() override;

  bool isOpen() const { return open_; }
  ViewId viewId() const { return viewId_; }
  GtkWindow* gtkWindow() const { return window_.get(); }
  WebKitWebView* webView() const { return view_.get(); }
  const config::WindowConfig& entry() const { return entry_; }
  void runScript(const std::string& source);
  // Shows `menu` as the window's menu bar (none takes it away); choices go to `chosen`.
  void setMenuBar(std::shared_ptr<const MenuNode> menu, MenuChosen chosen);
  // Draws the menu bar again from its menu.
  void redrawMenuBar();
  // Pops `menu` up at `at` in the web view (logical units), or where the pointer is.
  Result<> popUpMenu(std::shared_ptr<const MenuNode> menu, std::optional<ScreenPoint> at,
                     const MenuChosen& chosen);
  void close();

 private:
  WebWindow(const config::WindowConfig& entry, Ref<GtkWindow> window, Ref<WebKitWebView> view,
            NavigationGuard navigation, std::function<void(ViewId)> documentGone,
            GtkWidget* menuBar);
  void showOnceLoaded();
  void reveal();

  static constexpr guint kRevealLimitMs = 3000;

  std::string label_;
  ViewId viewId_;
  std::function<void(ViewId)> documentGone_;
  const config::WindowConfig& entry_;
  Ref<GtkWindow> window_;
  Ref<WebKitWebView> view_;
  NavigationGuard navigation_;
  bool open_ = true;
  bool revealPending_ = false;
  guint revealLimit_ = 0;  // the timer that shows the window if loading takes too long
  ScopedSignal destroyed_;
  ScopedSignal loaded_;
  ScopedSignal committed_;
  GtkWidget* menuBar_ = nullptr;  // in the window, above the view; hidden while it has no menu
  std::shared_ptr<const MenuNode> menuBarMenu_;
  MenuChosen menuBarChosen_;
  std::vector<ScopedSignal> menuBarSignals_;
  MenuPopup popup_;
};

}  // namespace orvella::shell::gtk
