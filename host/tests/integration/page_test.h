// The real host showing a page that the tests drive: a private session, the user's default
// handler for addresses played by the test, and the page's reports of what it shows (see
// host_variant.cpp) read from the host's log.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "harness.h"

namespace orvella::tests {

inline constexpr const char* kPageTitle = "Orvella Drive";
// The colours of channel_page/: a probe that passed, and the page's ground.
inline constexpr Rgb kGreen{0x20, 0xa0, 0x40};
inline constexpr Rgb kBackground{0x20, 0x50, 0xc0};

// The lines of a log that contain `text`.
inline int countLines(const std::string& log, const std::string& text) {
  int count = 0;
  for (std::size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) {
    ++count;
  }
  return count;
}

class PageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    home_ = std::filesystem::temp_directory_path() /
            ("orvella-page-" + std::to_string(::getpid()) + "-" +
             ::testing::UnitTest::GetInstance()->current_test_info()->test_suite_name() + "-" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(home_);
    std::filesystem::create_directories(home_);
    playDefaultHandler();
  }
  void TearDown() override { removeFolder(home_); }

  // The user's default handler for web, mail and telephone addresses is a program that writes
  // each address it is given to a file, one a line.
  void playDefaultHandler() {
    const std::filesystem::path handler = home_ / "handler";
    std::ofstream(handler) << "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" << opened().string() << "'\n";
    std::filesystem::permissions(handler, std::filesystem::perms::owner_all);
    constexpr const char* kTypes[] = {"x-scheme-handler/http", "x-scheme-handler/https",
                                      "x-scheme-handler/mailto", "x-scheme-handler/tel"};
    std::filesystem::create_directories(home_ / "data/applications");
    std::ofstream entry(home_ / "data/applications/recorder.desktop");
    entry << "[Desktop Entry]\nType=Application\nName=Recorder\nExec=" << handler.string()
          << " %u\nMimeType=";
    for (const auto type : kTypes) entry << type << ";";
    entry << "\n";
    std::filesystem::create_directories(home_ / "config");
    std::ofstream list(home_ / "config/mimeapps.list");
    list << "[Default Applications]\n";
    for (const auto type : kTypes) list << type << "=recorder.desktop\n";
  }

  std::filesystem::path opened() const { return home_ / "opened.txt"; }
  std::string openedText() const { return readFile(opened()); }

  Child start(const std::vector<std::string>& argv,
              const std::map<std::string, std::string>& overrides = {}) {
    auto env = session_.environment(home_);
    for (const auto& [name, value] : overrides) env[name] = value;
    return Child(argv, env, home_ / "stderr.txt");
  }
  std::string stderrText() const { return readFile(home_ / "stderr.txt"); }

  // Waits until the default handler has been given exactly `lines` so far.
  ::testing::AssertionResult awaitOpened(const std::string& lines) {
    return awaitValue("the addresses given to the default handler", lines,
                      [&] { return openedText(); });
  }

  ::testing::AssertionResult awaitPixel(const std::string& what, ::Window window, int x, int y,
                                        Rgb expected) {
    return awaitValue(what, expected, [&] { return screen_.pixel(window, x, y); });
  }

  // How many times the page has said `line` (its reports, see host_variant.cpp).
  int pageSaid(const std::string& line) const {
    return countLines(stderrText(), "page: " + line + "\n");
  }

  // Waits for the page to say where `name` is.
  ::testing::AssertionResult awaitReportedAt(const std::string& name, Point& point) {
    return waitFor("the page's report of where " + name + " is", kPatience, [&] {
      const auto found = reportedAt(stderrText(), name);
      if (found) point = *found;
      return found.has_value();
    });
  }

  Session session_;
  Screen screen_{session_.display()};
  std::filesystem::path home_;
};

}  // namespace orvella::tests
