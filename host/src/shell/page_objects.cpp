#include "shell/page_objects.h"

#include <algorithm>

namespace orvella::shell {

bool isEventName(std::string_view name) {
  if (name.empty() || name.size() > 128) return false;
  return std::ranges::all_of(name, [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '_' || c == ':' || c == '/';
  });
}

std::expected<std::int64_t, CommandError> PageObjects::listen(ViewId view, std::string_view name) {
  if (!isEventName(name)) return std::unexpected(malformed("event"));
  if (std::ranges::count(listeners_, view, &Listener::view) >=
      static_cast<std::ptrdiff_t>(kMaxListeners)) {
    return std::unexpected(failed("too many listeners"));
  }
  const std::int64_t id = nextListener_++;
  listeners_.push_back({view, id, std::string(name)});
  return id;
}

std::expected<void, CommandError> PageObjects::unlisten(ViewId view, std::int64_t id) {
  const auto found = std::ranges::find_if(
      listeners_, [&](const Listener& l) { return l.view == view && l.id == id; });
  if (found == listeners_.end())
    return std::unexpected(malformed("no listener " + std::to_string(id)));
  listeners_.erase(found);
  return {};
}

std::vector<ViewId> PageObjects::listenersOf(std::string_view name) const {
  std::vector<ViewId> views;
  for (const auto& listener : listeners_) {
    if (listener.name == name && std::ranges::find(views, listener.view) == views.end()) {
      views.push_back(listener.view);
    }
  }
  return views;
}

namespace {

std::string_view nameOf(ObjectKind kind) {
  switch (kind) {
    case ObjectKind::image:
      return "an image";
    case ObjectKind::menu:
      return "a menu";
    case ObjectKind::menuItem:
      return "a menu item";
    case ObjectKind::trayIcon:
      return "a tray icon";
  }
  return "";
}

CommandError unknownHandle(Handle handle) {
  return malformed("no object has the handle " + std::to_string(handle));
}

}  // namespace

std::expected<Handle, CommandError> PageObjects::hold(ViewId view, ObjectKind kind,
                                                      std::shared_ptr<void> object) {
  if (heldBy(view) >= kMaxObjects) return std::unexpected(failed("too many objects"));
  const Handle handle = nextHandle_++;
  objects_.emplace(handle, Held{view, kind, std::move(object)});
  return handle;
}

std::expected<std::shared_ptr<void>, CommandError> PageObjects::chargeImageBytes(
    ViewId view, std::size_t bytes) {
  auto& alive = imageBytes_[view];
  if (!alive) alive = std::make_shared<std::size_t>(0);
  if (bytes > kMaxImageBytes - *alive) {
    return std::unexpected(CommandError{
        CommandStatus::malformed,
        "the page keeps too many images: at most " + std::to_string(kMaxImageBytes >> 20) +
            " MiB of decoded pixels at once; release the images it no longer needs"});
  }
  *alive += bytes;
  return std::shared_ptr<void>(static_cast<void*>(nullptr),
                               [alive, bytes](void*) { *alive -= bytes; });
}

std::expected<std::shared_ptr<void>, CommandError> PageObjects::findHeld(ViewId view, Handle handle,
                                                                         ObjectKind kind) const {
  const auto found = objects_.find(handle);
  if (found == objects_.end() || found->second.view != view) {
    return std::unexpected(unknownHandle(handle));
  }
  if (found->second.kind != kind) {
    return std::unexpected(
        malformed("the handle " + std::to_string(handle) + " is not " + std::string(nameOf(kind))));
  }
  return found->second.object;
}

std::optional<ObjectKind> PageObjects::kindOf(ViewId view, Handle handle) const {
  const auto found = objects_.find(handle);
  if (found == objects_.end() || found->second.view != view) return std::nullopt;
  return found->second.kind;
}

std::optional<Handle> PageObjects::handleOf(ViewId view, const void* object) const {
  for (const auto& [handle, held] : objects_) {
    if (held.view == view && held.object.get() == object) return handle;
  }
  return std::nullopt;
}

std::expected<void, CommandError> PageObjects::release(ViewId view, Handle handle) {
  const auto found = objects_.find(handle);
  if (found == objects_.end() || found->second.view != view) {
    return std::unexpected(unknownHandle(handle));
  }
  // The object may take others with it (a menu its items): it goes after the table is sound.
  const auto object = std::move(found->second.object);
  objects_.erase(found);
  return {};
}

std::vector<Handle> PageObjects::handlesOf(ViewId view, ObjectKind kind) const {
  std::vector<Handle> handles;
  for (const auto& [handle, held] : objects_) {
    if (held.view == view && held.kind == kind) handles.push_back(handle);
  }
  return handles;
}

std::size_t PageObjects::heldBy(ViewId view) const {
  return static_cast<std::size_t>(std::ranges::count_if(
      objects_, [view](const auto& entry) { return entry.second.view == view; }));
}

void PageObjects::documentGone(ViewId view) {
  std::erase_if(listeners_, [view](const Listener& l) { return l.view == view; });
  std::vector<std::shared_ptr<void>> gone;
  for (auto it = objects_.begin(); it != objects_.end();) {
    if (it->second.view == view) {
      gone.push_back(std::move(it->second.object));
      it = objects_.erase(it);
    } else {
      ++it;
    }
  }
}

void PageObjects::clear() {
  listeners_.clear();
  // Moved out first: an object that goes may look at the table.
  const auto gone = std::move(objects_);
  objects_.clear();
}

}  // namespace orvella::shell
