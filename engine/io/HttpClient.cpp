#include "engine/io/HttpClient.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <optional>

#include "engine/core/Log.h"
#include "engine/io/Clock.h"
#include "engine/io/HttpText.h"

namespace kelvra {
namespace {

using http_text::CharacterCount;
using http_text::LoggableUrl;
using http_text::ValidHeaderValue;

constexpr double kDefaultTimeoutSec = 20.0;

// The function-local static is built on first use, so the origin can be set at any point of
// program start.
std::function<std::string()>& DefaultClockOrigin() {
  static std::function<std::string()> origin;
  return origin;
}

std::string Lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

struct Origin {
  std::string scheme, host, port;
};

// scheme://[user@]host[:port][/...]: the parts an origin is made of, the port filled in for http
// and https.
std::optional<Origin> OriginOf(const std::string& url) {
  const std::size_t sep = url.find("://");
  if (sep == std::string::npos || sep == 0) return std::nullopt;
  Origin o;
  o.scheme = Lower(url.substr(0, sep));
  if (!std::all_of(o.scheme.begin(), o.scheme.end(),
                   [](unsigned char c) { return std::isalnum(c) || c == '+' || c == '-' || c == '.'; }))
    return std::nullopt;
  std::string authority = url.substr(sep + 3, url.find_first_of("/?#", sep + 3) - (sep + 3));
  if (std::size_t at = authority.rfind('@'); at != std::string::npos) authority.erase(0, at + 1);
  std::string host = authority, port;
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
  if (port.empty()) {
    if (o.scheme == "http")
      port = "80";
    else if (o.scheme == "https")
      port = "443";
    else
      return std::nullopt;
  }
  o.host = Lower(host);
  o.port = port;
  return o;
}

// Percent-encoding of a form value: everything but letters, digits and "-._~".
std::string Escape(const std::string& s) {
  std::string out;
  for (unsigned char c : s) {
    if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
      out += static_cast<char>(c);
    } else {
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

void AddHeaderLine(std::map<std::string, std::string>& headers, std::string_view line) {
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
  const std::size_t colon = line.find(':');
  if (colon == std::string_view::npos || colon == 0) return;
  std::string_view value = line.substr(colon + 1);
  while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
  while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.remove_suffix(1);
  auto [it, inserted] = headers.emplace(Lower(std::string(line.substr(0, colon))), std::string(value));
  if (!inserted) it->second += ", " + std::string(value);
}

void HttpClient::SetDefaultClockOrigin(std::function<std::string()> origin) {
  DefaultClockOrigin() = std::move(origin);
}

// Paths do not matter, and a default port equals the same port written out. Two addresses that
// both fail to parse are not equal.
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
  unsigned a = 0, b = 0, c = 0, d = 0;
  char rest = 0;
  return std::sscanf(h.c_str(), "%u.%u.%u.%u%c", &a, &b, &c, &d, &rest) == 4 && a == 127 && b < 256 && c < 256 &&
         d < 256;
}

bool IsPlainHttpUrl(const std::string& url) {
  auto o = OriginOf(url);
  return o && o->scheme == "http";
}

// From http on port 80 to https on port 443 of the same host passes; https to http fails, and so
// does http on port 80 to http on port 8080.
bool IsSameOriginRedirect(const std::string& from, const std::string& to) {
  auto x = OriginOf(from), y = OriginOf(to);
  if (!x || !y || x->host != y->host) return false;
  if (x->scheme == y->scheme) return x->port == y->port;
  return x->scheme == "http" && y->scheme == "https";  // an upgrade may change the port
}

HttpClient::HttpClient(ServerClock* clock)
    : Singleton(KeepFirst{}), transport_(HttpTransport::Make()), clock_(clock ? clock : &ServerClock::Make()) {}

HttpClient::~HttpClient() { CancelAll(); }

HttpClient& HttpClient::Make() {
  if (HttpClient* made = TryInstance()) return *made;
  // Never destroyed, so no transfer is torn down during static destruction.
  return *new HttpClient();
}

void HttpClient::Get(const std::string& url, HttpCallback done, HttpRequestOptions options) {
  TransportRequest request;
  request.method = "GET";
  request.url = url;
  Pending pending;
  pending.method = "GET";
  pending.url = url;
  pending.done = std::move(done);
  Start(std::move(request), std::move(pending), options);
}

void HttpClient::Post(const std::string& url, std::vector<HttpField> fields, HttpCallback done,
                      HttpRequestOptions options) {
  TransportRequest request;
  request.method = "POST";
  request.url = url;
  const bool multipart = std::any_of(fields.begin(), fields.end(), [](const HttpField& f) {
    return CharacterCount(f.value) > kMultipartThreshold;
  });
  if (multipart) {
    const std::string boundary = "kelvra-" + NewIdempotencyKey();
    for (const HttpField& f : fields)
      request.body += "--" + boundary + "\r\nContent-Disposition: form-data; name=\"" + f.name + "\"\r\n\r\n" +
                      f.value + "\r\n";
    request.body += "--" + boundary + "--\r\n";
    request.headers.emplace_back("Content-Type", "multipart/form-data; boundary=" + boundary);
  } else {
    for (const HttpField& f : fields) {
      if (!request.body.empty()) request.body += '&';
      request.body += Escape(f.name) + "=" + Escape(f.value);
    }
    request.headers.emplace_back("Content-Type", "application/x-www-form-urlencoded");
  }
  Pending pending;
  pending.method = "POST";
  pending.url = url;
  pending.done = std::move(done);
  Start(std::move(request), std::move(pending), options);
}

void HttpClient::Start(TransportRequest request, Pending pending, const HttpRequestOptions& options) {
  std::string refusal;
  if (!options.idempotencyKey.empty() && !ValidHeaderValue(options.idempotencyKey))
    refusal = "idempotency key is not a plain token";
  else if (!options.storeReceipt.empty() && !ValidHeaderValue(options.storeReceipt))
    refusal = "store receipt is not a plain token";
  if (refusal.empty()) {
    pending.maxBody = options.maxBodyBytes;
    request.maxBodyBytes = options.maxBodyBytes;
    request.timeoutSec = options.timeoutSec > 0 ? options.timeoutSec : kDefaultTimeoutSec;
    if (!options.idempotencyKey.empty()) request.headers.emplace_back("Idempotency-Key", options.idempotencyKey);
    if (!options.storeReceipt.empty()) request.headers.emplace_back("X-Store-Receipt", options.storeReceipt);
    const HttpTransport::Id id = nextId_++;
    refusal = transport_->Start(id, request);
    if (refusal.empty()) {
      active_.emplace(id, std::move(pending));
      return;
    }
  }
  pending.response.error = refusal;
  Log::Write("HTTP: " + pending.method + " " + LoggableUrl(pending.url) + " failed: " + refusal);
  failedEarly_.push_back(std::move(pending));
}

// The client's own setting wins over the default. With neither set, or with an empty origin, no
// reply may move the clock.
bool HttpClient::TrustsClockOf(const std::string& url) const {
  const auto& source = clockOrigin_ ? clockOrigin_ : DefaultClockOrigin();
  if (!source) return false;
  const std::string origin = source();
  return !origin.empty() && IsSameOrigin(origin, url);
}

HttpResponse HttpClient::Finish(const Pending& p, TransportReply reply) {
  HttpResponse r;
  if (reply.received && !reply.tooLarge) {
    r.received = true;
    r.status = reply.status;
    r.body = std::move(reply.body);
    r.headers = std::move(reply.headers);
    if (!IsValidUtf8(r.body))
      Log::Write("HTTP: reply from " + LoggableUrl(p.url) + " is not valid UTF-8 (" + std::to_string(r.body.size()) +
                 " bytes); passed on unchanged");
    if (auto it = r.headers.find("date"); it != r.headers.end() && r.Succeeded() && TrustsClockOf(p.url))
      clock_->OnServerDate(it->second);
    return r;
  }
  r.error = reply.tooLarge ? "reply larger than " + std::to_string(p.maxBody) + " bytes" : reply.error;
  Log::Write("HTTP: " + p.method + " " + LoggableUrl(p.url) + " got no response: " + r.error);
  return r;
}

void HttpClient::Poll() {
  const std::uint64_t generation = generation_;
  struct Done {
    HttpCallback done;
    HttpResponse response;
  };
  std::vector<Done> finished;
  for (Pending& p : failedEarly_) finished.push_back({std::move(p.done), std::move(p.response)});
  failedEarly_.clear();
  std::vector<std::pair<HttpTransport::Id, TransportReply>> ended;
  transport_->Collect(ended);
  for (auto& [id, reply] : ended) {
    auto it = active_.find(id);
    if (it == active_.end()) continue;
    Pending p = std::move(it->second);
    active_.erase(it);
    HttpResponse response = Finish(p, std::move(reply));
    finished.push_back({std::move(p.done), std::move(response)});
  }
  // Callbacks may start new requests or cancel everything; a cancel drops the rest of this batch.
  for (Done& d : finished) {
    if (generation_ != generation) break;
    if (d.done) d.done(d.response);
  }
}

// Refused requests count until Poll takes them, so a loop that runs while this is above zero also
// delivers their failures.
std::size_t HttpClient::InFlight() const { return active_.size() + failedEarly_.size(); }

void HttpClient::CancelAll() {
  ++generation_;
  for (auto& [id, p] : active_) transport_->Cancel(id);
  active_.clear();
  failedEarly_.clear();
}

void HttpClient::Wait(double maxSec) {
  if (active_.empty() || !failedEarly_.empty()) return;
  transport_->Wait(maxSec);
}

void HttpClient::ClearCookies() { transport_->ClearCookies(); }

}  // namespace kelvra
