#include "shell/gtk/page_scheme.h"

#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "shell/gtk/gobject_ref.h"

namespace orvella::shell::gtk {
namespace {

void failRequest(WebKitURISchemeRequest* request, const std::string& message) {
  g_autoptr(GError) error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, message.c_str());
  webkit_uri_scheme_request_finish_error(request, error);
}

// The response body moves into the stream without a copy.
Ref<GInputStream> streamOf(std::string body) {
  auto* owned = new std::string(std::move(body));
  g_autoptr(GBytes) bytes = g_bytes_new_with_free_func(
      owned->data(), owned->size(), [](gpointer data) { delete static_cast<std::string*>(data); },
      owned);
  return Ref<GInputStream>::adopt(g_memory_input_stream_new_from_bytes(bytes));
}

void servePage(WebKitURISchemeRequest* request, const PageOrigin& origin) {
  auto response = origin.serve(webkit_uri_scheme_request_get_uri(request));
  if (!response) return failRequest(request, response.error());

  const auto size = static_cast<gint64>(response->body.size());
  auto stream = streamOf(std::move(response->body));
  auto reply =
      Ref<WebKitURISchemeResponse>::adopt(webkit_uri_scheme_response_new(stream.get(), size));
  webkit_uri_scheme_response_set_status(reply.get(), static_cast<guint>(response->status), nullptr);
  webkit_uri_scheme_response_set_content_type(reply.get(), response->contentType.c_str());
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  for (const auto& [name, value] : response->headers) {
    soup_message_headers_append(headers, name.c_str(), value.c_str());
  }
  webkit_uri_scheme_response_set_http_headers(reply.get(), headers);  // takes the headers
  webkit_uri_scheme_request_finish_with_response(request, reply.get());
}

// Everything the engine and the application report of a command request, gathered here alone.
// Its body is never asked for: WebKitGTK 2.50 ends the process in
// webkit_uri_scheme_request_get_http_body when the body holds a Blob, and the request travels
// in the address.
CommandRequestFacts factsOf(WebKitURISchemeRequest* request, WebKitWebView* view,
                            const std::optional<CommandTarget>& target) {
  SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request);
  const auto header = [&](const char* name) -> std::optional<std::string_view> {
    const char* value = headers != nullptr ? soup_message_headers_get_one(headers, name) : nullptr;
    return value != nullptr ? std::optional<std::string_view>(value) : std::nullopt;
  };
  const char* top = view != nullptr ? webkit_web_view_get_uri(view) : nullptr;
  return {.requestAddress = webkit_uri_scheme_request_get_uri(request),
          .originHeader = header("Origin"),
          .commandHeader = header(kCommandHeader.data()),
          .topFrameAddress = top != nullptr ? std::optional<std::string_view>(top) : std::nullopt,
          .window = target ? std::optional<std::string_view>(target->window) : std::nullopt};
}

void carryCommand(WebKitURISchemeRequest* request, const SchemeHandlers& handlers) {
  WebKitWebView* view = webkit_uri_scheme_request_get_web_view(request);
  const auto target = handlers.targets(view);
  const CommandReply reply = answerCommand(factsOf(request, view, target), handlers.gate,
                                           target ? target->lookup : CommandLookup{});

  const auto size = static_cast<gint64>(reply.body.size());
  auto stream = streamOf(reply.body);
  auto response =
      Ref<WebKitURISchemeResponse>::adopt(webkit_uri_scheme_response_new(stream.get(), size));
  webkit_uri_scheme_response_set_status(response.get(), static_cast<guint>(reply.status), nullptr);
  webkit_uri_scheme_response_set_content_type(response.get(), "application/json");
  webkit_uri_scheme_request_finish_with_response(request, response.get());
}

bool isCommand(WebKitURISchemeRequest* request) {
  const char* method = webkit_uri_scheme_request_get_http_method(request);
  const char* path = webkit_uri_scheme_request_get_path(request);
  return method != nullptr && path != nullptr && std::string_view(method) == "POST" &&
         std::string_view(path) == kCommandPath;
}

void onRequest(WebKitURISchemeRequest* request, gpointer data) {
  const auto& handlers = *static_cast<const SchemeHandlers*>(data);
  try {
    if (isCommand(request)) return carryCommand(request, handlers);
    servePage(request, handlers.page);
  } catch (const std::exception& e) {
    failRequest(request, e.what());
  } catch (...) {
    failRequest(request, "the page server failed");
  }
}

}  // namespace

void registerPageScheme(WebKitWebContext* web, const SchemeHandlers& handlers) {
  // The context owns its copy of the handlers and frees it when the context goes.
  webkit_web_context_register_uri_scheme(
      web, handlers.page.scheme.c_str(), &onRequest, new SchemeHandlers(handlers),
      [](gpointer data) { delete static_cast<SchemeHandlers*>(data); });
}

}  // namespace orvella::shell::gtk
