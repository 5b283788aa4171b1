// HttpClient in the browser: the same interface over emscripten_fetch (the page's XMLHttpRequest).
// Same time-outs, body cap and error mapping as the libcurl client. The browser itself keeps the
// cookies (a session cookie may be HttpOnly, so ClearCookies cannot end it: sign-out is a server
// call) and follows redirects; one to another origin fails as no response under the browser's
// same-origin rule (the game server sends no cross-origin headers).
#include "engine/io/HttpClient.h"

#include <emscripten/fetch.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <optional>

#include "engine/core/Log.h"
#include "engine/core/Portability.h"
#include "engine/io/Clock.h"
#include "engine/io/HttpText.h"

namespace kelvra {
namespace {

using http_text::CharacterCount;
using http_text::LoggableUrl;
using http_text::ValidHeaderValue;

constexpr double kDefaultTimeoutSec = 20.0;
constexpr std::size_t kMaxHeaderBytes = 64 * 1024;

// The fallback for clients without a clock origin of their own. A function-local static is built
// at its first use, so it can be set while other globals are still starting up.
std::function<std::string()>& DefaultClockOrigin() {
  static std::function<std::string()> origin;
  return origin;
}

// Scheme and host are in lower case and the port is digits, so two origins match when the three
// strings are equal.
struct Origin {
  std::string scheme, host, port;
};

std::string Lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

// scheme://[user@]host[:port][/...]: the parts an origin is made of; the port filled in for
// http and https.
std::optional<Origin> OriginOf(const std::string& url) {
  const std::size_t sep = url.find("://");
  if (sep == std::string::npos || sep == 0) return std::nullopt;
  Origin o;
  o.scheme = Lower(url.substr(0, sep));
  if (!std::all_of(o.scheme.begin(), o.scheme.end(), [](unsigned char c) { return std::isalnum(c) || c == '+' || c == '-' || c == '.'; }))
    return std::nullopt;
  // The authority ends at the first slash, question mark or hash. When there is none, the length
  // is a huge number that substr cuts to the rest of the string.
  std::string authority = url.substr(sep + 3, url.find_first_of("/?#", sep + 3) - (sep + 3));
  // Cuts off the user part, so an authority of "user@Host:8080" leaves "Host:8080" here and ends
  // as host "host" and port "8080".
  if (std::size_t at = authority.rfind('@'); at != std::string::npos) authority.erase(0, at + 1);
  std::string host = authority, port;
  // An IPv6 literal has colons of its own, so the port is looked for only behind the closing
  // bracket: "[::1]:8080" gives "[::1]", with the brackets kept, and "8080".
  if (!authority.empty() && authority.front() == '[') {
    const std::size_t close = authority.find(']');
    if (close == std::string::npos) return std::nullopt;
    host = authority.substr(0, close + 1);
    if (close + 1 < authority.size()) {
      if (authority[close + 1] != ':') return std::nullopt;
      port = authority.substr(close + 2);
    }
  } else if (std::size_t colon = authority.rfind(':'); colon != std::string::npos) {
    host = authority.substr(0, colon);
    port = authority.substr(colon + 1);
  }
  if (host.empty() || !std::all_of(port.begin(), port.end(), [](unsigned char c) { return std::isdigit(c); }))
    return std::nullopt;
  // An empty port, with or without the colon, becomes 80 for http and 443 for https, so writing
  // the usual port out makes no difference. Another scheme has no default here and needs its port.
  if (port.empty()) {
    if (o.scheme == "http") port = "80";
    else if (o.scheme == "https") port = "443";
    else return std::nullopt;
  }
  o.host = Lower(host);
  o.port = port;
  return o;
}




// Percent-encoding as libcurl does it: everything but letters, digits and "-._~".
std::string Escape(const std::string& s) {
  std::string out;
  for (unsigned char c : s) {
    if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
      out += static_cast<char>(c);
    } else {
      // Works on bytes: a space becomes %20 and the two UTF-8 bytes of é become %C3%A9. The buffer
      // holds exactly the three characters and the terminator.
      char hex[4];
      std::snprintf(hex, sizeof hex, "%%%02X", c);
      out += hex;
    }
  }
  return out;
}

}  // namespace

bool HttpResponse::Succeeded() const {
  return received && ((status >= 200 && status <= 299) || status == 304);
}

