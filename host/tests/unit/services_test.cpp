#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "config/app_config.h"
#include "services/shell_open.h"
#include "services/updater.h"
#include "test_support.h"

namespace orvella::services {
namespace {

using testing::base64;

TEST(Updater, ResolvesTheEndpointForThisPlatform) {
  const auto config = config::buildAppConfig();
  ASSERT_TRUE(config) << config.error();
  ASSERT_EQ(config->updater.endpoints.size(), 1u);
  const std::string& endpoint = config->updater.endpoints[0];
#ifdef _WIN32
  constexpr const char* kThisTarget = "windows";
#else
  constexpr const char* kThisTarget = "linux";
#endif
  EXPECT_EQ(resolveEndpoint(endpoint, config->version),
            std::string(ORVELLA_SERVICE_ORIGIN "/api/updates?target=") + kThisTarget +
                "&arch=x86_64&current_version=1.0.0");
  EXPECT_EQ(resolveEndpoint(endpoint, "2.0.0-rc.1", {"windows", "x86_64"}), ORVELLA_SERVICE_ORIGIN
            "/api/updates?target=windows&arch=x86_64&current_version=2.0.0-rc.1");
  EXPECT_EQ(resolveEndpoint("x/{{arch}}/{{arch}}{{target}}", "1", {"t", "{{arch}}"}),
            "x/{{arch}}/{{arch}}t");
}

TEST(Updater, AcceptsTheConfiguredSettings) {
  const auto config = config::buildAppConfig();
  ASSERT_TRUE(config) << config.error();
  EXPECT_EQ(config->updater.pubkey, ORVELLA_UPDATE_PUBLIC_KEY);
  const auto checked = checkUpdaterSettings(config->updater);
  EXPECT_TRUE(checked) << checked.error();
}

// Base64 of a minisign public-key text with the given comment and key bytes.
std::string publicKey(std::string_view comment, std::string_view key) {
  return base64("untrusted comment: " + std::string(comment) + "\n" + base64(key) + "\n");
}

TEST(Updater, RefusesBadSettings) {
  const std::string keyId = "\x6B\xA6\x71\x62\x61\x1D\x17\x02";
  const std::string key = "Ed" + keyId + std::string(32, '\xFB');  // Base64 "+/v7..."
  const std::string comment = "minisign public key 02171D616271A66B";
  const std::string endpoint = "https://drive.example/api/updates?target={{target}}";
  ASSERT_TRUE(checkUpdaterSettings({{endpoint}, publicKey(comment, key)}));

  std::string unpadded = ORVELLA_UPDATE_PUBLIC_KEY;
  unpadded.erase(unpadded.find('='));
  std::string urlSafeKey = base64(key);
  for (char& c : urlSafeKey) c = c == '+' ? '-' : c == '/' ? '_' : c;
  ASSERT_NE(urlSafeKey, base64(key));
  const std::string urlSafe = base64("untrusted comment: " + comment + "\n" + urlSafeKey + "\n");

  struct Case {
    const char* what;
    config::UpdaterConfig settings;
  };
  for (const auto& [what, settings] : std::vector<Case>{
           {"no endpoint", {{}, publicKey(comment, key)}},
           {"endpoint not a URL", {{endpoint, "drive.example/api"}, publicKey(comment, key)}},
           {"empty key", {{endpoint}, ""}},
           {"key not Base64", {{endpoint}, "not base64!"}},
           {"key without padding", {{endpoint}, unpadded}},
           {"key in the URL-safe alphabet", {{endpoint}, urlSafe}},
           {"one line", {{endpoint}, base64("untrusted comment: x " + base64(key))}},
           {"no comment", {{endpoint}, base64(comment + "\n" + base64(key) + "\n")}},
           {"short key", {{endpoint}, publicKey(comment, key.substr(0, 41))}},
           {"not Ed25519", {{endpoint}, publicKey(comment, "ED" + key.substr(2))}},
           {"other key id", {{endpoint}, publicKey("minisign public key 02171D616271A66C", key)}},
           {"key line not Base64",
            {{endpoint}, base64("untrusted comment: " + comment + "\n" + key)}},
       }) {
    EXPECT_FALSE(checkUpdaterSettings(settings)) << what;
  }
}

TEST(ShellOpen, OpensOnlyWebMailAndTelephoneAddresses) {
  for (const auto& [address, openable] : std::vector<std::pair<std::string_view, bool>>{
           {"https://orvella.invalid/drive/download", true},
           {"https://a.b", true},
           {"http://x/y", true},
           {"mailto:a@b", true},
           {"tel:123", true},
           {"ftp://x", false},
           {"http://example.com", true},
           {"mailto:ann@example.it", true},
           {"tel:0612345678", true},
           {"https://a", false},
           {"https://", false},
           {"tel:+39061234", false},
           {"file:///etc/passwd", false},
           {"javascript:alert(1)", false},
           {"HTTPS://example.com", false},
           {"ftp://example.com", false},
           {" https://example.com", false},
           {"", false},
           // Control characters and line breaks, anywhere.
           {"https://example.com/a\nb", false},
           {"https://example.com/a\rb", false},
           {"https://example.com/\tb", false},
           {"https://example.com/\x7f", false},
           {"https://example.com/\xc2\x85", false},      // NEL
           {"https://example.com/\xe2\x80\xa8", false},  // line separator
           {"https://example.com/\xc3\xa8", true},       // an accented letter
           {"tel:1\n", false},
           // Mail programs that attach the file a field names.
           {"mailto:a@b?attach=/etc/passwd", false},
           {"mailto:a@b?subject=x&Attachment=%2Fhome%2Fa%2F.ssh%2Fid_rsa", false},
           {"mailto:a@b?%61ttach=x", false},
           {"mailto:a@b?ATTACH", false},
           {"mailto:a@b?subject=x&amp;attach=/etc/passwd", false},
           {"mailto:a@b?subject=x&amp;amp;attach=/etc/passwd", false},
           {"mailto:a@b?insert=/etc/passwd", false},
           {"mailto:a@b?attach%20=/etc/passwd", false},
           {"mailto:a@b?%20Attach=/etc/passwd", false},
           {"mailto:a@b?&#97;ttach=/etc/passwd", false},
           {"mailto:a@b?&#x41;TTACH=/etc/passwd", false},
           {"mailto:a@b?subject=x%26attach%3D%2Fetc%2Fpasswd", false},
           {"mailto:a@b?subject=x%26amp%3Binsert=/etc/passwd", false},
           {"mailto:a@b?subject=attach&body=attachment", true},
           {"mailto:a@b?subject=Fattura%20%26%20ricevuta&body=insert%20here", true},
           {"https://example.com/?attach=x", true},
       }) {
    EXPECT_EQ(isOpenableAddress(address), openable) << address;
    // A request for a new window goes to the default handler by the same check, never to a
    // window of the web view.
    EXPECT_EQ(decideNewWindow(address),
              openable ? NewWindowVerdict::openElsewhere : NewWindowVerdict::refuse)
        << address;
  }
}

TEST(ShellOpen, DecidesLongAddressesWithoutRunningOutOfStack) {
  // A scan of a long address costs no stack; one longer than the cap is refused.
  const std::string longest = "https://example.com/" + std::string(kMaxOpenableAddress - 20, 'a');
  EXPECT_TRUE(isOpenableAddress(longest));
  EXPECT_FALSE(isOpenableAddress(longest + "a"));
  EXPECT_FALSE(isOpenableAddress("https://example.com/" + std::string(1 << 20, 'a')));
  EXPECT_EQ(decideNewWindow(std::string(60 * 1024, 'a')), NewWindowVerdict::refuse);
}

}  // namespace
}  // namespace orvella::services
