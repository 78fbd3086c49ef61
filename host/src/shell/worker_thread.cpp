#include "shell/worker_thread.h"

#include <cstring>
#include <exception>
#include <memory>
#include <utility>

namespace orvella::shell {
namespace {

struct Job {
  const std::function<void()>& work;
  std::exception_ptr failure;
};

void* runJob(void* data) {
  auto* job = static_cast<Job*>(data);
  try {
    job->work();
  } catch (...) {
    job->failure = std::current_exception();
  }
  return nullptr;
}

struct AttrDeleter {
  void operator()(pthread_attr_t* attr) const { pthread_attr_destroy(attr); }
};

}  // namespace

Result<> runOnWorkerThread(const std::function<void()>& work, ThreadStart start) {
  pthread_attr_t attrStorage;
  if (int rc = pthread_attr_init(&attrStorage); rc != 0) return std::unexpected(std::strerror(rc));
  std::unique_ptr<pthread_attr_t, AttrDeleter> attr(&attrStorage);
  if (int rc = pthread_attr_setstacksize(attr.get(), kWorkerStackBytes); rc != 0) {
    return std::unexpected(std::strerror(rc));
  }
  Job job{work, nullptr};
  pthread_t thread;
  if (int rc = start(&thread, attr.get(), &runJob, &job); rc != 0) {
    return std::unexpected(std::strerror(rc));
  }
  pthread_join(thread, nullptr);
  if (job.failure) std::rethrow_exception(job.failure);
  return {};
}

}  // namespace orvella::shell
