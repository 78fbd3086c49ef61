// The application on GTK 3 and WebKitGTK: a GtkApplication whose windows each hold a web view.
#include <glib/gstdio.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "config/origin.h"
#include "shell/gtk/automation.h"
#include "shell/gtk/gobject_ref.h"
#include "shell/gtk/page_scheme.h"
#include "shell/gtk/primitives.h"
#include "shell/gtk/tray_icons.h"
#include "shell/gtk/web_window.h"
#include "shell/page_objects.h"
#include "shell/platform.h"
#include "shell/shell_commands.h"

namespace orvella::shell::gtk {
namespace {

// A JSON string literal, which is also a JavaScript one.
std::string jsonString(std::string_view text) {
  std::string out = "\"";
  for (const char c : text) {
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (static_cast<unsigned char>(c) < 0x20) {
          constexpr char kHex[] = "0123456789abcdef";
          out += "\\u00";
          out += kHex[(c >> 4) & 0xf];
          out += kHex[c & 0xf];
        } else {
          out += c;
        }
    }
  }
  return out + "\"";
}

// Creates the folder `path` for the user alone, or takes an existing one back from the group and
// others: web storage holds the page's sign-in token, and the cache what the page showed.
Result<> makePrivateFolder(const char* path, std::string_view kind) {
  const auto failure = [&](std::string_view what) {
    return std::unexpected(std::string(what) + " the web " + std::string(kind) + " folder " + path +
                           ": " + g_strerror(errno));
  };
  if (g_mkdir_with_parents(path, 0700) != 0) return failure("unable to create");
  GStatBuf info;
  if (g_stat(path, &info) != 0) return failure("unable to read");
  if ((info.st_mode & 0077) != 0 && g_chmod(path, 0700) != 0) return failure("unable to restrict");
  return {};
}

class GtkShellApp final : public App, public MenuHost {
 public:
  explicit GtkShellApp(AppParts parts)
      : parts_(std::move(parts)),
        schemes_{parts_.context.page, parts_.gate,
                 [this](WebKitWebView* view) { return commandTarget(view); }} {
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
    const char* id = parts_.context.config.identifier.c_str();
    // The desktop links windows to the launcher by this name: the X11 class and instance of
    // every window, and the Wayland application id, are the application identifier, as is the
    // desktop entry's name. GTK sets the class when it starts, so it is set again in onReady.
    g_set_prgname(id);
    // Every start is a process of its own: no single-instance rule, so no unique bus name.
    app_ = Ref<GtkApplication>::adopt(gtk_application_new(id, G_APPLICATION_NON_UNIQUE));
    activated_ = ScopedSignal::connect<void(GApplication*)>(app_.get(), "activate",
                                                            [this](GApplication*) { onReady(); });
    running_ = true;
    const int status = g_application_run(G_APPLICATION(app_.get()), 0, nullptr);
    running_ = false;
    if (redraw_ != 0) g_source_remove(std::exchange(redraw_, 0));
    objects_.clear();  // the pages' icons, before the tray part they are shown through
    trays_.clear();
    releaseWindows();
    activated_.reset();
    app_.reset();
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
    const auto listeners = objects_.listenersOf(name);
    if (std::ranges::find(listeners, target->viewId()) != listeners.end()) {
      target->runScript(eventScript(name, jsonPayload));
    }
    return {};
  }

  Result<> openWithDefaultHandler(std::string_view address) override {
    const std::string uri(address);
    GdkDisplay* display = gdk_display_get_default();
    auto launch = Ref<GdkAppLaunchContext>::adopt(
        display != nullptr ? gdk_display_get_app_launch_context(display) : nullptr);
    g_app_info_launch_default_for_uri_async(uri.c_str(),
                                            launch ? G_APP_LAUNCH_CONTEXT(launch.get()) : nullptr,
                                            nullptr, &onLaunched, nullptr);
    return {};
  }

  bool requestExit(int code) override {
    if (!running_) return false;
    exitCode_ = code;
    g_application_quit(G_APPLICATION(app_.get()));
    return true;
  }

