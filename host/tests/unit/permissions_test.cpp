// The capability main-window-access, the allow-list it resolves into, and the check.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "config/origin.h"
#include "permissions/capability.h"

namespace orvella::permissions {
namespace {

const config::Origin& local() {
  static const config::Origin origin = *config::originOf("orvella://localhost");
  return origin;
}

std::string nameOf(const Operation& operation) {
  return std::string(operation.area) + "." + std::string(operation.name);
}

// The nine default sets in order, then start dragging and the shell-open service's open.
const std::vector<std::string> kGranted = {
    // paths (8)
    "path.standard-folder", "path.resolve", "path.normalise", "path.join", "path.folder",
    "path.extension", "path.base-name", "path.is-absolute",
    // events (4)
    "event.listen", "event.unlisten", "event.emit", "event.emit-to",
    // window (26)
    "window.inner-position", "window.outer-position", "window.inner-size", "window.outer-size",
    "window.scale-factor", "window.title", "window.theme", "window.is-fullscreen",
    "window.is-minimised", "window.is-maximised", "window.is-focused", "window.is-decorated",
    "window.is-resizable", "window.is-maximisable", "window.is-minimisable", "window.is-closable",
    "window.is-visible", "window.is-enabled", "window.is-always-on-top", "window.list",
    "window.current-monitor", "window.primary-monitor", "window.monitor-from-point",
    "window.available-monitors", "window.cursor-position", "window.toggle-maximise",
    // web view (4)
    "webview.list", "webview.position", "webview.size", "webview.toggle-devtools",
    // application (7)
    "app.name", "app.version", "app.identifier", "app.bundle-type", "app.shell-version",
    "app.register-listener", "app.remove-listener",
    // images (5)
    "image.from-bytes", "image.from-file", "image.from-rgba", "image.rgba", "image.size",
    // resources (1)
    "resources.release",
    // menus (22)
    "menu.new", "menu.append", "menu.prepend", "menu.insert", "menu.remove", "menu.remove-at",
    "menu.items", "menu.get", "menu.popup", "menu.set-as-app-menu", "menu.set-as-window-menu",
    "menu.text", "menu.set-text", "menu.is-enabled", "menu.set-enabled", "menu.is-checked",
    "menu.set-checked", "menu.set-accelerator", "menu.set-icon", "menu.set-as-help-menu",
    "menu.set-as-windows-menu", "menu.set-native-icon",
    // tray (11)
    "tray.new", "tray.get-by-id", "tray.remove-by-id", "tray.set-icon", "tray.set-menu",
    "tray.set-tooltip", "tray.set-title", "tray.set-visible", "tray.set-temp-dir",
    "tray.set-icon-as-template", "tray.set-menu-on-left-click",
    // start dragging (1), shell-open (1)
    "window.start-dragging", "shell-open.open"};

TEST(AllowList, HoldsExactlyTheNinetyGrantsOfTheCapability) {
  const Capability& capability = mainWindowAccess();
  EXPECT_EQ(capability.identifier, "main-window-access");
  ASSERT_EQ(capability.windows.size(), 1u);
  EXPECT_EQ(capability.windows[0], "main");
  EXPECT_TRUE(capability.webViews.empty());
  EXPECT_TRUE(capability.localOriginOnly);
  const std::vector<std::string> sets(capability.permissions.begin(), capability.permissions.end());
  EXPECT_EQ(sets, (std::vector<std::string>{"default:path", "default:event", "default:window",
                                            "default:webview", "default:app", "default:image",
                                            "default:resources", "default:menu", "default:tray",
                                            "window:start-dragging", "shell-open:open"}));

  ASSERT_EQ(kGranted.size(), 90u);
  std::vector<std::string> names;
  for (const Grant& grant : allowList()) {
    names.push_back(nameOf(grant.operation));
    EXPECT_EQ(grant.window, "main") << names.back();
    EXPECT_TRUE(grant.webView.empty()) << names.back();
    EXPECT_TRUE(grant.localOrigin) << names.back();
    EXPECT_TRUE(grant.scope.empty()) << names.back();
  }
  EXPECT_EQ(names, kGranted);
}

TEST(AllowList, AdmitsEveryGrantForTheMainWindowFromTheLocalOrigin) {
  for (const Grant& grant : allowList()) {
    EXPECT_TRUE(isAllowed(grant.operation, {"main", "orvella://localhost"}, local()))
        << nameOf(grant.operation);
  }
}

TEST(AllowList, RefusesEveryGrantForAnotherWindowOrOrigin) {
  const Caller others[] = {
      {"secondary", "orvella://localhost"},
      {"Main", "orvella://localhost"},
      {"", "orvella://localhost"},
      {"main", "null"},
      {"main", ""},
      {"main", "https://example.org"},
      {"main", "http://localhost"},
      {"main", "orvella://localhost:1"},
      {"main", "orvella://user@localhost"},
      {"main", "orvella://localhost."},
      {"main", "orvella://localhost/"},
      {"main", "orvella://other"},
  };
  for (const Grant& grant : allowList()) {
    for (const Caller& caller : others) {
      EXPECT_FALSE(isAllowed(grant.operation, caller, local()))
          << nameOf(grant.operation) << " from " << caller.window << " at " << caller.origin;
    }
  }
}

TEST(AllowList, RefusesTheUpdateServiceAndEveryUnknownOperationByName) {
  const Operation refused[] = {
      {"updater", "check"},
      {"updater", "download"},
      {"updater", "install"},
      {"updater", "download-and-install"},
      {"window", "set-position"},
      {"window", "close"},
      {"window", "hide"},
      {"window", "set-focus"},
      {"shell-open", "execute"},
      {"path", ""},
      {"", "open"},
      {"Window", "title"},
      {"window", "title "},
  };
  for (const Operation& operation : refused) {
    EXPECT_FALSE(isAllowed(operation, {"main", "orvella://localhost"}, local()))
        << nameOf(operation);
    EXPECT_EQ(refusal(operation), nameOf(operation) + " not allowed");
  }
}

}  // namespace
}  // namespace orvella::permissions
