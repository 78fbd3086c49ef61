// The operating system's services that the backend of this build gives (platform/system.h).
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <thread>

#include "platform/system.h"

namespace orvella::platform {
namespace {

constexpr std::size_t kUsed = 6u << 20;
constexpr std::size_t kPage = 4096;

struct ThreadRun {
  std::thread::id thread;
  std::size_t touched = 0;
};

// Uses most of a stack far larger than any system's default for a new thread (1 MiB on Windows).
void deepBody(void* data) {
  auto* run = static_cast<ThreadRun*>(data);
  run->thread = std::this_thread::get_id();
  // Volatile, so that the compiler keeps every byte of it on the stack.
  volatile std::byte big[kUsed];
  for (std::size_t at = 0; at < kUsed; at += kPage) big[at] = std::byte{1};
  for (std::size_t at = 0; at < kUsed; at += kPage) run->touched += std::to_integer<int>(big[at]);
}

TEST(Platform, RunsOnAThreadOfTheAskedStackAndWaitsForIt) {
  ThreadRun run;
  const auto ran = runOnThread(8u << 20, &deepBody, &run);
  ASSERT_TRUE(ran) << ran.error();
  EXPECT_NE(run.thread, std::this_thread::get_id());
  EXPECT_EQ(run.touched, kUsed / kPage) << "the body had ended when runOnThread returned";
}

TEST(Platform, FillsFromTheRandomSource) {
  std::array<std::byte, 64> first{}, second{};
  ASSERT_TRUE(fillRandom(first));
  ASSERT_TRUE(fillRandom(second));
  EXPECT_NE(first, second);
  EXPECT_TRUE(std::ranges::any_of(first, [](std::byte b) { return b != std::byte{0}; }));
  EXPECT_TRUE(fillRandom({}));
}

}  // namespace
}  // namespace orvella::platform
