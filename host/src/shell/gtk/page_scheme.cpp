#include "shell/gtk/page_scheme.h"

#include <exception>
#include <memory>
#include <string>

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

void answer(WebKitURISchemeRequest* request, const PageOrigin& origin) {
  auto response = origin.serve(webkit_uri_scheme_request_get_uri(request));
  if (!response) return failRequest(request, response.error());

  const auto size = static_cast<gint64>(response->body.size());
  auto stream = streamOf(std::move(response->body));
  auto reply =
      Ref<WebKitURISchemeResponse>::adopt(webkit_uri_scheme_response_new(stream.get(), size));
  webkit_uri_scheme_response_set_status(reply.get(), 200, nullptr);
  webkit_uri_scheme_response_set_content_type(reply.get(), response->contentType.c_str());
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  for (const auto& [name, value] : response->headers) {
    soup_message_headers_append(headers, name.c_str(), value.c_str());
  }
  webkit_uri_scheme_response_set_http_headers(reply.get(), headers);  // takes the headers
  webkit_uri_scheme_request_finish_with_response(request, reply.get());
}

void onRequest(WebKitURISchemeRequest* request, gpointer data) {
  try {
    answer(request, *static_cast<const PageOrigin*>(data));
  } catch (const std::exception& e) {
    failRequest(request, e.what());
  } catch (...) {
    failRequest(request, "the page server failed");
  }
}

}  // namespace

void registerPageScheme(WebKitWebContext* web, const PageOrigin& origin) {
  // The context owns its copy of the origin and frees it when the context goes.
  webkit_web_context_register_uri_scheme(
      web, origin.scheme.c_str(), &onRequest, new PageOrigin(origin),
      [](gpointer data) { delete static_cast<PageOrigin*>(data); });
}

}  // namespace orvella::shell::gtk
