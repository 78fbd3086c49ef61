// The real host against callers on the session bus that send what no panel sends: menu calls
// with a million ids, a hundred thousand events or property names, and a depth of INT_MIN.
// Each is answered or refused while the page's own requests go on being answered; the tray
// icon stays on the bus, and the host's memory stays within a bound.
#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <cstdint>
#include <fstream>
#include <functional>
#include <future>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "harness.h"
#include "page_test.h"
#include "panel.h"

namespace orvella::tests {
namespace {

constexpr const char* kItemPath = "/StatusNotifierItem";
constexpr const char* kItemInterface = "org.kde.StatusNotifierItem";
constexpr const char* kMenuInterface = "com.canonical.dbusmenu";

// What the host may keep of all the calls below together, however often they come. Before their
// lists were bounded, one of them took the host from 141 to 2,125 MB. The bus library parses a
// message whole before the menu sees it: a hundred thousand events cost it about 80 MB, which
// GLib's slice allocator keeps for its next use, so the first round raises the host by that once
// and the rounds after it by nothing.
constexpr long kMemoryBoundKiB = 128L * 1024;
constexpr long kMemoryAfterFirstRoundKiB = 16L * 1024;

// The resident size of a process.
long residentKiB(int pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.starts_with("VmRSS:")) return std::stol(line.substr(6));
  }
  return -1;
}

// The processor time that the process's main thread (its event loop) has had.
long mainThreadMs(int pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  // The fields after the command's name, which ends with the last ')': state is the first, user
  // and system time the 12th and 13th.
  std::istringstream fields(text.substr(text.rfind(')') + 2));
  std::string field;
  long ticks = 0;
  for (int i = 1; i <= 13 && fields >> field; ++i) {
    if (i >= 12) ticks += std::stol(field);
  }
  return ticks * 1000 / ::sysconf(_SC_CLK_TCK);
}

GVariant* ints(int count) {
  GVariantBuilder builder;
  g_variant_builder_init(&builder, G_VARIANT_TYPE("ai"));
  for (int i = 0; i < count; ++i) g_variant_builder_add(&builder, "i", 100000 + i);
  return g_variant_builder_end(&builder);
}

GVariant* names(int count) {
  GVariantBuilder builder;
  g_variant_builder_init(&builder, G_VARIANT_TYPE("as"));
  for (int i = 0; i < count; ++i) {
    g_variant_builder_add(&builder, "s", ("name-" + std::to_string(i)).c_str());
  }
  return g_variant_builder_end(&builder);
}

GVariant* events(int count) {
  GVariantBuilder builder;
  g_variant_builder_init(&builder, G_VARIANT_TYPE("a(isvu)"));
  for (int i = 0; i < count; ++i) {
    g_variant_builder_add(&builder, "(isvu)", 100000 + i, "clicked", g_variant_new_int32(0), 0u);
  }
  return g_variant_builder_end(&builder);
}

struct BusCall {
  const char* what;
  const char* method;
  std::function<GVariant*()> arguments;
  // The refusal's words, or empty for a call the menu answers.
  const char* refusal;
};

const std::vector<BusCall>& busCalls() {
  static const std::vector<BusCall> calls{
      {"properties of a million ids", "GetGroupProperties",
       [] { return g_variant_new("(@ai@as)", ints(1000000), names(0)); }, "at most"},
      {"a million ids about to show", "AboutToShowGroup",
       [] { return g_variant_new("(@ai)", ints(1000000)); }, "at most"},
      {"a hundred thousand events", "EventGroup",
       [] { return g_variant_new("(@a(isvu))", events(100000)); }, "at most"},
      {"a layout of 200,000 property names", "GetLayout",
       [] { return g_variant_new("(ii@as)", 0, -1, names(200000)); }, "at most"},
      {"the ids' properties by 33 names", "GetGroupProperties",
       [] { return g_variant_new("(@ai@as)", ints(3), names(33)); }, "at most"},
      {"a layout of depth INT_MIN", "GetLayout",
       [] { return g_variant_new("(iias)", 0, INT_MIN, nullptr); }, ""},
  };
  return calls;
}

class BusCallers : public PageTest {
 protected:
  // The page's last "answered <count> slowest <ms>", as {count, ms}.
  std::optional<std::pair<long, long>> pageAnswers() const {
    const std::string log = stderrText();
    const std::string mark = "page: answered ";
    const auto at = log.rfind(mark);
    if (at == std::string::npos) return std::nullopt;
    std::istringstream line(log.substr(at + mark.size()));
    long count = 0, slowest = 0;
    std::string word;
    line >> count >> word >> slowest;
    return std::pair{count, slowest};
  }

