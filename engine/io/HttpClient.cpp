#include "engine/io/HttpClient.h"

#include <curl/curl.h>
#include <arpa/inet.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <mutex>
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
constexpr std::size_t kMaxHeaderBytes = 64 * 1024;
constexpr int kMaxRedirects = 5;

std::function<std::string()>& DefaultClockOrigin() {
  static std::function<std::string()> origin;
  return origin;
}

struct Origin {
  std::string scheme, host, port;
};

std::optional<Origin> OriginOf(const std::string& url) {
  CURLU* u = curl_url();
  if (!u) return std::nullopt;
  std::optional<Origin> out;
  if (curl_url_set(u, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK) {
    char *scheme = nullptr, *host = nullptr, *port = nullptr;
    if (curl_url_get(u, CURLUPART_SCHEME, &scheme, 0) == CURLUE_OK &&
        curl_url_get(u, CURLUPART_HOST, &host, 0) == CURLUE_OK &&
        curl_url_get(u, CURLUPART_PORT, &port, CURLU_DEFAULT_PORT) == CURLUE_OK) {
      out = Origin{scheme, host, port};
      std::transform(out->host.begin(), out->host.end(), out->host.begin(),
                     [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    }
    curl_free(scheme);
    curl_free(host);
    curl_free(port);
  }
  curl_url_cleanup(u);
  return out;
}

void GlobalInit() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}




}  // namespace

bool HttpResponse::Succeeded() const {
  return received && ((status >= 200 && status <= 299) || status == 304);
}

struct HttpClient::Transfer {
  CURL* easy = nullptr;
  std::string method;
  std::string url;
  HttpCallback done;
  std::string postData;
  curl_slist* headerList = nullptr;
  curl_mime* mime = nullptr;
  char errorText[CURL_ERROR_SIZE] = {};
  HttpResponse response;
  std::size_t maxBody = HttpRequestOptions::kDefaultMaxBodyBytes;
  std::size_t headerBytes = 0;
  bool tooLarge = false;
  int redirects = 0;

  ~Transfer() {
    if (easy) curl_easy_cleanup(easy);
    curl_slist_free_all(headerList);
    curl_mime_free(mime);
  }

  // Returning less than given makes curl stop the transfer with a write error.
  static size_t OnBody(char* data, size_t size, size_t count, void* self) {
    auto* t = static_cast<Transfer*>(self);
    if (t->response.body.size() + size * count > t->maxBody) {
      t->tooLarge = true;
      return 0;
    }
    t->response.body.append(data, size * count);
    return size * count;
  }

  static size_t OnHeader(char* data, size_t size, size_t count, void* self) {
    auto* t = static_cast<Transfer*>(self);
    t->headerBytes += size * count;
    if (t->headerBytes > kMaxHeaderBytes) {
      t->tooLarge = true;
      return 0;
    }
    auto& headers = t->response.headers;
    std::string line(data, size * count);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
    if (line.rfind("HTTP/", 0) == 0) {
      headers.clear();  // a new response begins (after "100 Continue" or a redirect)
    } else if (std::size_t colon = line.find(':'); colon != std::string::npos && colon > 0) {
      std::string name = line.substr(0, colon);
      std::transform(name.begin(), name.end(), name.begin(),
                     [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
      std::size_t v = line.find_first_not_of(" \t", colon + 1);
      std::string value = v == std::string::npos ? "" : line.substr(v);
      while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.pop_back();
      auto [it, inserted] = headers.emplace(name, value);
      if (!inserted) it->second += ", " + value;
    }
    return size * count;
  }
};

void HttpClient::SetDefaultClockOrigin(std::function<std::string()> origin) {
  DefaultClockOrigin() = std::move(origin);
}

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
  in_addr v4{};
  if (::inet_pton(AF_INET, h.c_str(), &v4) == 1) return (ntohl(v4.s_addr) >> 24) == 127;
  return h == "localhost" || h == "[::1]" || h == "::1";
}

bool IsPlainHttpUrl(const std::string& url) {
  auto o = OriginOf(url);
  return o && o->scheme == "http";
}

bool IsSameOriginRedirect(const std::string& from, const std::string& to) {
  auto x = OriginOf(from), y = OriginOf(to);
  if (!x || !y || x->host != y->host) return false;
  if (x->scheme == y->scheme) return x->port == y->port;
  return x->scheme == "http" && y->scheme == "https";  // an upgrade may change the port
}

HttpClient::HttpClient(ServerClock* clock)
    : Singleton(KeepFirst{}), clock_(clock ? clock : &ServerClock::Make()) {
  GlobalInit();
  multi_ = curl_multi_init();
  share_ = curl_share_init();
  curl_share_setopt(static_cast<CURLSH*>(share_), CURLSHOPT_SHARE, CURL_LOCK_DATA_COOKIE);
  curl_share_setopt(static_cast<CURLSH*>(share_), CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
  curl_share_setopt(static_cast<CURLSH*>(share_), CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
}

HttpClient::~HttpClient() {
  CancelAll();
  curl_multi_cleanup(static_cast<CURLM*>(multi_));
  curl_share_cleanup(static_cast<CURLSH*>(share_));
}

HttpClient& HttpClient::Make() {
  if (HttpClient* made = TryInstance()) return *made;
  // Never destroyed, so no transfer is torn down during static destruction.
  return *new HttpClient();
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
  t->easy = curl_easy_init();
  if (t->easy) {
    bool multipart = std::any_of(fields.begin(), fields.end(), [](const HttpField& f) {
      return CharacterCount(f.value) > kMultipartThreshold;
    });
    if (multipart) {
      t->mime = curl_mime_init(t->easy);
      for (const HttpField& f : fields) {
        curl_mimepart* part = curl_mime_addpart(t->mime);
        curl_mime_name(part, f.name.c_str());
        curl_mime_data(part, f.value.data(), f.value.size());
      }
    } else {
      for (const HttpField& f : fields) {
        char* name = curl_easy_escape(t->easy, f.name.data(), static_cast<int>(f.name.size()));
        char* value = curl_easy_escape(t->easy, f.value.data(), static_cast<int>(f.value.size()));
        if (!t->postData.empty()) t->postData += '&';
        t->postData += name ? name : "";
        t->postData += '=';
        t->postData += value ? value : "";
        curl_free(name);
        curl_free(value);
      }
    }
  }
  Start(std::move(t), options);
}

void HttpClient::Start(std::unique_ptr<Transfer> t, const HttpRequestOptions& options) {
  if (!t->easy) t->easy = curl_easy_init();
  std::string refusal;
  if (!t->easy) {
    refusal = "cannot create a transfer";
  } else if (!options.idempotencyKey.empty() && !ValidHeaderValue(options.idempotencyKey)) {
    refusal = "idempotency key is not a plain token";
  } else if (!options.storeReceipt.empty() && !ValidHeaderValue(options.storeReceipt)) {
    refusal = "store receipt is not a plain token";
  }
  if (!refusal.empty()) {
    t->response.error = refusal;
    Log::Write("HTTP: " + t->method + " " + LoggableUrl(t->url) + " failed: " + refusal);
    failedEarly_.push_back(std::move(t));
    return;
  }
  t->maxBody = options.maxBodyBytes;
  CURL* e = t->easy;
  curl_easy_setopt(e, CURLOPT_URL, t->url.c_str());
  // A declared length over the cap fails at once; the write callback catches the rest (chunked
  // and compressed bodies are counted as they unpack).
  curl_easy_setopt(e, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(t->maxBody));
  curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(e, CURLOPT_ERRORBUFFER, t->errorText);
  curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &Transfer::OnBody);
  curl_easy_setopt(e, CURLOPT_WRITEDATA, t.get());
  curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, &Transfer::OnHeader);
  curl_easy_setopt(e, CURLOPT_HEADERDATA, t.get());
  double timeoutSec = options.timeoutSec > 0 ? options.timeoutSec : kDefaultTimeoutSec;
  curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, static_cast<long>(timeoutSec * 1000.0));
  curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(timeoutSec * 1000.0));
  curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L);
  curl_easy_setopt(e, CURLOPT_SHARE, static_cast<CURLSH*>(share_));
  curl_easy_setopt(e, CURLOPT_COOKIEFILE, "");  // cookie engine on, in memory only
  curl_easy_setopt(e, CURLOPT_ACCEPT_ENCODING, "");
  curl_easy_setopt(e, CURLOPT_USERAGENT, "kelvra/1");
  t->headerList = curl_slist_append(t->headerList, "Expect:");  // no 100-continue round trip
  if (!options.idempotencyKey.empty())
    t->headerList =
        curl_slist_append(t->headerList, ("Idempotency-Key: " + options.idempotencyKey).c_str());
  if (!options.storeReceipt.empty())
    t->headerList = curl_slist_append(t->headerList, ("X-Store-Receipt: " + options.storeReceipt).c_str());
  curl_easy_setopt(e, CURLOPT_HTTPHEADER, t->headerList);
  if (t->method == "GET") {
    curl_easy_setopt(e, CURLOPT_HTTPGET, 1L);  // redirects are followed in Poll, after a check
  } else if (t->mime) {
    curl_easy_setopt(e, CURLOPT_MIMEPOST, t->mime);
  } else {
    curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE, static_cast<long>(t->postData.size()));
    curl_easy_setopt(e, CURLOPT_POSTFIELDS, t->postData.c_str());
  }
  CURLMcode rc = curl_multi_add_handle(static_cast<CURLM*>(multi_), e);
  if (rc != CURLM_OK) {
    t->response.error = curl_multi_strerror(rc);
    Log::Write("HTTP: " + t->method + " " + LoggableUrl(t->url) + " failed: " + t->response.error);
    failedEarly_.push_back(std::move(t));
    return;
  }
  active_.emplace(e, std::move(t));
}

