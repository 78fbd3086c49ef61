// Running a piece of start-up work on a thread with a larger stack than the main thread's.
#pragma once

#include <cstddef>
#include <functional>

#include "platform/system.h"
#include "shell/result.h"

namespace orvella::shell {

inline constexpr std::size_t kWorkerStackBytes = std::size_t{8} << 20;

// Runs `work` on a new thread with a kWorkerStackBytes stack while the caller waits. Fails with
// the system's description of the error when the thread cannot be started; an exception thrown
// by `work` is rethrown on the caller. `runner` starts the thread, replaceable so that a failure
// to start can be provoked.
Result<> runOnWorkerThread(const std::function<void()>& work,
                           platform::ThreadRunner runner = &platform::runOnThread);

}  // namespace orvella::shell
