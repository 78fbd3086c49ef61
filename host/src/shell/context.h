// What the application is built from: the configuration and the page's local origin.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "config/app_config.h"
#include "shell/result.h"

namespace orvella::shell {

struct OriginResponse {
  int status = 200;
  std::string body;
  std::string contentType;
  std::vector<std::pair<std::string, std::string>> headers;  // besides Content-Type
};

// Answers one request to the local origin, given its full URI.
using OriginHandler = std::function<Result<OriginResponse>(std::string_view uri)>;

// The page's local origin, served from memory. Web storage belongs to this origin.
struct PageOrigin {
  std::string scheme;  // registered with the web view, e.g. "orvella"
  std::string
      baseUrl;  // the origin's root or a development server's: windows load documents under it
  OriginHandler serve;  // called on the main thread for every request to `scheme`
};

// The address a window loads for `document` (a path such as "index.html") under the page's base.
std::string documentUrl(const PageOrigin& page, std::string_view document);

struct Context {
  config::AppConfig config;
  PageOrigin page;
};

}  // namespace orvella::shell