  void cleanUpBeforeExit() override {
    objects_.clear();
    trays_.clear();
    releaseWindows();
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

  // Drawn again on the loop's next turn: a change may come from a choice in the very menu.
  void menusChanged() override {
    if (redraw_ != 0) return;
    redraw_ = g_idle_add(
        [](gpointer self) -> gboolean {
          auto* app = static_cast<GtkShellApp*>(self);
          app->redraw_ = 0;
          for (const auto& window : app->windows_) window->redrawMenuBar();
          app->trays_.menusChanged();
          return G_SOURCE_REMOVE;
        },
        this);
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

  static void onLaunched(GObject*, GAsyncResult* result, gpointer) {
    g_autoptr(GError) error = nullptr;
    if (!g_app_info_launch_default_for_uri_finish(result, &error)) {
      // The address may carry a signed download link, and GIO's message may quote it: only the
      // kind of failure is logged.
      g_warning("the system's default handler could not open an address (%s %d)",
                g_quark_to_string(error->domain), error->code);
    }
  }

  // The window of the view that sent a command request, and the operations offered to its
  // page over the primitives of that window.
  std::optional<CommandTarget> commandTarget(WebKitWebView* view) {
    for (const auto& window : windows_) {
      if (!window->isOpen() || window->webView() != view) continue;
      auto platform = std::make_shared<GtkShellPlatform>(*window, windows_, *this);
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
    gdk_set_program_class(parts_.context.config.identifier.c_str());
    if (auto created = createStartWindows(); !created) return fail(created.error());
    Result<> setUp;
    try {
      setUp = parts_.setup(*this);
    } catch (const std::exception& e) {
      setUp = std::unexpected(e.what());
    }
    if (!setUp) fail("error encountered during setup hook: " + setUp.error());
  }

  // Destroys the windows with their web views, then the web context: the end of the loop and an
  // exit on request leave nothing of WebKit behind, and no request reaches the page server after.
  void releaseWindows() {
    for (const auto& window : windows_) window->close();
    windows_.clear();
    web_.reset();
  }

  void fail(Error error) {
    setupFailure_ = std::move(error);
    g_application_quit(G_APPLICATION(app_.get()));
  }

  Result<> createStartWindows() {
    const auto& config = parts_.context.config;
    for (const auto& entry : config.windows) {
      if (!entry.createAtStart) continue;
      auto web = webContext();
      if (!web) return std::unexpected(web.error());
      auto window = WebWindow::create(
          app_.get(), *web, entry,
          {documentUrl(parts_.context.page, entry.document), parts_.pageScripts, config.windowIcon,
           parts_.navigation,
           [this](std::string_view address) { (void)openWithDefaultHandler(address); },
           [this](ViewId view) { objects_.documentGone(view); }});
      if (!window) return std::unexpected(window.error());
      windows_.push_back(std::move(*window));
    }
    return {};
  }

  // The one web context of the windows, made with the first window. Its storage persists in
  // the user's data folder under the application identifier.
  Result<WebKitWebContext*> webContext() {
    if (web_) return web_.get();
    const char* id = parts_.context.config.identifier.c_str();
    g_autofree gchar* dataDir = g_build_filename(g_get_user_data_dir(), id, nullptr);
    if (auto made = makePrivateFolder(dataDir, "data"); !made) return std::unexpected(made.error());
    g_autofree gchar* cacheDir = g_build_filename(g_get_user_cache_dir(), id, nullptr);
    if (auto made = makePrivateFolder(cacheDir, "cache"); !made) {
      return std::unexpected(made.error());
    }
    auto storage = Ref<WebKitWebsiteDataManager>::adopt(webkit_website_data_manager_new(
        "base-data-directory", dataDir, "base-cache-directory", cacheDir, nullptr));
    web_ = Ref<WebKitWebContext>::adopt(
        webkit_web_context_new_with_website_data_manager(storage.get()));
    // One page from memory, never navigated away from: the caches of a browser (pages kept for
    // going back, decoded resources of pages visited before) would only hold memory.
    webkit_web_context_set_cache_model(web_.get(), WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
    // The page's own origin may show notifications (the end of an upload run in the
    // background); no other origin may, and none is asked (see refusePermission).
    WebKitSecurityOrigin* own =
        webkit_security_origin_new_for_uri(parts_.context.page.baseUrl.c_str());
    GList allowed{own, nullptr, nullptr};
    webkit_web_context_initialize_notification_permissions(web_.get(), &allowed, nullptr);
    webkit_security_origin_unref(own);
    registerPageScheme(web_.get(), schemes_);
    allowAutomation(web_.get(), parts_.context.config, [this]() -> WebKitWebView* {
      auto* main = static_cast<WebWindow*>(window("main"));
      return main != nullptr ? main->webView() : nullptr;
    });
    return web_.get();
  }

  AppParts parts_;
  PageObjects objects_;  // goes after the windows, which report to it as they close
  SchemeHandlers schemes_;
  Ref<GtkApplication> app_;
  Ref<WebKitWebContext> web_;
  std::vector<std::unique_ptr<WebWindow>> windows_;
  ScopedSignal activated_;
  std::optional<Error> setupFailure_;
  std::optional<int> exitCode_;  // set by requestExit
  bool running_ = false;
  unsigned redraw_ = 0;  // the idle source that draws the menus again
  TrayIcons trays_;      // goes first: its handlers use the application
};

}  // namespace
}  // namespace orvella::shell::gtk

namespace orvella::shell {

Result<std::unique_ptr<App>> createPlatformApp(AppParts parts) {
  // Checked here so that the host reports a missing display itself: GTK's own start-up would
  // print a warning of its own and end the process.
  if (!gtk_init_check(nullptr, nullptr)) {
    const char* display = gdk_get_display_arg_name();  // --display only
    if (display == nullptr) display = g_getenv("DISPLAY");
    return std::unexpected(std::string("cannot open display") +
                           (display != nullptr ? std::string(" ") + display : std::string()));
  }
  return std::make_unique<gtk::GtkShellApp>(std::move(parts));
}

}  // namespace orvella::shell
