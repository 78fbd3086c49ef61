// Running a piece of start-up work on a thread with a larger stack than the main thread's.
#pragma once

#include <pthread.h>

#include <cstddef>
#include <functional>

#include "shell/result.h"

namespace orvella::shell {

inline constexpr std::size_t kWorkerStackBytes = std::size_t{8} << 20;

// The thread-start function, replaceable so that a failure to start can be provoked.
using ThreadStart = int (*)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);

// Runs `work` on a new thread with a kWorkerStackBytes stack while the caller waits. Fails with
// the system's description of the error when the thread cannot be started; an exception thrown
// by `work` is rethrown on the caller.
Result<> runOnWorkerThread(const std::function<void()>& work, ThreadStart start = &pthread_create);

}  // namespace orvella::shell
