#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/io/HttpTransport.h"

#include "engine/core/Singleton.h"

namespace kelvra {

class ServerClock;

struct HttpField {
  std::string name;
  std::string value;
};

struct HttpResponse {
  bool received = false;  // false: no connection, time-out, abort (no response at all)
  long status = 0;
  std::string body;       // bytes as received; invalid UTF-8 is logged, passed through unchanged
  std::string error;      // transport error text when !received
  std::map<std::string, std::string> headers;  // names lower-cased
  bool Succeeded() const;  // received && (status 200..299 || status 304)
};

using HttpCallback = std::function<void(const HttpResponse&)>;

struct HttpRequestOptions {
  // Replies are small text lines and one configuration document; anything larger is an attack or
  // a fault. The cap counts the body as handed on, so after decompression.
  static constexpr std::size_t kDefaultMaxBodyBytes = 256 * 1024;

  std::string idempotencyKey;  // sent as "Idempotency-Key" when not empty
  std::string storeReceipt;    // sent as "X-Store-Receipt" when not empty (a store purchase's proof)
  double timeoutSec = 20.0;    // whole transfer, connection included
  std::size_t maxBodyBytes = kDefaultMaxBodyBytes;  // a longer body ends the transfer: no response
};

// Asynchronous HTTP without threads of its own: Poll() (once per frame, main thread) moves every
// transfer forward and runs the callbacks of finished ones. The bytes go through the platform's
// HttpTransport: libcurl's multi interface on the desktop, the browser's fetch in the page (where
// the browser keeps the cookies and follows redirects itself).
// One cookie jar serves every request of the client, so a session cookie set by one reply goes
// out with the next request. HTTPS certificates are always verified. A GET follows at most five
// redirects, and only to the same host and port (http may become https, never the other way).
// The Date header feeds the server clock only from successful replies of the clock origin
// (SetClockOrigin); no other reply moves it.
class HttpClient : public Singleton<HttpClient> {
 public:
  // POST values longer than this many characters switch the body to multipart/form-data.
  static constexpr std::size_t kMultipartThreshold = 256;

  explicit HttpClient(ServerClock* clock = nullptr);  // nullptr: the run's clock (made if none)
  ~HttpClient();

  // The client of the run (Instance()): the first one made on the thread, here when it has none.
  static HttpClient& Make();

  void Get(const std::string& url, HttpCallback done, HttpRequestOptions options = {});
  // Fields go out in the given order, URL-encoded, or as multipart/form-data when any value is
  // longer than kMultipartThreshold characters.
  void Post(const std::string& url, std::vector<HttpField> fields, HttpCallback done,
            HttpRequestOptions options = {});

  void Poll();  // drive transfers, run completions
  std::size_t InFlight() const;
  void CancelAll();  // drop pending transfers without calling back (scene teardown/tests)

  // Waits at most `maxSec` for network activity, so a loop of Wait and Poll does not spin.
  // For headless loops and tests; the frame loop just calls Poll().
  void Wait(double maxSec);
  void ClearCookies();  // forget the session (sign-out, tests)

  // The address ("scheme://host[:port]", a path is ignored) whose replies may set the clock, asked
  // on every reply. Unset: this client's own setting falls back to SetDefaultClockOrigin's.
  void SetClockOrigin(std::function<std::string()> origin) { clockOrigin_ = std::move(origin); }
  static void SetDefaultClockOrigin(std::function<std::string()> origin);

 private:
  // A request this client has started, until its reply has been handed on.
  struct Pending {
    std::string method, url;
    HttpCallback done;
    std::size_t maxBody = HttpRequestOptions::kDefaultMaxBodyBytes;
    HttpResponse response;  // a request refused before it started: its reply
  };
  void Start(TransportRequest request, Pending pending, const HttpRequestOptions& options);
  HttpResponse Finish(const Pending& p, TransportReply reply);
  bool TrustsClockOf(const std::string& url) const;

  std::unique_ptr<HttpTransport> transport_;
  ServerClock* clock_;
  std::map<HttpTransport::Id, Pending> active_;
  std::vector<Pending> failedEarly_;  // refused before starting; reported in Poll
  HttpTransport::Id nextId_ = 1;
  std::uint64_t generation_ = 0;      // bumped by CancelAll
  std::function<std::string()> clockOrigin_;
};

// True when `to` is the same host and port as `from` with the same scheme, or http to https on the
// same host. Addresses that do not parse are never the same.
bool IsSameOriginRedirect(const std::string& from, const std::string& to);
// True when both addresses name the same scheme, host and port.
bool IsSameOrigin(const std::string& a, const std::string& b);
// "scheme://host:port" of an address, lower-case, the port always given; "" when it does not parse.
std::string OriginText(const std::string& url);
// True for an address whose host is this machine (localhost, 127.0.0.0/8, ::1).
bool IsLoopbackUrl(const std::string& url);
// True for an http:// (not https) address.
bool IsPlainHttpUrl(const std::string& url);

std::string NewIdempotencyKey();  // 128 random bits, hex

// True when `text` is well-formed UTF-8.
bool IsValidUtf8(const std::string& text);

}  // namespace kelvra
