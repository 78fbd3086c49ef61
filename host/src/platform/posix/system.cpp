// The operating-system services of platform/system.h on Linux: POSIX threads and getrandom.
#include "platform/system.h"

#include <pthread.h>
#include <sys/random.h>

#include <cerrno>
#include <cstring>
#include <memory>

namespace orvella::platform {
namespace {

struct Job {
  ThreadBody body;
  void* data;
};

void* runJob(void* job) {
  const auto* j = static_cast<const Job*>(job);
  j->body(j->data);
  return nullptr;
}

struct AttrDeleter {
  void operator()(pthread_attr_t* attr) const { pthread_attr_destroy(attr); }
};

}  // namespace

std::expected<void, std::string> runOnThread(std::size_t stackBytes, ThreadBody body, void* data) {
  pthread_attr_t attrStorage;
  if (const int rc = pthread_attr_init(&attrStorage); rc != 0) {
    return std::unexpected(std::strerror(rc));
  }
  const std::unique_ptr<pthread_attr_t, AttrDeleter> attr(&attrStorage);
  if (const int rc = pthread_attr_setstacksize(attr.get(), stackBytes); rc != 0) {
    return std::unexpected(std::strerror(rc));
  }
  Job job{body, data};
  pthread_t thread;
  if (const int rc = pthread_create(&thread, attr.get(), &runJob, &job); rc != 0) {
    return std::unexpected(std::strerror(rc));
  }
  pthread_join(thread, nullptr);
  return {};
}

std::expected<void, std::string> fillRandom(std::span<std::byte> out) {
  std::size_t filled = 0;
  while (filled < out.size()) {
    const ssize_t got = getrandom(out.data() + filled, out.size() - filled, 0);
    if (got < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(std::strerror(errno));
    }
    filled += static_cast<std::size_t>(got);
  }
  return {};
}

}  // namespace orvella::platform
