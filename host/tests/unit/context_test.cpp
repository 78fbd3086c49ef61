/*
 * Checks documentUrl, which joins a window's document path to the page's base URL. Exactly one
 * slash separates them, whether the base ends in one, the document starts with one, or neither
 * does. An empty document yields the base itself.
 */
#include "shell/context.h"

#include <gtest/gtest.h>

#include <string_view>

namespace orvella::shell {
namespace {

TEST(DocumentUrl, ResolvesTheWindowsDocumentUnderThePageBase) {
  struct Case {
    std::string_view base, document, expected;
  };
  for (const auto& [base, document, expected] : {
           Case{"orvella://localhost/", "index.html", "orvella://localhost/index.html"},
           Case{"http://localhost:1421/", "/index.html", "http://localhost:1421/index.html"},
           Case{"http://localhost:1421", "nested/page.html",
                "http://localhost:1421/nested/page.html"},
           Case{"orvella://localhost/", "", "orvella://localhost/"},
       }) {
    SCOPED_TRACE(document);
    EXPECT_EQ(
        documentUrl(PageOrigin{.scheme = "orvella", .baseUrl = std::string(base), .serve = {}},
                    document),
        expected);
  }
}

}  // namespace
}  // namespace orvella::shell
