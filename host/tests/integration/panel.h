// The test as a desktop's panel: a StatusNotifierWatcher that items register with, and the
// calls a panel makes to read an item and its menu and to pass on the user's clicks.
#pragma once

#include <gio/gio.h>

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace orvella::tests {

struct VariantUnref {
  void operator()(GVariant* value) const { g_variant_unref(value); }
};
using Variant = std::unique_ptr<GVariant, VariantUnref>;

// Owns the watcher's name on a connection of its own, served on a thread of its own, until it
// goes (as a panel that quits or restarts).
class Watcher {
 public:
  explicit Watcher(const std::string& busAddress);
  Watcher(const Watcher&) = delete;
  ~Watcher();

  // Waits until `count` items have registered; returns what they registered (their bus
  // names), as many as there are by then.
  std::vector<std::string> awaitRegistrations(std::size_t count);

 private:
  void serve(const std::string& busAddress);

  std::thread thread_;
  std::mutex mutex_;
  std::condition_variable changed_;
  bool ready_ = false;
  std::string failure_;
  std::vector<std::string> registered_;
  GMainContext* context_ = nullptr;
  GMainLoop* loop_ = nullptr;
};

// A plain connection for the panel's calls.
class BusClient {
 public:
  explicit BusClient(const std::string& busAddress);
  BusClient(const BusClient&) = delete;
  ~BusClient();

  // A property's value, or null when it cannot be read.
  Variant property(const std::string& service, const char* path, const char* interface,
                   const char* name);
  // The reply, or the error's message.
  struct Reply {
    Variant value;
    std::string error;
  };
  Reply call(const std::string& service, const char* path, const char* interface,
             const char* method, GVariant* arguments);
  bool hasOwner(const std::string& name);
  // Names on the bus that begin with `prefix`.
  std::vector<std::string> namesStartingWith(const std::string& prefix);

 private:
  GDBusConnection* connection_;
};

}  // namespace orvella::tests
