/*
 * Answers the web view's requests to the page's own scheme. answerPageRequest reads the request's
 * address and method and leaves requests to other schemes unanswered. A POST to kCommandPath goes
 * through carryCommand, and every other request goes through servePage. Both produce a Reply with
 * a status, body and headers, which respond packs into a memory stream and a header block for the
 * engine. An exception on either path becomes a 500 reply with a plain-text message, so each
 * request on the scheme gets a response.
 */
#include "shell/win32/page_scheme.h"

// clang-format off: the system's headers ask for windows.h first.
#include <windows.h>
#include <shlwapi.h>
// clang-format on

#include <exception>
#include <string_view>
#include <utility>
#include <vector>

#include "shell/win32/text.h"

namespace orvella::shell::win32 {
namespace {

// A status, a body and headers kept in order; respond joins the headers as "Name: value" lines.
struct Reply {
  int status = 200;
  std::string body;
  std::vector<std::pair<std::string, std::string>> headers;  // Content-Type among them
};

// The path of an address, without its query and fragment: what follows the authority.
std::string_view pathOf(std::string_view address) {
  const auto scheme = address.find("://");
  // Without "://" there is no authority to skip, and the path is empty.
  if (scheme == std::string_view::npos) return {};
  const auto start = address.find('/', scheme + 3);
  if (start == std::string_view::npos) return "/";
  const auto end = address.find_first_of("?#", start);
  return address.substr(start, end == std::string_view::npos ? address.npos : end - start);
}

std::string reasonOf(int status) {
  switch (status) {
    case 200:
      return "OK";
    case 400:
      return "Bad Request";
    case 403:
      return "Forbidden";
    case 404:
      return "Not Found";
    case 500:
      return "Internal Server Error";
    case 501:
      return "Not Implemented";
    default:
      // Any other status gets a generic reason text, while its number still goes out as the
      // status.
      return "Status";
  }
}

HRESULT respond(ICoreWebView2Environment* environment,
                ICoreWebView2WebResourceRequestedEventArgs* args, const Reply& reply) {
  auto body = ComPtr<IStream>::adopt(SHCreateMemStream(
      reinterpret_cast<const BYTE*>(reply.body.data()), static_cast<UINT>(reply.body.size())));
  // adopt takes the reference the call returns, and a null stream is reported as out of memory.
  if (!body) return E_OUTOFMEMORY;
  std::string headers;
  for (const auto& [name, value] : reply.headers) {
    // Headers are separated by CRLF with none at the end: two headers give "A: 1\r\nB: 2".
    if (!headers.empty()) headers += "\r\n";
    headers += name + ": " + value;
  }
  ComPtr<ICoreWebView2WebResourceResponse> response;
  const HRESULT made = environment->CreateWebResourceResponse(
      body.get(), reply.status, wide(reasonOf(reply.status)).c_str(), wide(headers).c_str(),
      response.put());
  if (FAILED(made)) return made;
  return args->put_Response(response.get());
}

std::optional<std::string> header(ICoreWebView2HttpRequestHeaders* headers, const wchar_t* name) {
  BOOL present = FALSE;
  // A null header collection, a missing header and a failed lookup all give none.
  if (headers == nullptr || FAILED(headers->Contains(name, &present)) || !present) {
    return std::nullopt;
  }
  TaskString value;
  if (FAILED(headers->GetHeader(name, value.put()))) return std::nullopt;
  return narrow(value.get());
}

Reply servePage(const PageOrigin& page, const std::string& address) {
  auto response = page.serve(address);
  if (!response) {
    // Any failure of serve becomes a 404 whose body is the error text.
    return {404, response.error(), {{"Content-Type", "text/plain; charset=utf-8"}}};
  }
  Reply reply{response->status, std::move(response->body), {}};
  // Content-Type comes first, followed by the origin's own headers in their order.
  reply.headers.emplace_back("Content-Type", std::move(response->contentType));
  for (auto& entry : response->headers) reply.headers.push_back(std::move(entry));
  return reply;
}

// Everything the engine and the application report of a command request, gathered here alone.
// The request travels in the address; its body is never read.
Reply carryCommand(const SchemeHandlers& handlers, ICoreWebView2* view,
                   ICoreWebView2WebResourceRequest* request, const std::string& address) {
  ComPtr<ICoreWebView2HttpRequestHeaders> headers;
  // If this fails, headers stays null, and header then treats both headers as absent.
  request->get_Headers(headers.put());
  const auto origin = header(headers.get(), L"Origin");
  const auto command = header(headers.get(), wide(kCommandHeader).c_str());
  std::optional<std::string> top;
  TaskString source;
  // An empty source counts as an unknown top frame.
  if (view != nullptr && SUCCEEDED(view->get_Source(source.put())) && !source.empty()) {
    top = narrow(source.get());
  }
  // For a view that no window holds, targets gives none. The window is then absent and an empty
  // lookup is passed, leaving the answer to answerCommand.
  const auto target = handlers.targets(view);
  const CommandRequestFacts facts{
      .requestAddress = address,
      .originHeader = origin ? std::optional<std::string_view>(*origin) : std::nullopt,
      .commandHeader = command ? std::optional<std::string_view>(*command) : std::nullopt,
      .topFrameAddress = top ? std::optional<std::string_view>(*top) : std::nullopt,
      .window = target ? std::optional<std::string_view>(target->window) : std::nullopt};
  CommandReply reply =
      answerCommand(facts, handlers.gate, target ? target->lookup : CommandLookup{});
  return {static_cast<int>(reply.status),
          std::move(reply.body),
          {{"Content-Type", "application/json"}}};
}

}  // namespace

std::wstring pageRequestFilter(const PageOrigin& page) { return wide(page.scheme) + L"://*"; }

HRESULT answerPageRequest(const SchemeHandlers& handlers, ICoreWebView2Environment* environment,
                          ICoreWebView2* view, ICoreWebView2WebResourceRequestedEventArgs* args) {
  ComPtr<ICoreWebView2WebResourceRequest> request;
  if (FAILED(args->get_Request(request.put())) || !request) return E_FAIL;
  TaskString uri;
  TaskString method;
  request->get_Uri(uri.put());
  request->get_Method(method.put());
  const std::string address = narrow(uri.get());
  // Only the page's own scheme is the host's to answer.
  if (address.rfind(handlers.page.scheme + ":", 0) != 0) return S_OK;
  Reply reply;
  try {
    // Only a POST to exactly the command path reaches the channel; a GET to that path is served as
    // a page.
    if (std::wstring_view(method.get()) == L"POST" && pathOf(address) == kCommandPath) {
      reply = carryCommand(handlers, view, request.get(), address);
    } else {
      reply = servePage(handlers.page, address);
    }
  } catch (const std::exception& e) {
    // The exception's message becomes the body of the 500 reply.
    reply = {500, e.what(), {{"Content-Type", "text/plain; charset=utf-8"}}};
  } catch (...) {
    reply = {500, "the page server failed", {{"Content-Type", "text/plain; charset=utf-8"}}};
  }
  return respond(environment, args, reply);
}

}  // namespace orvella::shell::win32