bool HttpClient::Redirect(Transfer& t) {
  if (t.method != "GET") return false;
  long status = 0;
  curl_easy_getinfo(t.easy, CURLINFO_RESPONSE_CODE, &status);
  if (status != 301 && status != 302 && status != 303 && status != 307 && status != 308)
    return false;
  char* location = nullptr;
  curl_easy_getinfo(t.easy, CURLINFO_REDIRECT_URL, &location);
  if (!location) return false;
  const std::string target = location;
  if (t.redirects >= kMaxRedirects || !IsSameOriginRedirect(t.url, target)) {
    Log::Write("HTTP: redirect from " + LoggableUrl(t.url) + " to " + LoggableUrl(target) +
               " not followed (" + (t.redirects >= kMaxRedirects ? "too many redirects" : "another host or a downgrade") + ")");
    return false;
  }
  ++t.redirects;
  t.url = target;
  t.response.body.clear();
  t.response.headers.clear();
  t.headerBytes = 0;
  t.errorText[0] = '\0';
  CURLM* multi = static_cast<CURLM*>(multi_);
  curl_multi_remove_handle(multi, t.easy);
  curl_easy_setopt(t.easy, CURLOPT_URL, t.url.c_str());
  return curl_multi_add_handle(multi, t.easy) == CURLM_OK;
}

