// The application on GTK 3 and WebKitGTK: a GtkApplication whose windows each hold a web view.
#include <glib/gstdio.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "shell/gtk/gobject_ref.h"
#include "shell/gtk/page_scheme.h"
#include "shell/gtk/web_window.h"
#include "shell/platform.h"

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

class GtkShellApp final : public App {
 public:
  explicit GtkShellApp(AppParts parts) : parts_(std::move(parts)) {}

  Result<int> run() override {
    // Every start is a process of its own: no single-instance rule, so no unique bus name.
    app_ = Ref<GtkApplication>::adopt(
        gtk_application_new(parts_.context.config.identifier.c_str(), G_APPLICATION_NON_UNIQUE));
    activated_ = ScopedSignal::connect<void(GApplication*)>(app_.get(), "activate",
                                                            [this](GApplication*) { onReady(); });
    running_ = true;
    const int status = g_application_run(G_APPLICATION(app_.get()), 0, nullptr);
    running_ = false;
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

  Result<> emit(std::string_view name, std::string_view jsonPayload) override {
    const std::string script = "window.dispatchEvent(new CustomEvent(" +
                               jsonString(std::string(kEventPrefix) + std::string(name)) +
                               ", {detail: JSON.parse(" + jsonString(jsonPayload) + ")}));";
    for (const auto& window : windows_) window->runScript(script);
    return {};
  }

  bool requestExit(int code) override {
    if (!running_) return false;
    exitCode_ = code;
    g_application_quit(G_APPLICATION(app_.get()));
    return true;
  }

  void cleanUpBeforeExit() override { releaseWindows(); }

  [[noreturn]] void exitNow(int code) override {
    std::fflush(nullptr);
    std::_Exit(code);
  }

 private:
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
      auto window = WebWindow::create(app_.get(), *web, entry,
                                      {documentUrl(parts_.context.page, entry.document),
                                       parts_.pageScripts, config.windowIcon});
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
    registerPageScheme(web_.get(), parts_.context.page);
    return web_.get();
  }

  AppParts parts_;
  Ref<GtkApplication> app_;
  Ref<WebKitWebContext> web_;
  std::vector<std::unique_ptr<WebWindow>> windows_;
  ScopedSignal activated_;
  std::optional<Error> setupFailure_;
  std::optional<int> exitCode_;  // set by requestExit
  bool running_ = false;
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
