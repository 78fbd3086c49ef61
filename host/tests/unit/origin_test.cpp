// The one rule for whether an address lies on the page's origin.
#include "config/origin.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace orvella::config {
namespace {

struct OriginCase {
  const char* origin;
  const char* address;
  std::optional<std::string> rest;  // nothing: not on the origin
};

TEST(PageOrigin, AdmitsOnlyAddressesOfItsSchemeHostAndPort) {
  const OriginCase cases[] = {
      {"orvella://localhost", "orvella://localhost/", "/"},
      {"orvella://localhost", "orvella://localhost", ""},
      {"orvella://localhost", "orvella://localhost/assets/x.js?v=1#a", "/assets/x.js?v=1#a"},
      {"orvella://localhost", "orvella://localhost?x", "?x"},
      // Schemes have no case.
      {"orvella://localhost", "ORVELLA://localhost/", "/"},
      // A host of a scheme other than the web's keeps its case, as URLs keep it: the web view
      // gives that address an origin, and web storage, of its own.
      {"orvella://localhost", "orvella://LOCALHOST/", std::nullopt},
      // Ports and user-info.
      {"orvella://localhost", "orvella://localhost:80/", std::nullopt},
      {"orvella://localhost", "orvella://localhost:/", std::nullopt},
      {"orvella://localhost", "orvella://user@localhost/", std::nullopt},
      {"orvella://localhost", "orvella://user:secret@localhost/", std::nullopt},
      {"orvella://localhost", "orvella://localhost@evil/", std::nullopt},
      // A trailing dot names another host.
      {"orvella://localhost", "orvella://localhost./", std::nullopt},
      // Other schemes and forms.
      {"orvella://localhost", "http://localhost/", std::nullopt},
      {"orvella://localhost", "orvellax://localhost/", std::nullopt},
      {"orvella://localhost", "orvella:/localhost/", std::nullopt},
      {"orvella://localhost", "orvella:localhost", std::nullopt},
      {"orvella://localhost", "orvella://local%68ost/", std::nullopt},
      {"orvella://localhost", "orvella://localhost\\@evil/", std::nullopt},
      {"orvella://localhost", " orvella://localhost/", std::nullopt},
      {"orvella://localhost", "orvella://localhost/a b", std::nullopt},
      {"orvella://localhost", "", std::nullopt},
      {"orvella://localhost", "null", std::nullopt},
      // The web's schemes fold the host's case; the port must be the origin's own.
      {"http://localhost:1421", "HTTP://LOCALHOST:1421/x", "/x"},
      {"http://localhost:1421", "http://localhost/", std::nullopt},
      {"http://localhost:1421", "http://localhost:1422/", std::nullopt},
      {"http://localhost:1421", "https://localhost:1421/", std::nullopt},
  };
  for (const auto& [originText, address, rest] : cases) {
    const auto origin = originOf(originText);
    ASSERT_TRUE(origin) << originText;
    const auto got = restOnOrigin(address, *origin);
    EXPECT_EQ(got ? std::optional<std::string>(*got) : std::nullopt, rest)
        << address << " on " << originText;
    EXPECT_EQ(isOnOrigin(address, *origin), rest.has_value()) << address;
  }
}

TEST(PageOrigin, SerialisesAsTheEngineWritesOrigins) {
  EXPECT_EQ(originOf("ORVELLA://localhost/x?y")->serialised(), "orvella://localhost");
  EXPECT_EQ(originOf("http://Example.ORG:8080/")->serialised(), "http://example.org:8080");
  EXPECT_FALSE(originOf("mailto:a@b"));
  EXPECT_FALSE(originOf("orvella://"));
}

}  // namespace
}  // namespace orvella::config
