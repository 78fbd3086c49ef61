// The application configuration: one read-only record compiled into the executable.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "config/semver.h"
#include "config/url.h"

namespace orvella::config {

struct PackageInfo {
  std::string name;
  SemVer version;
  std::string authors;
  std::string description;
  std::string packageName;
};

// One entry of the window table. A backend applies every setting, or refuses an entry that asks
// for one it cannot honour; every field spells out the value the window is created with.
struct WindowConfig {
  std::string label;
  bool createAtStart;
  std::string document;  // page path under the page origin
  std::string title;
  int width, height;
  int minWidth, minHeight;
  std::optional<int> maxWidth, maxHeight;
  std::optional<int> x, y;
  bool center;
  bool resizable, maximizable, minimizable, closable;
  bool fullscreen, maximized;
  bool visible;
  bool focus, focusable;
  bool decorations;
  bool shadow;
  bool transparent;
  bool alwaysOnTop, alwaysOnBottom, skipTaskbar, visibleOnAllWorkspaces, contentProtected;
  bool hostHandlesFileDrops;  // false: dropped files reach the page
  bool incognito;             // false: web storage persists across starts
  bool useHttpsScheme;        // must never change: web storage belongs to the page origin
  bool zoomHotkeysEnabled;
  std::optional<bool> devtools;  // unset: the shell's release default
};

// Raw 32-bit RGBA pixels, rows top to bottom, no padding.
struct RgbaImage {
  std::span<const std::uint8_t> rgba;
  std::uint32_t width;
  std::uint32_t height;
};

struct TrayIconConfig {
  RgbaImage icon;
  bool iconAsTemplate;
  bool menuOnLeftClick;
};

struct BuildConfig {
  Url devUrl;
  std::string pageDist;  // relative to the host's project folder
};

struct UpdaterConfig {
  std::vector<std::string>
      endpoints;       // URL templates with {{target}}, {{arch}}, {{current_version}}
  std::string pubkey;  // standard Base64 of a minisign public-key text
};

struct AppConfig {
  std::string productName;
  std::string version;  // the text, as configured; package.version holds it parsed
  std::string identifier;
  std::optional<std::string> mainBinaryName;  // unset: the shell's default naming
  PackageInfo package;
  std::vector<WindowConfig> windows;
  std::string contentSecurityPolicy;
  TrayIconConfig trayIcon;
  RgbaImage windowIcon;
  BuildConfig build;
  std::array<std::string_view, 5> bundleIcons;
  UpdaterConfig updater;
};

inline constexpr std::string_view kMainWindowLabel = "main";
inline constexpr std::uint32_t kIconWidth = 256;
inline constexpr std::uint32_t kIconHeight = 239;

// Builds the record from the compiled-in values; a version that is not SemVer 2.0.0 or a
// development URL that is not a URL is a fatal start-up error, returned as its message.
std::expected<AppConfig, std::string> buildAppConfig();

// The same from the two checked texts, so that their failures can be reached.
std::expected<AppConfig, std::string> buildAppConfig(std::string_view version,
                                                     std::string_view devUrl);

}  // namespace orvella::config
