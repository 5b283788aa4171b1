#pragma once
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kelvra {

// The part of HttpClient that moves the bytes: libcurl on the desktop (CurlTransport.cpp), the
// browser's fetch in the page (web/FetchTransport.cpp). The rest (the request's body and headers,
// the caps, the server clock, completions inside Poll) is HttpClient's, the same for both.
struct TransportRequest {
  std::string method;  // "GET" or "POST"
  std::string url;
  std::vector<std::pair<std::string, std::string>> headers;  // checked plain values
  std::string body;              // a POST's, its Content-Type among the headers
  double timeoutSec = 20;        // the whole transfer, connection included
  std::size_t maxBodyBytes = 0;  // a longer body (as handed on, so after decompression) ends it
};

struct TransportReply {
  bool received = false;  // false: no response (no connection, time-out, a cap, an abort)
  long status = 0;
  std::string body;
  std::map<std::string, std::string> headers;  // names lower-cased, repeats joined with ", "
  bool tooLarge = false;  // the body or the headers went past their caps
  std::string error;      // why there is no response
};

class HttpTransport {
 public:
  using Id = std::uint64_t;
  static constexpr std::size_t kMaxHeaderBytes = 64 * 1024;

  virtual ~HttpTransport() = default;
  // Starts a transfer: "" when under way, else why it could not start.
  virtual std::string Start(Id id, const TransportRequest& request) = 0;
  // Moves transfers on; the ones that ended since the last call go to `ended`, in that order.
  virtual void Collect(std::vector<std::pair<Id, TransportReply>>& ended) = 0;
  virtual void Cancel(Id id) = 0;  // ends it without a reply
  virtual void Wait(double maxSec) = 0;  // for network activity, at most this long
  virtual void ClearCookies() = 0;

  // The platform's transport.
  static std::unique_ptr<HttpTransport> Make();
};

// One "Name: value" header line into the map (lower-cased name, trimmed value, a repeated name's
// values joined with ", "); other lines are left out.
void AddHeaderLine(std::map<std::string, std::string>& headers, std::string_view line);

}  // namespace kelvra
