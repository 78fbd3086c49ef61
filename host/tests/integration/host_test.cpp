// The real host under a private X server and session bus: its window, its page under the
// policy, its web storage across starts, where its web view may go, its exit on close and its
// start-up failure reports.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "harness.h"

namespace orvella::tests {
namespace {

namespace fs = std::filesystem;

constexpr const char* kTitle = "Orvella Drive";

class Host : public ::testing::Test {
 protected:
  void SetUp() override {
    // A parameterised test's name holds a slash.
    std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    std::replace(name.begin(), name.end(), '/', '-');
    home_ = fs::temp_directory_path() / ("orvella-it-" + std::to_string(::getpid()) + "-" + name);
    fs::remove_all(home_);
    fs::create_directories(home_);
  }
  void TearDown() override { removeFolder(home_); }

  Child start(const std::string& program, const std::vector<std::string>& args = {},
              const std::map<std::string, std::string>& overrides = {}) {
    std::vector<std::string> argv{program};
    argv.insert(argv.end(), args.begin(), args.end());
    auto env = session_.environment(home_);
    for (const auto& [name, value] : overrides) env[name] = value;
    return Child(argv, env, home_ / "stderr.txt");
  }

  std::string stderrText() const { return readFile(home_ / "stderr.txt"); }

  Session session_;
  Screen screen_{session_.display()};
  fs::path home_;
};

TEST_F(Host, OpensItsWindowCentredAtItsSizeAndKeepsItsMinimum) {
  Child host = start(ORVELLA_HOST);
  const auto window = screen_.awaitWindow(kTitle);
  ASSERT_TRUE(window) << stderrText();

  const Geometry opened = screen_.geometry(*window);
  EXPECT_EQ(opened,
            (Geometry{(screen_.width() - 900) / 2, (screen_.height() - 620) / 2, 900, 620}));

  screen_.resize(*window, 300, 200);
  EXPECT_TRUE(awaitValue("the window at its minimum size, where it was",
                         Geometry{opened.x, opened.y, 600, 400},
                         [&] { return screen_.geometry(*window); }));
}

// The desktop entry's StartupWMClass and the installed icons are found by this name.
TEST_F(Host, NamesItsWindowWithTheApplicationIdentifier) {
  Child host = start(ORVELLA_HOST);
  const auto window = screen_.awaitWindow(kTitle);
  ASSERT_TRUE(window) << stderrText();

  EXPECT_EQ(screen_.windowClass(*window),
            (std::vector<std::string>{"it.orvella.drive", "it.orvella.drive"}));
  EXPECT_EQ(screen_.applicationId(*window), "it.orvella.drive");
}

TEST_F(Host, ClosingTheWindowEndsTheProcessWithStatusZero) {
  Child host = start(ORVELLA_HOST);
  const auto window = screen_.awaitWindow(kTitle);
  ASSERT_TRUE(window) << stderrText();

  screen_.requestClose(*window);
  EXPECT_EQ(host.wait(), 0) << stderrText();
}

// Web storage holds the sign-in token and the cache what the page showed: both folders are the
// user's alone, an existing one that others could enter included.
TEST_F(Host, KeepsItsDataAndCacheFoldersToTheUser) {
  const fs::path data = home_ / "data/it.orvella.drive";
  const fs::path cache = home_ / "cache/it.orvella.drive";
  fs::create_directories(data);
  fs::permissions(data, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                            fs::perms::others_read | fs::perms::others_exec);
  Child host = start(ORVELLA_HOST);
  ASSERT_TRUE(screen_.awaitWindow(kTitle)) << stderrText();

  for (const fs::path& folder : {data, cache}) {
    struct stat info{};
    ASSERT_EQ(::stat(folder.c_str(), &info), 0) << folder;
    EXPECT_EQ(info.st_mode & 0777, 0700) << folder;
  }
}

// Colours of the fixture page (fixture_page/).
constexpr Rgb kNonceStyle{0x20, 0x50, 0xc0};
constexpr Rgb kFirstStart{0x20, 0xa0, 0x40};
constexpr Rgb kLaterStart{0xc0, 0x80, 0x20};
constexpr Rgb kEventArrived{0xa0, 0x20, 0xc0};

TEST_F(Host, ShowsThePageUnderItsPolicy) {
  Child host = start(ORVELLA_HOST_VARIANT, {"fixture-page"});
  const auto window = screen_.awaitWindow(kTitle);
  ASSERT_TRUE(window) << stderrText();

  // The page's own script ran and the application event reached its listener.
  EXPECT_TRUE(awaitValue("the page's first-start probe", kFirstStart,
                         [&] { return screen_.pixel(*window, 50, 50); }));
  EXPECT_TRUE(awaitValue("the page's probe of the application event", kEventArrived,
                         [&] { return screen_.pixel(*window, 150, 50); }));
  // The nonce'd style applies; a style element without the nonce, a style attribute and a
  // script added inline are all refused, so none of their colours shows.
  EXPECT_EQ(screen_.pixel(*window, 250, 50), kNonceStyle);
  EXPECT_EQ(screen_.pixel(*window, 600, 400), kNonceStyle);
}

TEST_F(Host, LoadsTheDocumentItsWindowIsConfiguredWith) {
  Child host = start(ORVELLA_HOST_VARIANT, {"fixture-document"});
  const auto window = screen_.awaitWindow(kTitle);
  ASSERT_TRUE(window) << stderrText();
  constexpr Rgb kSecondDocument{0x20, 0x80, 0x80};
  EXPECT_TRUE(awaitValue("the second document's colour", kSecondDocument,
                         [&] { return screen_.pixel(*window, 600, 400); }));
}

// Without maximise and minimise, the window offers its manager every other function; by default
// it leaves them all to the manager.
TEST_F(Host, OffersTheFrameFunctionsItsWindowIsConfiguredWith) {
  constexpr unsigned long kAllBut = 1, kMinimize = 8, kMaximize = 16;
  for (const auto& [mode, expected] :
       {std::pair<const char*, std::optional<unsigned long>>{"fixture-page", std::nullopt},
        {"fixture-frame", kAllBut | kMinimize | kMaximize}}) {
    SCOPED_TRACE(mode);
    Child host = start(ORVELLA_HOST_VARIANT, {mode});
    const auto window = screen_.awaitWindow(kTitle);
    ASSERT_TRUE(window) << stderrText();
    EXPECT_EQ(screen_.frameFunctions(*window), expected);
    screen_.requestClose(*window);
    ASSERT_EQ(host.wait(), 0) << stderrText();
  }
}

TEST_F(Host, KeepsWebStorageAcrossStarts) {
  for (const Rgb expected : {kFirstStart, kLaterStart}) {
    Child host = start(ORVELLA_HOST_VARIANT, {"fixture-page"});
    const auto window = screen_.awaitWindow(kTitle);
    ASSERT_TRUE(window) << stderrText();
    EXPECT_TRUE(awaitValue("the page's web storage probe", expected,
                           [&] { return screen_.pixel(*window, 50, 50); }));
    screen_.requestClose(*window);
    ASSERT_EQ(host.wait(), 0) << stderrText();
  }
}

// The fixture page's request buttons and links, by their ids.
struct PageRequest {
  const char* name;
  const char* element;
  const char* opened;                 // what the system's browser is asked to open
  const char* mode = "fixture-page";  // of the host variant
};

void PrintTo(const PageRequest& request, std::ostream* out) { *out << request.name; }

constexpr const char* kOpenWeb = "open-web";
constexpr const char* kOpenWebAddress = "https://example.org/file?x=1\n";

// The test plays the system's browser: a desktop entry, the default handler for web addresses
// and for what the page must never open, writes each address it is given to a file.
class HostPageRequests : public Host, public ::testing::WithParamInterface<PageRequest> {
 protected:
  void SetUp() override {
    Host::SetUp();
    const fs::path browser = home_ / "browser";
    std::ofstream(browser) << "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" << opened().string() << "'\n";
    fs::permissions(browser, fs::perms::owner_all);
    fs::create_directories(home_ / "data/applications");
    std::ofstream entry(home_ / "data/applications/fake-browser.desktop");
    entry << "[Desktop Entry]\nType=Application\nName=Browser\nExec=" << browser.string()
          << " %u\nMimeType=";
    for (const auto type : kHandledTypes) entry << type << ";";
    entry << "\n";
    fs::create_directories(home_ / "config");
    std::ofstream list(home_ / "config/mimeapps.list");
    list << "[Default Applications]\n";
    for (const auto type : kHandledTypes) list << type << "=fake-browser.desktop\n";
  }

