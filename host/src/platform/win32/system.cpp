// The operating-system services of platform/system.h on Windows: a CRT thread and the system's
// preferred random number generator (BCryptGenRandom).
#include "platform/system.h"

// clang-format off: windows.h comes before the headers that build on it.
#include <windows.h>
#include <bcrypt.h>
#include <process.h>
// clang-format on

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <limits>

namespace orvella::platform {
namespace {

struct Job {
  ThreadBody body;
  void* data;
};

unsigned __stdcall runJob(void* job) {
  const auto* j = static_cast<const Job*>(job);
  j->body(j->data);
  return 0;
}

}  // namespace

std::expected<void, std::string> runOnThread(std::size_t stackBytes, ThreadBody body, void* data) {
  if (stackBytes > std::numeric_limits<unsigned>::max()) {
    return std::unexpected(std::strerror(EINVAL));
  }
  Job job{body, data};
  // The size is the stack's reservation, as a POSIX thread's stack size is, not its first commit.
  const auto handle = _beginthreadex(nullptr, static_cast<unsigned>(stackBytes), &runJob, &job,
                                     STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
  if (handle == 0) {
    return std::unexpected(std::strerror(errno));
  }
  const auto thread = reinterpret_cast<HANDLE>(handle);
  WaitForSingleObject(thread, INFINITE);
  CloseHandle(thread);
  return {};
}

std::expected<void, std::string> fillRandom(std::span<std::byte> out) {
  std::size_t filled = 0;
  while (filled < out.size()) {
    const auto chunk = static_cast<ULONG>(
        std::min<std::size_t>(out.size() - filled, std::numeric_limits<ULONG>::max()));
    const NTSTATUS status = BCryptGenRandom(nullptr, reinterpret_cast<PUCHAR>(out.data() + filled),
                                            chunk, BCRYPT_USE_SYSTEM_PREFERRED_RNG);
    if (status < 0) {
      char code[16];
      std::snprintf(code, sizeof code, "0x%08lx", static_cast<unsigned long>(status));
      return std::unexpected(std::string("the system's random source failed (status ") + code +
                             ")");
    }
    filled += chunk;
  }
  return {};
}

}  // namespace orvella::platform
