#pragma once
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kelvra::server {

using HttpHeaders = std::vector<std::pair<std::string, std::string>>;

// One parsed request, as the HTTP layer hands it to a handler.
struct HttpRequest {
  std::string method;  // "GET", "POST", ...
  std::string target;  // as sent: path and query
  HttpHeaders headers;
  std::string body;  // decoded from chunks where the body came chunked
  std::string peerAddress;

  // The first header of that name (names compare without letter case), or nullptr.
  const std::string* Header(std::string_view name) const;
  // The target without its query, percent-decoded; empty when the escape is broken.
  std::string Path() const;
};

// What a handler answers: status, its own headers and the body. Content-Length and Connection
// are added by the HTTP layer.
struct HttpResponse {
  int status = 200;
  HttpHeaders headers;
  std::string body;
  // A body shared with a cache (a served file), sent instead of `body` without being copied.
  std::shared_ptr<const std::string> sharedBody;

  void SetHeader(std::string name, std::string value);
  void SetText(int code, std::string text, std::string contentType);
};

// Runs on a worker thread; may block (database, password hashing).
using HttpHandler = std::function<void(const HttpRequest&, HttpResponse&)>;

bool EqualsIgnoringCase(std::string_view a, std::string_view b);
const char* HttpReasonPhrase(int status);

}  // namespace kelvra::server
