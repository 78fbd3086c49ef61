#include "shell/arguments.h"

#include <utility>

namespace orvella::shell {
namespace {

bool missing(const Json& args, std::string_view name) {
  const auto value = args.find(name);
  return value == args.end() || value->is_null();
}

}  // namespace

ArgResult<std::string> stringArg(const Json& args, std::string_view name) {
  const auto value = args.find(name);
  if (value == args.end() || !value->is_string()) {
    return std::unexpected(malformed(std::string(name)));
  }
  return value->get<std::string>();
}

ArgResult<double> numberArg(const Json& args, std::string_view name) {
  const auto value = args.find(name);
  if (value == args.end() || !value->is_number()) {
    return std::unexpected(malformed(std::string(name)));
  }
  return value->get<double>();
}

ArgResult<bool> boolArg(const Json& args, std::string_view name) {
  const auto value = args.find(name);
  if (value == args.end() || !value->is_boolean()) {
    return std::unexpected(malformed(std::string(name)));
  }
  return value->get<bool>();
}

ArgResult<std::string> textArg(const Json& args, std::string_view name, std::size_t maxBytes) {
  auto text = stringArg(args, name);
  if (text && text->size() > maxBytes) return std::unexpected(malformed(std::string(name)));
  return text;
}

ArgResult<std::optional<std::string>> optionalTextArg(const Json& args, std::string_view name,
                                                      std::size_t maxBytes) {
  if (missing(args, name)) return std::nullopt;
  return textArg(args, name, maxBytes);
}

ArgResult<Handle> handleArg(const Json& args, std::string_view name) {
  const auto value = args.find(name);
  if (value == args.end() || !value->is_number_integer() || value->get<Handle>() <= 0) {
    return std::unexpected(malformed(std::string(name)));
  }
  return value->get<Handle>();
}

ArgResult<std::shared_ptr<const Image>> imageArg(const Json& args, std::string_view name,
                                                 const OperationScope& scope) {
  const auto handle = handleArg(args, name);
  if (!handle) return std::unexpected(handle.error());
  return scope.objects.find<const Image>(scope.view, *handle, ObjectKind::image);
}

ArgResult<std::shared_ptr<const Image>> optionalImageArg(const Json& args, std::string_view name,
                                                         const OperationScope& scope) {
  if (missing(args, name)) return nullptr;
  return imageArg(args, name, scope);
}

ArgResult<std::shared_ptr<MenuNode>> menuArg(const Json& args, std::string_view name,
                                             const OperationScope& scope) {
  const auto handle = handleArg(args, name);
  if (!handle) return std::unexpected(handle.error());
  if (scope.objects.kindOf(scope.view, *handle) == ObjectKind::menuItem) {
    auto item = scope.objects.find<MenuEntry>(scope.view, *handle, ObjectKind::menuItem);
    if ((*item)->kind != MenuEntry::Kind::submenu) {
      return std::unexpected(
          malformed("the handle " + std::to_string(*handle) + " is not a menu or a submenu"));
    }
    return (*item)->submenu;
  }
  return scope.objects.find<MenuNode>(scope.view, *handle, ObjectKind::menu);
}

ArgResult<std::shared_ptr<MenuNode>> optionalMenuArg(const Json& args, std::string_view name,
                                                     const OperationScope& scope) {
  if (missing(args, name)) return nullptr;
  return menuArg(args, name, scope);
}

}  // namespace orvella::shell