// One request from Start to its callback. It owns the body, the header strings and the pointer
// list that the fetch is given, so it must stay at one address and outlive the fetch. The
// browser's callbacks only set flags here, and Poll does the rest.
struct HttpClient::Transfer {
  emscripten_fetch_t* fetch = nullptr;
  std::string method;
  std::string url;
  HttpCallback done;
  std::string body;
  std::vector<std::string> headerStore;  // name, value, name, value ...
  std::vector<const char*> headerList;   // the same, null-terminated, for emscripten_fetch
  HttpResponse response;
  std::size_t maxBody = HttpRequestOptions::kDefaultMaxBodyBytes;
  double timeoutSec = kDefaultTimeoutSec;
  bool finished = false;  // the browser has ended the transfer; Poll reports it
  bool failed = false;
  bool tooLarge = false;

  ~Transfer() {
    if (fetch) emscripten_fetch_close(fetch);  // also aborts one still running
  }

  static void OnDone(emscripten_fetch_t* f, bool ok) {
    auto* t = static_cast<Transfer*>(f->userData);
    // Whatever ends the transfer first counts. After OnProgress has ended it for its size, a later
    // success or error must not overwrite the flags.
    if (!t || t->finished) return;
    t->finished = true;
    t->failed = !ok;
  }
  static void OnSuccess(emscripten_fetch_t* f) { OnDone(f, true); }
  // emscripten_fetch also reports statuses such as 404 as errors. A non-zero status means the
  // server did reply, so it goes on as a complete response; only status 0 is a failure.
  static void OnError(emscripten_fetch_t* f) { OnDone(f, f->status != 0); }
  // A declared or received length over the cap ends the transfer as no response.
  static void OnProgress(emscripten_fetch_t* f) {
    auto* t = static_cast<Transfer*>(f->userData);
    if (!t || t->finished) return;
    // totalBytes is 0 when the reply declares no length, so the received bytes are checked as
    // well.
    if (f->totalBytes > t->maxBody || f->dataOffset + f->numBytes > t->maxBody) {
      t->tooLarge = true;
      t->finished = true;
      t->failed = true;
    }
  }
};

void HttpClient::SetDefaultClockOrigin(std::function<std::string()> origin) {
  DefaultClockOrigin() = std::move(origin);
}

// A text without a valid origin matches nothing, not even itself.
bool IsSameOrigin(const std::string& a, const std::string& b) {
  auto x = OriginOf(a), y = OriginOf(b);
  return x && y && x->scheme == y->scheme && x->host == y->host && x->port == y->port;
}

std::string OriginText(const std::string& url) {
  auto o = OriginOf(url);
  return o ? o->scheme + "://" + o->host + ":" + o->port : std::string();
}

bool IsLoopbackUrl(const std::string& url) {
  auto o = OriginOf(url);
  if (!o) return false;
  const std::string& h = o->host;
  if (h == "localhost" || h == "[::1]" || h == "::1") return true;
  unsigned a, b, c, d;
  char rest;
  return std::sscanf(h.c_str(), "%u.%u.%u.%u%c", &a, &b, &c, &d, &rest) == 4 && a == 127 && b < 256 &&
         c < 256 && d < 256;
}

bool IsPlainHttpUrl(const std::string& url) {
  auto o = OriginOf(url);
  return o && o->scheme == "http";
}

// On the same host, a redirect from http to https passes whatever the ports, so 8080 to 443 is
// accepted. The step from https down to http is not, and with an unchanged scheme the ports must
// match.
bool IsSameOriginRedirect(const std::string& from, const std::string& to) {
  auto x = OriginOf(from), y = OriginOf(to);
  if (!x || !y || x->host != y->host) return false;
  if (x->scheme == y->scheme) return x->port == y->port;
  return x->scheme == "http" && y->scheme == "https";
}

HttpClient::HttpClient(ServerClock* clock)
    : Singleton(KeepFirst{}), clock_(clock ? clock : &ServerClock::Make()) {}

HttpClient::~HttpClient() { CancelAll(); }

HttpClient& HttpClient::Make() {
  if (HttpClient* made = TryInstance()) return *made;
  return *new HttpClient();  // never destroyed
}

void HttpClient::Get(const std::string& url, HttpCallback done, HttpRequestOptions options) {
  auto t = std::make_unique<Transfer>();
  t->method = "GET";
  t->url = url;
  t->done = std::move(done);
  Start(std::move(t), options);
}

