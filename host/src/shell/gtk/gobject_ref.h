// The GObject ownership vocabulary of the backend: Ref holds one reference, ScopedSignal one
// signal connection. Nothing else calls g_object_unref or g_signal_handler_disconnect.
#pragma once

#include <glib-object.h>

#include <exception>
#include <functional>
#include <memory>
#include <type_traits>
#include <utility>

namespace orvella::shell::gtk {

template <class T>
class Ref {
 public:
  Ref() = default;

  // Takes over a newly made reference, sinking it first when it is floating.
  static Ref adopt(T* object) {
    if (object != nullptr && g_object_is_floating(object)) g_object_ref_sink(object);
    return Ref(object);
  }

  // Adds a reference to an object that someone else owns, such as a toplevel window.
  static Ref retain(T* object) {
    if (object != nullptr) g_object_ref(object);
    return Ref(object);
  }

  Ref(Ref&& other) noexcept : object_(std::exchange(other.object_, nullptr)) {}
  Ref& operator=(Ref&& other) noexcept {
    if (this != &other) {
      reset();
      object_ = std::exchange(other.object_, nullptr);
    }
    return *this;
  }
  Ref(const Ref&) = delete;
  Ref& operator=(const Ref&) = delete;
  ~Ref() { reset(); }

  T* get() const { return object_; }
  explicit operator bool() const { return object_ != nullptr; }

  void reset() {
    if (object_ != nullptr) g_object_unref(std::exchange(object_, nullptr));
  }

 private:
  explicit Ref(T* object) : object_(object) {}
  T* object_ = nullptr;
};

namespace detail {

// Reports an exception that a GLib callback cannot let escape into the main loop.
inline void reportCallbackFailure(const char* signal) {
  try {
    throw;
  } catch (const std::exception& e) {
    g_warning("%s handler failed: %s", signal, e.what());
  } catch (...) {
    g_warning("%s handler failed", signal);
  }
}

template <class Signature>
struct Handler;

template <class R, class... Args>
struct Handler<R(Args...)> {
  std::function<R(Args...)> call;
  const char* signal;

  static R invoke(Args... args, gpointer data) {
    auto* self = static_cast<Handler*>(data);
    try {
      return self->call(args...);
    } catch (...) {
      reportCallbackFailure(self->signal);
    }
    if constexpr (!std::is_void_v<R>) return R{};
  }

  static void destroy(gpointer data, GClosure*) { delete static_cast<Handler*>(data); }
};

}  // namespace detail

// Runs `body` once on the main loop's next idle turn; `what` names it in a failure's report.
// The source's id lets it be cancelled.
template <class F>
unsigned whenIdle(const char* what, F&& body) {
  struct Call {
    std::function<void()> body;
    const char* what;
  };
  return g_idle_add_full(
      G_PRIORITY_DEFAULT_IDLE,
      [](gpointer data) {
        auto* call = static_cast<Call*>(data);
        try {
          call->body();
        } catch (...) {
          detail::reportCallbackFailure(call->what);
        }
        return G_SOURCE_REMOVE;
      },
      new Call{std::forward<F>(body), what},
      [](gpointer data) { delete static_cast<Call*>(data); });
}

// One signal connection, disconnected when this object goes (or never, if the instance went
// first). The handler's signature is the signal's C signature without the trailing user data.
class ScopedSignal {
 public:
  ScopedSignal() = default;

  template <class Signature, class F>
  static ScopedSignal connect(gpointer instance, const char* signal, F&& handler) {
    using H = detail::Handler<Signature>;
    auto* data = new H{std::forward<F>(handler), signal};
    const gulong id = g_signal_connect_data(instance, signal, G_CALLBACK(&H::invoke), data,
                                            &H::destroy, GConnectFlags{});
    return ScopedSignal(instance, id);
  }

  ScopedSignal(ScopedSignal&&) noexcept = default;
  ScopedSignal& operator=(ScopedSignal&& other) noexcept {
    if (this != &other) {
      reset();
      instance_ = std::move(other.instance_);
      id_ = std::exchange(other.id_, 0);
    }
    return *this;
  }
  ~ScopedSignal() { reset(); }

  void reset() {
    if (!instance_) return;
    if (gpointer object = g_weak_ref_get(instance_.get()); object != nullptr) {
      if (g_signal_handler_is_connected(object, id_)) g_signal_handler_disconnect(object, id_);
      g_object_unref(object);
    }
    instance_.reset();
    id_ = 0;
  }

 private:
  struct WeakRefDeleter {
    void operator()(GWeakRef* ref) const {
      g_weak_ref_clear(ref);
      delete ref;
    }
  };

  ScopedSignal(gpointer instance, gulong id) : instance_(new GWeakRef), id_(id) {
    g_weak_ref_init(instance_.get(), instance);
  }

  std::unique_ptr<GWeakRef, WeakRefDeleter> instance_;
  gulong id_ = 0;
};

}  // namespace orvella::shell::gtk
