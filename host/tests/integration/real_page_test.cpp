// The product's own page in the real host against the local drive service, driven by keys and
// by the positions the page reports: signing in, downloads and opened files handed to the
// default handler, and a listing again on "sync-now".
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "harness.h"
#include "page_test.h"

namespace orvella::tests {
namespace {

namespace fs = std::filesystem;

class RealPage : public PageTest {};

TEST_F(RealPage, OpensDownloadsInTheDefaultHandlerAndListsAgainOnSyncNow) {
  // The local drive service on a free port, logging every request.
  const fs::path log = home_ / "service.log";
  auto env = session_.environment(home_);
  Child service({"sh", "-c",
                 "cd '" ORVELLA_SOURCE_ROOT "' && exec node --import tsx service/main.ts "
                 "--port 0 --data '" +
                     (home_ / "service").string() + "' > '" + log.string() + "' 2>&1"},
                env);
  std::string origin;
  ASSERT_TRUE(waitFor("the service's address in its log", kPatience, [&] {
    const std::string text = readFile(log);
    const std::string said = "local service on ";
    const auto at = text.find(said);
    const auto end = at == std::string::npos ? at : text.find('\n', at);
    if (end == std::string::npos) return false;
    origin = text.substr(at + said.size(), end - at - said.size());
    return true;
  })) << readFile(log);
  const auto logged = [&](const std::string& text) { return countLines(readFile(log), text); };
  // A listing is a GET of the files collection itself, with or without a query.
  const std::string kListing = "GET /api/drive/files ";

  // The product's page with the service at its address, and one page script more: F9 emits
  // "sync-now" as the tray's sync command does, and the page reports what it shows.
  Child host =
      start({ORVELLA_HOST_VARIANT, "real-page"}, {{"ORVELLA_TEST_SERVICE_ORIGIN", origin}});
  const auto window = screen_.awaitWindow(kPageTitle);
  ASSERT_TRUE(window) << stderrText();
  const auto type = [&](std::vector<std::string> keys) {
    keys.insert(keys.begin(), "xdotool");
    Child(keys, env).wait();
  };
  // Without a window manager the keys go to the window under the pointer.
  const Geometry at = screen_.geometry(*window);
  screen_.movePointer(at.x + 1, at.y + 1);
  // The pointer enters an element before its buttons act, as a user's does: the web view takes a
  // click that comes with the pointer's arrival as no focus change.
  const auto pointAt = [&](const std::string& name) -> ::testing::AssertionResult {
    Point point{};
    if (auto found = awaitReportedAt(name, point); !found) return found;
    const int before = pageSaid("hover " + name);
    screen_.movePointer(at.x + point.x, at.y + point.y);
    return waitFor("the pointer on " + name, kPatience,
                   [&] { return pageSaid("hover " + name) > before; });
  };

  // Signs in with the demo account from the keyboard, once the sign-in card has the focus.
  ASSERT_TRUE(waitFor("the focus in the sign-in card's e-mail field", kPatience, [&] {
    return pageSaid("focus Email") > 0;
  })) << stderrText();
  type({"type", "demo@orvella.it"});
  type({"key", "Tab"});
  ASSERT_TRUE(waitFor("the focus in the password field", kPatience, [&] {
    return pageSaid("focus Password") > 0;
  })) << stderrText();
  type({"type", "orvella-demo"});
  type({"key", "Return"});
  ASSERT_TRUE(awaitValue("the first listing", 1, [&] { return logged(kListing); }))
      << readFile(log) << stderrText();

  // The download button of "Benvenuto.txt": the page asks the service for the item, then opens
  // its link.
  ASSERT_TRUE(pointAt("Scarica Benvenuto.txt")) << stderrText();
  screen_.press(1);
  screen_.release(1);
  EXPECT_TRUE(awaitValue("the download's link given to the default handler", 1, [&] {
    return countLines(openedText(), "\n");
  })) << stderrText();
  // A double-click on a file's row does the same for that file.
  ASSERT_TRUE(pointAt("row Lista della spesa.md")) << stderrText();
  for (int i = 0; i < 2; ++i) {
    screen_.press(1);
    screen_.release(1);
  }
  EXPECT_TRUE(awaitValue("the row's link given to the default handler", 2, [&] {
    return countLines(openedText(), "\n");
  })) << stderrText();
  const std::string opened = openedText();
  EXPECT_EQ(countLines(opened, origin + "/"), 2) << opened;

  // "sync-now" lists the current folder again.
  const int before = logged(kListing);
  type({"key", "F9"});
  EXPECT_TRUE(awaitValue("a listing after sync-now", before + 1, [&] { return logged(kListing); }))
      << readFile(log);
}

}  // namespace
}  // namespace orvella::tests
