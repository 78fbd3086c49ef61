// The command channel in the real host: what a page may ask of it and from where, and the link
// script and the new-window rule with the user's default handler played by the test.
#include <gtest/gtest.h>

#include <string>

#include "harness.h"
#include "page_test.h"

namespace orvella::tests {
namespace {

class Channel : public PageTest {};

TEST_F(Channel, AnswersThePageOfTheMainWindowAndRefusesEverythingElse) {
  Child host = start({ORVELLA_HOST_VARIANT, "channel-page"});
  const auto window = screen_.awaitWindow(kPageTitle);
  ASSERT_TRUE(window) << stderrText();

  // Probes of channel_page/channel.js, 100 wide along the top: green where the answer was right.
  struct Probe {
    const char* what;
    int column;
  };
  for (const Probe probe :
       {Probe{"a granted operation runs", 0}, Probe{"the update service is refused by name", 1},
        Probe{"an operation outside the capability is refused by name", 2},
        Probe{"a request that is no object is malformed", 3},
        Probe{"a frame of another origin is refused", 4},
        Probe{"an event emitted by the page arrives", 5},
        Probe{"the frame's event never reaches the page", 6},
        Probe{"a long address is refused and the host answers on", 7},
        Probe{"an event reaches only the web views that listen to it", 8}}) {
    EXPECT_TRUE(awaitPixel(probe.what, *window, probe.column * 100 + 50, 50, kGreen))
        << stderrText();
  }
  EXPECT_TRUE(awaitPixel("every kind of body of the page's own requests is answered", *window, 50,
                         150, kGreen))
      << stderrText();
}

TEST_F(Channel, BlankLinksReachTheDefaultHandlerAndThePageStays) {
  Child host = start({ORVELLA_HOST_VARIANT, "channel-page"});
  const auto window = screen_.awaitWindow(kPageTitle);
  ASSERT_TRUE(window) << stderrText();
  ASSERT_TRUE(awaitPixel("the page's first probe", *window, 50, 50, kGreen)) << stderrText();

  // Links of channel_page/, in the order clicked.
  struct Click {
    const char* link;
    const char* opened;  // what the default handler is given, if anything
  };
  std::string expected;
  for (const Click click : {Click{"blank", "https://example.org/blank"},
                            Click{"inner-text", "https://example.org/inner?a=1"},  // a span inside
                            Click{"mail", "mailto:someone@example.org"},
                            Click{"same", ""},   // no target: left to the web view, which stays
                            Click{"upper", ""},  // the page's host in capitals: another origin
                            Click{"blank", "https://example.org/blank"}}) {  // after them
    SCOPED_TRACE(click.link);
    Point at{};
    ASSERT_TRUE(awaitReportedAt(click.link, at)) << stderrText();
    screen_.click(*window, at.x, at.y);
    // A link that opens nothing is followed by one that does: the address that comes last
    // marks the point by which the links before it were dealt with.
    if (*click.opened == '\0') continue;
    expected += std::string(click.opened) + "\n";
    EXPECT_TRUE(awaitOpened(expected)) << stderrText();
  }
  // The page was never replaced.
  EXPECT_EQ(screen_.pixel(*window, 50, 50), kGreen);
  EXPECT_EQ(screen_.pixel(*window, 600, 600), kBackground);
}

}  // namespace
}  // namespace orvella::tests