void HttpClient::Post(const std::string& url, std::vector<HttpField> fields, HttpCallback done,
                      HttpRequestOptions options) {
  auto t = std::make_unique<Transfer>();
  t->method = "POST";
  t->url = url;
  t->done = std::move(done);
  // A single long value switches the whole form to multipart; the short fields then go as parts
  // too.
  const bool multipart = std::any_of(fields.begin(), fields.end(), [](const HttpField& f) {
    return CharacterCount(f.value) > kMultipartThreshold;
  });
  if (multipart) {
    const std::string boundary = "kelvra-" + NewIdempotencyKey();
    for (const HttpField& f : fields)
      t->body += "--" + boundary + "\r\nContent-Disposition: form-data; name=\"" + f.name + "\"\r\n\r\n" +
                 f.value + "\r\n";
    t->body += "--" + boundary + "--\r\n";
    t->headerStore = {"Content-Type", "multipart/form-data; boundary=" + boundary};
  } else {
    for (const HttpField& f : fields) {
      if (!t->body.empty()) t->body += '&';
      t->body += Escape(f.name) + "=" + Escape(f.value);
    }
    t->headerStore = {"Content-Type", "application/x-www-form-urlencoded"};
  }
  Start(std::move(t), options);
}

void HttpClient::Start(std::unique_ptr<Transfer> t, const HttpRequestOptions& options) {
  // A refused request does not call back from here. It is put in failedEarly_ with its error and
  // the next Poll reports it, so the callback runs outside Get and Post in this case too.
  std::string refusal;
  if (!options.idempotencyKey.empty() && !ValidHeaderValue(options.idempotencyKey))
    refusal = "idempotency key is not a plain token";
  else if (!OriginOf(t->url))
    refusal = "URL using bad/illegal format or missing URL";
  if (!refusal.empty()) {
    t->response.error = refusal;
    Log::Write("HTTP: " + t->method + " " + LoggableUrl(t->url) + " failed: " + refusal);
    failedEarly_.push_back(std::move(t));
    return;
  }
  t->maxBody = options.maxBodyBytes;
  t->timeoutSec = options.timeoutSec > 0 ? options.timeoutSec : kDefaultTimeoutSec;
  if (!options.idempotencyKey.empty()) {
    t->headerStore.push_back("Idempotency-Key");
    t->headerStore.push_back(options.idempotencyKey);
  }
  // The pointers are taken after the last push_back: growing headerStore moves its strings and
  // would leave earlier c_str() results dangling. The final null ends the list for
  // emscripten_fetch.
  for (const std::string& h : t->headerStore) t->headerList.push_back(h.c_str());
  t->headerList.push_back(nullptr);

  emscripten_fetch_attr_t attr;
  emscripten_fetch_attr_init(&attr);
  std::strncpy(attr.requestMethod, t->method.c_str(), sizeof attr.requestMethod - 1);
  attr.attributes = EMSCRIPTEN_FETCH_LOAD_TO_MEMORY;
  attr.timeoutMSecs = static_cast<unsigned long>(t->timeoutSec * 1000.0);
  attr.requestHeaders = t->headerList.data();
  if (t->method == "POST") {
    attr.requestData = t->body.data();
    attr.requestDataSize = t->body.size();
  }
  // The callbacks find the Transfer through this raw pointer. Moving the unique_ptr into active_
  // leaves the object where it is, so the pointer stays good.
  attr.userData = t.get();
  attr.onsuccess = &Transfer::OnSuccess;
  attr.onerror = &Transfer::OnError;
  attr.onprogress = &Transfer::OnProgress;
  t->fetch = emscripten_fetch(&attr, t->url.c_str());
  if (!t->fetch) {
    t->response.error = "cannot create a transfer";
    Log::Write("HTTP: " + t->method + " " + LoggableUrl(t->url) + " failed: " + t->response.error);
    failedEarly_.push_back(std::move(t));
    return;
  }
  void* key = t->fetch;
  active_.emplace(key, std::move(t));
}

bool HttpClient::Redirect(Transfer&) { return false; }  // the browser follows redirects itself

