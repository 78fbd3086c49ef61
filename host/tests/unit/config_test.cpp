/*
 * Checks what buildAppConfig produces: the content security policy, the product identity, the
 * single main window and the embedded icons. It also covers the errors it returns for a bad
 * version or development URL. The parsers parseSemVer and parseUrl are then exercised directly
 * with accepted and refused inputs.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "config/app_config.h"

namespace orvella::config {
namespace {

TEST(AppConfig, BuildsThePolicyFromTheSettings) {
  const auto config = buildAppConfig();
  ASSERT_TRUE(config) << config.error();
  // The expected policy is joined by string-literal concatenation with the service origin and
  // storage pattern macros, so it follows whatever the build defines for them.
  EXPECT_EQ(config->contentSecurityPolicy,
            "default-src 'self'; connect-src 'self' " ORVELLA_SERVICE_ORIGIN
            " " ORVELLA_STORAGE_PATTERN
            "; img-src 'self' https: data:; style-src 'self' 'unsafe-inline'");
}

TEST(AppConfig, HoldsTheIdentityAndTheMainWindow) {
  const auto config = buildAppConfig();
  ASSERT_TRUE(config) << config.error();
  EXPECT_EQ(config->productName, "Orvella Drive");
  EXPECT_EQ(config->identifier, "it.orvella.drive");
  // Major, minor and patch, then empty pre-release and build identifier lists.
  EXPECT_EQ(config->package.version, (SemVer{1, 0, 0, {}, {}}));
  EXPECT_EQ(config->package.packageName, "orvella-drive");
  // Scheme, host, optional port, then the rest of the address after the host.
  EXPECT_EQ(config->build.devUrl, (Url{"http", "localhost", 1421, "/"}));

  ASSERT_EQ(config->windows.size(), 1u);
  const WindowConfig& window = config->windows[0];
  EXPECT_EQ(window.label, "main");
  EXPECT_EQ(window.title, "Orvella Drive");
  EXPECT_EQ(window.document, "index.html");
  EXPECT_EQ(std::vector({window.width, window.height, window.minWidth, window.minHeight}),
            std::vector({900, 620, 600, 400}));
  // All four optional bounds and position fields are unset.
  EXPECT_FALSE(window.maxWidth || window.maxHeight || window.x || window.y);
  EXPECT_TRUE(window.createAtStart && window.center && window.resizable && window.visible &&
              window.decorations);
  EXPECT_FALSE(window.hostHandlesFileDrops || window.incognito || window.useHttpsScheme ||
               window.fullscreen || window.transparent || window.zoomHotkeysEnabled);
}

TEST(AppConfig, EmbedsTheIconsAsRgba) {
  const auto config = buildAppConfig();
  ASSERT_TRUE(config) << config.error();
  for (const RgbaImage& image : {config->trayIcon.icon, config->windowIcon}) {
    EXPECT_EQ(image.width, 256u);
    EXPECT_EQ(image.height, 239u);
    // 256 x 239 pixels at 4 bytes each: 256 * 239 * 4 = 244 736.
    ASSERT_EQ(image.rgba.size(), 244'736u);
    // Drawn art: some pixels opaque, and not one flat colour.
    EXPECT_TRUE(std::ranges::any_of(image.rgba, [](std::uint8_t byte) { return byte == 255; }));
    EXPECT_NE(std::ranges::count(image.rgba, image.rgba[0]), std::ssize(image.rgba));
  }
  EXPECT_TRUE(config->trayIcon.iconAsTemplate);
  EXPECT_TRUE(config->trayIcon.menuOnLeftClick);
  EXPECT_EQ(config->bundleIcons.back(), "icons/icon.ico");
}

TEST(AppConfig, RefusesABadVersionOrDevelopmentUrl) {
  // The error names the bad setting, quotes the refused text, then gives the parser's reason.
  EXPECT_EQ(buildAppConfig("1.0", "http://localhost:1421/").error(),
            "invalid version: \"1.0\": the core version must be three numbers separated by dots");
  EXPECT_EQ(buildAppConfig("1.0.0", "http://").error(),
            "invalid development URL: \"http://\": has an empty host");
}

TEST(SemVer, ParsesVersions) {
  EXPECT_EQ(*parseSemVer("1.0.0"), (SemVer{1, 0, 0, {}, {}}));
  EXPECT_EQ(*parseSemVer("0.0.0"), (SemVer{0, 0, 0, {}, {}}));
  // Pre-release identifiers follow the hyphen and build identifiers the plus, each split at dots.
  // 007 is kept because build identifiers may have leading zeros, while 1.0.0-01 below is refused.
  EXPECT_EQ(*parseSemVer("10.20.30-alpha.1.x-y+build.007"),
            (SemVer{10, 20, 30, {"alpha", "1", "x-y"}, {"build", "007"}}));
  // 0A is alphanumeric, so its leading zero is allowed.
  EXPECT_EQ(*parseSemVer("1.0.0-0A.is.legal"), (SemVer{1, 0, 0, {"0A", "is", "legal"}, {}}));
  // 2^64 - 1 is accepted as the major version. One more, in the refused list below, overflows.
  EXPECT_EQ(parseSemVer("18446744073709551615.0.0")->major, 18446744073709551615u);
}

TEST(SemVer, RefusesWhatIsNotAVersion) {
  // Refused here: leading zeros in core numbers or numeric pre-release identifiers, missing or
  // empty parts, characters outside ASCII letters, digits and hyphens, a leading v or sign,
  // surrounding spaces, and a trailing newline.
  for (std::string_view text : {"",
                                "1",
                                "1.0",
                                "1.0.0.0",
                                "1..0",
                                "01.0.0",
                                "1.00.0",
                                "1.0.0-",
                                "1.0.0-01",
                                "1.0.0+",
                                "1.0.0-a..b",
                                "1.0.0+a_b",
                                "1.0.0-ä",
                                "v1.0.0",
                                " 1.0.0",
                                "1.0.0 ",
                                "1.0.-1",
                                "+1.0.0",
                                "18446744073709551616.0.0",
                                "1.0.0\n"}) {
    EXPECT_FALSE(parseSemVer(text)) << text;
  }
}

TEST(Url, ParsesAbsoluteUrls) {
  // Scheme and host are lowercased, a missing port stays unset, and no path leaves rest empty.
  EXPECT_EQ(*parseUrl("HTTPS://Example.COM"), (Url{"https", "example.com", std::nullopt, ""}));
  // User info is dropped, a bracketed IPv6 host keeps its brackets, and rest keeps path, query and
  // fragment together.
  EXPECT_EQ(*parseUrl("http://user@[::1]:8080/x?y#z"), (Url{"http", "[::1]", 8080, "/x?y#z"}));
  // An empty port after the colon counts as no port.
  EXPECT_EQ(*parseUrl("http://h:/"), (Url{"http", "h", std::nullopt, "/"}));
  // Without //, the host is empty and everything after the colon goes into rest.
  EXPECT_EQ(*parseUrl("mailto:ann@example.it"),
            (Url{"mailto", "", std::nullopt, "ann@example.it"}));
  // Braces in rest are kept as written.
  EXPECT_EQ(parseUrl("http://a/q?t={{target}}")->rest, "/q?t={{target}}");
}

TEST(Url, RefusesWhatIsNotAUrl) {
  // Refused: no scheme, a scheme starting with a digit, empty or malformed hosts, ports over 65535
  // or with non-digits, unclosed or invalid brackets, and spaces, tabs, angle brackets or percent
  // signs in the host.
  for (std::string_view text :
       {"", "localhost", "://x", "1http://x", "http:", "http:/x", "http://", "http://:80/",
        "http://host:65536/", "http://host:12a/", "http://host:-1/", "http://[::1", "http://[zz]/",
        "http://[::1]x/", "http://ho st/", "http://a\tb/", "http://a<b/", "http://a%b/"}) {
    EXPECT_FALSE(parseUrl(text)) << text;
  }
}

}  // namespace
}  // namespace orvella::config
