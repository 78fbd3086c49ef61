#include "shell/worker_thread.h"

#include <exception>

namespace orvella::shell {
namespace {

struct Job {
  const std::function<void()>& work;
  std::exception_ptr failure;
};

void runJob(void* data) {
  auto* job = static_cast<Job*>(data);
  try {
    job->work();
  } catch (...) {
    job->failure = std::current_exception();
  }
}

}  // namespace

Result<> runOnWorkerThread(const std::function<void()>& work, platform::ThreadRunner runner) {
  Job job{work, nullptr};
  if (auto ran = runner(kWorkerStackBytes, &runJob, &job); !ran) {
    return std::unexpected(ran.error());
  }
  if (job.failure) std::rethrow_exception(job.failure);
  return {};
}

}  // namespace orvella::shell