  // Waits for the page to say it has had more than `count` answers; gives the slowest wait it
  // reported on the way.
  ::testing::AssertionResult awaitAnswersBeyond(long count, long& slowest) {
    return waitFor("the page's requests answered beyond " + std::to_string(count), kPatience, [&] {
      const auto said = pageAnswers();
      if (said) slowest = std::max(slowest, said->second);
      return said && said->first > count;
    });
  }

  BusClient bus_{session_.busAddress()};
};

TEST_F(BusCallers, OversizedAndOddMenuCallsCostTheHostNeitherItsIconNorItsPage) {
  Watcher watcher(session_.busAddress());
  Child host = start({ORVELLA_HOST_VARIANT, "pinging-page"});
  const auto registered = watcher.awaitRegistrations(1);
  ASSERT_EQ(registered.size(), 1u) << stderrText();
  const std::string item = registered[0];
  auto menu = bus_.property(item, kItemPath, kItemInterface, "Menu");
  ASSERT_TRUE(menu);
  const std::string menuPath = g_variant_get_string(menu.get(), nullptr);
  long slowest = 0;
  ASSERT_TRUE(awaitAnswersBeyond(0, slowest)) << stderrText();

  // The first round may raise the host by what the bus library needs to read one such message;
  // the rounds after it find that memory free again.
  const long memoryBefore = residentKiB(host.pid());
  const long loopBefore = mainThreadMs(host.pid());
  long slowestMeanwhile = 0;
  std::vector<long> memoryAfterRound;
  for (int round = 0; round < 3; ++round) {
    for (const auto& call : busCalls()) {
      SCOPED_TRACE(call.what);
      const long answeredBefore = pageAnswers()->first;
      auto reply = std::async(std::launch::async, [&] {
        return bus_.call(item, menuPath.c_str(), kMenuInterface, call.method, call.arguments());
      });
      // The page is answered while the call is on its way, and after it.
      EXPECT_TRUE(awaitAnswersBeyond(answeredBefore, slowestMeanwhile)) << stderrText();
      const auto answer = reply.get();
      if (*call.refusal != '\0') {
        EXPECT_NE(answer.error.find(call.refusal), std::string::npos) << answer.error;
      } else {
        EXPECT_EQ(answer.error, "");
      }
    }
    memoryAfterRound.push_back(residentKiB(host.pid()));
  }
  const long loopSpent = mainThreadMs(host.pid()) - loopBefore;
  [[maybe_unused]] const long memoryAfter = memoryAfterRound.back();

  // The icon is where it was: the same connection still owns its name and answers for it.
  EXPECT_TRUE(bus_.hasOwner(item));
  EXPECT_TRUE(bus_.property(item, kItemPath, kItemInterface, "Status"));
  auto layout = bus_.call(item, menuPath.c_str(), kMenuInterface, "GetLayout",
                          g_variant_new("(iias)", 0, -1, nullptr));
  ASSERT_EQ(layout.error, "");
  g_autoptr(GVariant) root = g_variant_get_child_value(layout.value.get(), 1);
  g_autoptr(GVariant) entries = g_variant_get_child_value(root, 2);
  EXPECT_EQ(g_variant_n_children(entries), 3u);
#if !defined(__SANITIZE_ADDRESS__)
  // (The address sanitizer holds freed memory back, a quarantine of 256 MiB, by design.)
  EXPECT_LE(memoryAfter - memoryBefore, kMemoryBoundKiB)
      << "from " << memoryBefore << " KiB to " << memoryAfter << " KiB";
  EXPECT_LE(memoryAfter - memoryAfterRound.front(), kMemoryAfterFirstRoundKiB)
      << "from " << memoryAfterRound.front() << " KiB after the first round";
#endif

  // What the calls cost, for the log: a freeze of the loop shows in both figures.
  std::cout << "the host's event loop ran " << loopSpent << " ms through " << 3 * busCalls().size()
            << " calls; the page's slowest answer meanwhile took " << slowestMeanwhile
            << " ms; memory from " << memoryBefore << " KiB to " << memoryAfterRound[0] << ", "
            << memoryAfterRound[1] << " and " << memoryAfterRound[2] << " KiB\n";
  RecordProperty("loop_ms", std::to_string(loopSpent));
  RecordProperty("page_slowest_ms", std::to_string(slowestMeanwhile));
}

}  // namespace
}  // namespace orvella::tests