  fs::path opened() const { return home_ / "opened.txt"; }

  static constexpr const char* kHandledTypes[] = {"x-scheme-handler/http", "x-scheme-handler/https",
                                                  "x-scheme-handler/data",
                                                  "x-scheme-handler/orvella", "text/plain"};
};

TEST_P(HostPageRequests, OpenOnlyWebAddressesInTheSystemBrowserAndKeepThePage) {
  const PageRequest& request = GetParam();
  Child host = start(ORVELLA_HOST_VARIANT, {request.mode});
  const auto window = screen_.awaitWindow(kTitle);
  ASSERT_TRUE(window) << stderrText();
  ASSERT_TRUE(awaitValue("the page's first-start probe", kFirstStart,
                         [&] { return screen_.pixel(*window, 50, 50); }));

  // Clicked where the page says they are.
  const auto click = [&](const std::string& element) -> ::testing::AssertionResult {
    std::optional<Point> at;
    auto found = waitFor("the page's report of where " + element + " is", kPatience, [&] {
      at = reportedAt(stderrText(), element);
      return at.has_value();
    });
    if (found) screen_.click(*window, at->x, at->y);
    return found;
  };
  ASSERT_TRUE(click(request.element)) << stderrText();
  // A web address opened afterwards marks the point by which the request was dealt with.
  ASSERT_TRUE(click(kOpenWeb)) << stderrText();
  const std::string expected = std::string(request.opened) + kOpenWebAddress;
  EXPECT_TRUE(awaitValue("the addresses given to the browser", expected, [&] {
    return readFile(opened());
  })) << stderrText();
  // The page is still the one that was loaded.
  EXPECT_EQ(screen_.pixel(*window, 50, 50), kFirstStart);
  EXPECT_EQ(screen_.pixel(*window, 600, 400), kNonceStyle);
}

INSTANTIATE_TEST_SUITE_P(
    Requests, HostPageRequests,
    ::testing::Values(
        PageRequest{"WindowOpenOfAWebAddress", kOpenWeb, kOpenWebAddress},
        PageRequest{"BlankTargetLinkToAWebAddress", "link-web", "https://example.org/x\n"},
        PageRequest{"WindowOpenOfAFile", "open-file", ""},
        PageRequest{"WindowOpenOfData", "open-data", ""},
        PageRequest{"WindowOpenOfThePageOrigin", "open-own", ""},
        PageRequest{"ScriptLeavingTheOrigin", "leave", ""},
        PageRequest{"LinkLeavingTheOrigin", "link-away", ""},
        // A policy that fails while deciding refuses rather than lets it proceed.
        PageRequest{"ScriptLeavingUnderAFailingPolicy", "leave", "", "fixture-failing-policy"}),
    [](const auto& info) { return std::string(info.param.name); });

// The tray's quit asks the loop to end, or, when that cannot reach it, cleans up and exits at
// once: either way the process ends with the code asked for and reports nothing.
TEST_F(Host, EndsWithTheRequestedCodeAfterCleaningUp) {
  for (const auto& [mode, code] : {std::pair{"exit-requested", 3}, std::pair{"exit-now", 4}}) {
    SCOPED_TRACE(mode);
    Child host = start(ORVELLA_HOST_VARIANT, {mode});
    EXPECT_EQ(host.wait(), code);
    EXPECT_EQ(stderrText(), "");
  }
}

struct StartupFailure {
  const char* name;
  const char* program;
  std::vector<std::string> args;
  std::map<std::string, std::string> env;
  const char* report;
};

void PrintTo(const StartupFailure& failure, std::ostream* out) { *out << failure.name; }

class HostStartup : public Host, public ::testing::WithParamInterface<StartupFailure> {};

TEST_P(HostStartup, FailsWithItsOneLineReport) {
  const StartupFailure& failure = GetParam();
  Child host = start(failure.program, failure.args, failure.env);
  const auto status = host.wait();
  ASSERT_TRUE(status) << "the host did not end";
  EXPECT_NE(*status, 0);
  EXPECT_EQ(stderrText(), std::string(failure.report) + "\n");
}

INSTANTIATE_TEST_SUITE_P(
    Reports, HostStartup,
    ::testing::Values(
        StartupFailure{"ThreadCannotStart",
                       ORVELLA_HOST_VARIANT,
                       {"thread-fails"},
                       {},
                       "unable to create thread with 8MiB stack: Resource temporarily unavailable"},
        StartupFailure{"ServiceRefuses",
                       ORVELLA_HOST_VARIANT,
                       {"service-fails"},
                       {},
                       "error while running Orvella Drive: probe: refused"},
        StartupFailure{"NoDisplay",
                       ORVELLA_HOST,
                       {},
                       {{"DISPLAY", ":4077"}},
                       "error while running Orvella Drive: cannot open display :4077"},
        StartupFailure{"WindowCannotBeCreated",
                       ORVELLA_HOST,
                       {},
                       {{"XDG_DATA_HOME", "/dev/null"}},
                       "Failed to setup app: unable to create the web data folder "
                       "/dev/null/it.orvella.drive: Not a directory"},
        StartupFailure{"WindowWithoutShadow",
                       ORVELLA_HOST_VARIANT,
                       {"fixture-no-shadow"},
                       {},
                       "Failed to setup app: window main: shadow off is not supported on this "
                       "platform"},
        StartupFailure{"SetupCallbackFails",
                       ORVELLA_HOST_VARIANT,
                       {"setup-fails"},
                       {},
                       "Failed to setup app: error encountered during setup hook: refused with "
                       "the window main open"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace orvella::tests