bool HttpClient::TrustsClockOf(const std::string& url) const {
  // The source is asked again for each reply, so its answer may change while the client lives.
  // With no source or an empty origin, no reply sets the clock.
  const auto& source = clockOrigin_ ? clockOrigin_ : DefaultClockOrigin();
  if (!source) return false;
  const std::string origin = source();
  return !origin.empty() && IsSameOrigin(origin, url);
}

// `ok` (the native client's curl code): 0 when the browser delivered a complete reply.
void HttpClient::Finish(Transfer& t, int ok) {
  HttpResponse& r = t.response;
  emscripten_fetch_t* f = t.fetch;
  std::string error;
  if (ok == 0) {
    const std::size_t headerLength = emscripten_fetch_get_response_headers_length(f);
    if (headerLength > kMaxHeaderBytes) {
      // Checked again on the finished reply, whose last bytes may have come without a progress
      // event over the cap.
      t.tooLarge = true;
    } else if (f->numBytes > t.maxBody) {
      t.tooLarge = true;
    } else {
      r.received = true;
      r.status = f->status;
      r.body.assign(f->data ? f->data : "", static_cast<std::size_t>(f->numBytes));
      std::string raw(headerLength + 1, '\0');
      emscripten_fetch_get_response_headers(f, raw.data(), raw.size());
      std::size_t pos = 0;
      while (pos < headerLength) {
        std::size_t end = raw.find("\r\n", pos);
        if (end == std::string::npos || end > headerLength) end = headerLength;
        const std::string line = raw.substr(pos, end - pos);
        pos = end + 2;
        const std::size_t colon = line.find(':');
        if (colon == std::string::npos || colon == 0) continue;
        std::size_t v = line.find_first_not_of(" \t", colon + 1);
        std::string value = v == std::string::npos ? "" : line.substr(v);
        while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.pop_back();
        // Names are stored in lower case, which the lookup of "date" below relies on. A repeated
        // name is joined: the values a and b become "a, b".
        auto [it, inserted] = r.headers.emplace(Lower(line.substr(0, colon)), value);
        if (!inserted) it->second += ", " + value;
      }
      if (!IsValidUtf8(r.body))
        Log::Write("HTTP: reply from " + LoggableUrl(t.url) + " is not valid UTF-8 (" +
                   std::to_string(r.body.size()) + " bytes); passed on unchanged");
      if (auto it = r.headers.find("date"); it != r.headers.end() && r.Succeeded() && TrustsClockOf(t.url))
        clock_->OnServerDate(it->second);
      return;
    }
  }
  // The paths without a usable reply meet here, so that the caller sees received false, status 0
  // and nothing half-filled.
  r.received = false;
  r.status = 0;
  r.body.clear();
  r.headers.clear();
  if (t.tooLarge) r.error = "reply larger than " + std::to_string(t.maxBody) + " bytes";
  else if (f && f->readyState < 4) r.error = "Timeout was reached";
  else r.error = "Could not connect to server";
  Log::Write("HTTP: " + t.method + " " + LoggableUrl(t.url) + " got no response: " + r.error);
}

void HttpClient::Poll() {
  // Finished transfers leave active_ before any callback runs, so a callback may start new
  // requests or call CancelAll without disturbing the loop over active_. The generation noted here
  // reveals a CancelAll.
  const std::uint64_t generation = generation_;
  std::vector<std::unique_ptr<Transfer>> finished = std::move(failedEarly_);
  failedEarly_.clear();
  for (auto it = active_.begin(); it != active_.end();) {
    if (!it->second->finished) {
      ++it;
      continue;
    }
    std::unique_ptr<Transfer> t = std::move(it->second);
    it = active_.erase(it);
    Finish(*t, t->failed ? 1 : 0);
    finished.push_back(std::move(t));
  }
  for (auto& t : finished) {
    // A callback has called CancelAll: replies collected but not yet reported are dropped too.
    if (generation_ != generation) break;
    if (t->done) t->done(t->response);
  }
}

std::size_t HttpClient::InFlight() const { return active_.size() + failedEarly_.size(); }

void HttpClient::CancelAll() {
  ++generation_;
  active_.clear();  // closing a fetch aborts it
  failedEarly_.clear();
}

void HttpClient::Wait(double) {}  // the browser moves transfers between frames

void HttpClient::ClearCookies() {
  Log::Write("HTTP: the browser keeps the cookies; the session ends by signing out on the server");
}

}  // namespace kelvra
