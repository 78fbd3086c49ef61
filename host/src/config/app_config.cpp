#include "config/app_config.h"

#include "config/embedded_images.h"
#include "config/settings.h"

namespace orvella::config {

namespace {

constexpr std::string_view kProductName = "Orvella Drive";
constexpr std::string_view kVersion = "1.0.0";
constexpr std::string_view kIdentifier = "it.orvella.drive";
constexpr std::string_view kDevUrl = "http://localhost:1421/";
constexpr std::string_view kUpdateQuery =
    "/api/updates?target={{target}}&arch={{arch}}&current_version={{current_version}}";

WindowConfig mainWindow() {
  return {
      .label = std::string(kMainWindowLabel),
      .createAtStart = true,
      .document = "index.html",
      .title = std::string(kProductName),
      .width = 900,
      .height = 620,
      .minWidth = 600,
      .minHeight = 400,
      .maxWidth = std::nullopt,
      .maxHeight = std::nullopt,
      .x = std::nullopt,
      .y = std::nullopt,
      .center = true,
      .resizable = true,
      .maximizable = true,
      .minimizable = true,
      .closable = true,
      .fullscreen = false,
      .maximized = false,
      .visible = true,
      .focus = true,
      .focusable = true,
      .decorations = true,
      .shadow = true,
      .transparent = false,
      .alwaysOnTop = false,
      .alwaysOnBottom = false,
      .skipTaskbar = false,
      .visibleOnAllWorkspaces = false,
      .contentProtected = false,
      .hostHandlesFileDrops = false,
      .incognito = false,
      .useHttpsScheme = false,
      .zoomHotkeysEnabled = false,
      .devtools = std::nullopt,
  };
}

}  // namespace

std::expected<AppConfig, std::string> buildAppConfig() { return buildAppConfig(kVersion, kDevUrl); }

std::expected<AppConfig, std::string> buildAppConfig(std::string_view version,
                                                     std::string_view devUrl) {
  auto parsedVersion = parseSemVer(version);
  if (!parsedVersion) return std::unexpected("invalid version: " + parsedVersion.error());
  auto parsedDevUrl = parseUrl(devUrl);
  if (!parsedDevUrl) return std::unexpected("invalid development URL: " + parsedDevUrl.error());

  const RgbaImage trayImage{generated::kTrayIconRgba, kIconWidth, kIconHeight};
  const RgbaImage windowImage{generated::kWindowIconRgba, kIconWidth, kIconHeight};
  return AppConfig{
      .productName = std::string(kProductName),
      .version = std::string(version),
      .identifier = std::string(kIdentifier),
      .mainBinaryName = std::nullopt,
      .package =
          {
              .name = std::string(kProductName),
              .version = std::move(*parsedVersion),
              .authors = "orvella",
              .description = "Orvella Drive Desktop Client",
              .packageName = "orvella-drive",
          },
      .windows = {mainWindow()},
      .contentSecurityPolicy = std::string(generated::kContentSecurityPolicy),
      .trayIcon = {.icon = trayImage, .iconAsTemplate = true, .menuOnLeftClick = true},
      .windowIcon = windowImage,
      .build = {.devUrl = std::move(*parsedDevUrl), .pageDist = "../dist"},
      .bundleIcons = {"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png",
                      "icons/icon.icns", "icons/icon.ico"},
      .updater =
          {
              .endpoints = {std::string(generated::kServiceOrigin) + std::string(kUpdateQuery)},
              .pubkey = std::string(generated::kUpdatePublicKey),
          },
  };
}

}  // namespace orvella::config
