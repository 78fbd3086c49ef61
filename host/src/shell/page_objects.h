// What the pages hold of the host, per web view: their event listeners and the host objects
// (images, menus, menu items, tray icons) they hold by a number, a handle. Owned by the plain
// layer; a backend reports when a view's document goes away (a reload, a navigation, its
// window closed) and everything the view held goes with it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/command_channel.h"
#include "shell/operations.h"

namespace orvella::shell {

// Event names: letters, digits and "-", "_", ":", "/", at most 128 of them.
bool isEventName(std::string_view name);

// What a handle stands for.
enum class ObjectKind { image, menu, menuItem, trayIcon };

// A handle as the page holds it: a number above zero, never given twice in the process.
using Handle = std::int64_t;

class PageObjects {
 public:
  // How many objects one document may hold at once.
  static constexpr std::size_t kMaxObjects = 4096;
  // How many listeners one document may hold.
  static constexpr std::size_t kMaxListeners = 1024;
  // How many bytes of decoded images one web view's pages may keep alive at once, held by a
  // handle or used by a menu or an icon.
  static constexpr std::size_t kMaxImageBytes = std::size_t{64} * 1024 * 1024;

  // Counts `bytes` of decoded images against what `view` may keep alive, until the returned
  // token goes; a request over the limit is refused.
  std::expected<std::shared_ptr<void>, CommandError> chargeImageBytes(ViewId view,
                                                                      std::size_t bytes);

  // Registers a listener of `view` for the event `name`; yields its number.
  std::expected<std::int64_t, CommandError> listen(ViewId view, std::string_view name);
  // Removes the listener `id` of `view`; a number the view does not hold is an error.
  std::expected<void, CommandError> unlisten(ViewId view, std::int64_t id);
  // The views that listen to `name`, each once, in the order they first listened.
  std::vector<ViewId> listenersOf(std::string_view name) const;

  // Hands `object` to `view` under a new handle.
  std::expected<Handle, CommandError> hold(ViewId view, ObjectKind kind,
                                           std::shared_ptr<void> object);
  // The object of kind `kind` that `view` holds as `handle`. A handle the view does not hold
  // (another view's, a released one, one never given) and one of another kind are errors.
  template <class T>
  std::expected<std::shared_ptr<T>, CommandError> find(ViewId view, Handle handle,
                                                       ObjectKind kind) const {
    auto held = findHeld(view, handle, kind);
    if (!held) return std::unexpected(held.error());
    return std::static_pointer_cast<T>(*held);
  }
  // The kind of what `view` holds as `handle`, or nothing.
  std::optional<ObjectKind> kindOf(ViewId view, Handle handle) const;
  // The handle under which `view` holds `object`, or nothing.
  std::optional<Handle> handleOf(ViewId view, const void* object) const;
  // Lets go of what `view` holds as `handle`; the object goes when nothing else uses it.
  std::expected<void, CommandError> release(ViewId view, Handle handle);
  // The handles of the objects of kind `kind` that `view` holds, in the order they were made.
  std::vector<Handle> handlesOf(ViewId view, ObjectKind kind) const;
  // How many objects `view` holds.
  std::size_t heldBy(ViewId view) const;

  // The document of `view` went away: its listeners and the objects it held go.
  void documentGone(ViewId view);
  // Every view's go: the application ends.
  void clear();

 private:
  struct Held {
    ViewId view;
    ObjectKind kind;
    std::shared_ptr<void> object;
  };
  std::expected<std::shared_ptr<void>, CommandError> findHeld(ViewId view, Handle handle,
                                                              ObjectKind kind) const;

  struct Listener {
    ViewId view;
    std::int64_t id;
    std::string name;
  };
  std::vector<Listener> listeners_;
  std::int64_t nextListener_ = 1;
  std::map<Handle, Held> objects_;
  Handle nextHandle_ = 1;
  // Image bytes alive per view; the tokens count down what outlives this table too.
  std::map<ViewId, std::shared_ptr<std::size_t>> imageBytes_;
};

}  // namespace orvella::shell
