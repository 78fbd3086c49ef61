// Typed readers of an operation's arguments, written once for every table of the command
// surface: each yields the member `name` of `args` with its type and checks, or a malformed
// error that names the member. Readers of held objects find them among those of the web view
// that asked.
#pragma once

#include <cstddef>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "shell/command_channel.h"
#include "shell/image_codec.h"
#include "shell/menu_model.h"
#include "shell/operations.h"
#include "shell/page_objects.h"

namespace orvella::shell {

template <class T>
using ArgResult = std::expected<T, CommandError>;

ArgResult<std::string> stringArg(const Json& args, std::string_view name);
ArgResult<double> numberArg(const Json& args, std::string_view name);
ArgResult<bool> boolArg(const Json& args, std::string_view name);
// A string of at most `maxBytes` bytes.
ArgResult<std::string> textArg(const Json& args, std::string_view name, std::size_t maxBytes);
// The same, or none when the member is missing or null.
ArgResult<std::optional<std::string>> optionalTextArg(const Json& args, std::string_view name,
                                                      std::size_t maxBytes);
// A handle: a positive integer.
ArgResult<Handle> handleArg(const Json& args, std::string_view name);

// An image that the view holds.
ArgResult<std::shared_ptr<const Image>> imageArg(const Json& args, std::string_view name,
                                                 const OperationScope& scope);
// The same, or none when the member is missing or null.
ArgResult<std::shared_ptr<const Image>> optionalImageArg(const Json& args, std::string_view name,
                                                         const OperationScope& scope);
// A menu that the view holds, or the menu of a submenu item.
ArgResult<std::shared_ptr<MenuNode>> menuArg(const Json& args, std::string_view name,
                                             const OperationScope& scope);
// The same, or none when the member is missing or null.
ArgResult<std::shared_ptr<MenuNode>> optionalMenuArg(const Json& args, std::string_view name,
                                                     const OperationScope& scope);

}  // namespace orvella::shell