bool HttpClient::TrustsClockOf(const std::string& url) const {
  const auto& source = clockOrigin_ ? clockOrigin_ : DefaultClockOrigin();
  if (!source) return false;
  const std::string origin = source();
  return !origin.empty() && IsSameOrigin(origin, url);
}

void HttpClient::Finish(Transfer& t, int curlCode) {
  HttpResponse& r = t.response;
  if (curlCode == CURLE_OK) {
    r.received = true;
    curl_easy_getinfo(t.easy, CURLINFO_RESPONSE_CODE, &r.status);
    if (!IsValidUtf8(r.body))
      Log::Write("HTTP: reply from " + LoggableUrl(t.url) + " is not valid UTF-8 (" +
                 std::to_string(r.body.size()) + " bytes); passed on unchanged");
    if (auto it = r.headers.find("date"); it != r.headers.end() && r.Succeeded() && TrustsClockOf(t.url))
      clock_->OnServerDate(it->second);
    return;
  }
  r.received = false;
  r.status = 0;
  r.body.clear();
  r.body.shrink_to_fit();
  r.headers.clear();
  if (t.tooLarge || curlCode == CURLE_FILESIZE_EXCEEDED) {
    r.error = "reply larger than " + std::to_string(t.maxBody) + " bytes";
  } else {
    r.error = t.errorText[0] ? t.errorText : curl_easy_strerror(static_cast<CURLcode>(curlCode));
  }
  Log::Write("HTTP: " + t.method + " " + LoggableUrl(t.url) + " got no response: " + r.error);
}

void HttpClient::Poll() {
  const std::uint64_t generation = generation_;
  std::vector<std::unique_ptr<Transfer>> finished = std::move(failedEarly_);
  failedEarly_.clear();

  int running = 0;
  CURLM* multi = static_cast<CURLM*>(multi_);
  curl_multi_perform(multi, &running);
  int queued = 0;
  while (CURLMsg* msg = curl_multi_info_read(multi, &queued)) {
    if (msg->msg != CURLMSG_DONE) continue;
    auto it = active_.find(msg->easy_handle);
    if (it == active_.end()) continue;
    if (msg->data.result == CURLE_OK && Redirect(*it->second)) continue;
    std::unique_ptr<Transfer> t = std::move(it->second);
    active_.erase(it);
    curl_multi_remove_handle(multi, t->easy);
    Finish(*t, msg->data.result);
    finished.push_back(std::move(t));
  }
  // Callbacks may start new requests or cancel everything; a cancel drops the rest of this batch.
  for (auto& t : finished) {
    if (generation_ != generation) break;
    if (t->done) t->done(t->response);
  }
}

std::size_t HttpClient::InFlight() const { return active_.size() + failedEarly_.size(); }

void HttpClient::CancelAll() {
  ++generation_;
  for (auto& [easy, t] : active_) curl_multi_remove_handle(static_cast<CURLM*>(multi_), t->easy);
  active_.clear();
  failedEarly_.clear();
}

void HttpClient::Wait(double maxSec) {
  if (active_.empty() || !failedEarly_.empty()) return;
  curl_multi_poll(static_cast<CURLM*>(multi_), nullptr, 0,
                  std::max(0, static_cast<int>(maxSec * 1000.0)), nullptr);
}

void HttpClient::ClearCookies() {
  CURL* e = curl_easy_init();
  if (!e) return;
  curl_easy_setopt(e, CURLOPT_SHARE, static_cast<CURLSH*>(share_));
  curl_easy_setopt(e, CURLOPT_COOKIELIST, "ALL");
  curl_easy_cleanup(e);
}

}  // namespace kelvra
