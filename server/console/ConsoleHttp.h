#pragma once
#include <map>
#include <string>
#include <utility>
#include <vector>

// The operator console's own view of HTTP, so the console does not depend on the library
// that carries it: an adapter fills a request and sends the response back.
namespace kelvra::server::console {

struct Request {
  std::string method;                          // "GET", "POST", ...
  std::string path;                            // decoded path, e.g. "/players"
  std::string query;                           // raw text after "?", still URL-encoded
  std::map<std::string, std::string> headers;  // names in lower case
  std::map<std::string, std::string> cookies;
  std::string body;
  std::string peer;  // the client's address

  const std::string& Header(const std::string& lowerName) const;
};

struct Response {
  int status = 200;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;

  void SetHeader(std::string name, std::string value) {
    headers.emplace_back(std::move(name), std::move(value));
  }
};

// The cookies of a Cookie header; the first of two with one name wins.
std::map<std::string, std::string> ParseCookies(const std::string& header);

}  // namespace kelvra::server::console
