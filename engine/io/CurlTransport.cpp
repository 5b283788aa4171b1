// HttpClient's transport on the desktop: libcurl's multi interface. One cookie jar (and DNS and TLS
// session cache) serves every transfer, so a session cookie set by one reply goes out with the
// next request; HTTPS certificates are always verified; a GET follows at most five redirects,
// and only to the same host and port (http may become https, never the other way).
#include <curl/curl.h>

#include <algorithm>
#include <map>
#include <memory>
#include <mutex>

#include "engine/core/Log.h"
#include "engine/io/HttpClient.h"
#include "engine/io/HttpText.h"
#include "engine/io/HttpTransport.h"

namespace kelvra {
namespace {

constexpr int kMaxRedirects = 5;

void GlobalInit() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct Transfer {
  HttpTransport::Id id = 0;
  CURL* easy = nullptr;
  std::string method, url, body;
  curl_slist* headerList = nullptr;
  char errorText[CURL_ERROR_SIZE] = {};
  TransportReply reply;
  std::size_t maxBody = 0;
  std::size_t headerBytes = 0;
  int redirects = 0;

  ~Transfer() {
    if (easy) curl_easy_cleanup(easy);
    curl_slist_free_all(headerList);
  }

  // Returning less than given makes curl stop the transfer with a write error.
  static size_t OnBody(char* data, size_t size, size_t count, void* self) {
    auto* t = static_cast<Transfer*>(self);
    if (t->reply.body.size() + size * count > t->maxBody) {
      t->reply.tooLarge = true;
      return 0;
    }
    t->reply.body.append(data, size * count);
    return size * count;
  }

  static size_t OnHeader(char* data, size_t size, size_t count, void* self) {
    auto* t = static_cast<Transfer*>(self);
    t->headerBytes += size * count;
    if (t->headerBytes > HttpTransport::kMaxHeaderBytes) {
      t->reply.tooLarge = true;
      return 0;
    }
    const std::string_view line(data, size * count);
    if (line.rfind("HTTP/", 0) == 0)
      t->reply.headers.clear();  // a new response begins (after "100 Continue" or a redirect)
    else
      AddHeaderLine(t->reply.headers, line);
    return size * count;
  }
};

class CurlTransport : public HttpTransport {
 public:
  CurlTransport() {
    GlobalInit();
    multi_ = curl_multi_init();
    share_ = curl_share_init();
    curl_share_setopt(share_, CURLSHOPT_SHARE, CURL_LOCK_DATA_COOKIE);
    curl_share_setopt(share_, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
    curl_share_setopt(share_, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
  }

  ~CurlTransport() override {
    for (auto& [easy, t] : active_) curl_multi_remove_handle(multi_, easy);
    active_.clear();
    curl_multi_cleanup(multi_);
    curl_share_cleanup(share_);
  }

  std::string Start(Id id, const TransportRequest& request) override {
    auto t = std::make_unique<Transfer>();
    t->id = id;
    t->method = request.method;
    t->url = request.url;
    t->body = request.body;
    t->maxBody = request.maxBodyBytes;
    t->easy = curl_easy_init();
    if (!t->easy) return "cannot create a transfer";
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
    curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, static_cast<long>(request.timeoutSec * 1000.0));
    curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(request.timeoutSec * 1000.0));
    curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(e, CURLOPT_SHARE, share_);
    curl_easy_setopt(e, CURLOPT_COOKIEFILE, "");  // cookie engine on, in memory only
    curl_easy_setopt(e, CURLOPT_ACCEPT_ENCODING, "");
    curl_easy_setopt(e, CURLOPT_USERAGENT, "kelvra/1");
    t->headerList = curl_slist_append(t->headerList, "Expect:");  // no 100-continue round trip
    for (const auto& [name, value] : request.headers)
      t->headerList = curl_slist_append(t->headerList, (name + ": " + value).c_str());
    curl_easy_setopt(e, CURLOPT_HTTPHEADER, t->headerList);
    if (t->method == "GET") {
      curl_easy_setopt(e, CURLOPT_HTTPGET, 1L);  // redirects are followed in Collect, after a check
    } else {
      curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE, static_cast<long>(t->body.size()));
      curl_easy_setopt(e, CURLOPT_POSTFIELDS, t->body.c_str());
    }
    if (CURLMcode rc = curl_multi_add_handle(multi_, e); rc != CURLM_OK) return curl_multi_strerror(rc);
    active_.emplace(e, std::move(t));
    return "";
  }

  void Collect(std::vector<std::pair<Id, TransportReply>>& ended) override {
    int running = 0;
    curl_multi_perform(multi_, &running);
    int queued = 0;
    while (CURLMsg* msg = curl_multi_info_read(multi_, &queued)) {
      if (msg->msg != CURLMSG_DONE) continue;
      auto it = active_.find(msg->easy_handle);
      if (it == active_.end()) continue;
      const CURLcode code = msg->data.result;
      if (code == CURLE_OK && Redirect(*it->second)) continue;
      std::unique_ptr<Transfer> t = std::move(it->second);
      active_.erase(it);
      curl_multi_remove_handle(multi_, t->easy);
      TransportReply& r = t->reply;
      if (code == CURLE_OK) {
        r.received = true;
        curl_easy_getinfo(t->easy, CURLINFO_RESPONSE_CODE, &r.status);
      } else {
        r.received = false;
        r.status = 0;
        r.body.clear();
        r.body.shrink_to_fit();
        r.headers.clear();
        r.tooLarge = r.tooLarge || code == CURLE_FILESIZE_EXCEEDED;
        r.error = t->errorText[0] ? t->errorText : curl_easy_strerror(code);
      }
      ended.emplace_back(t->id, std::move(r));
    }
  }

  void Cancel(Id id) override {
    for (auto it = active_.begin(); it != active_.end(); ++it) {
      if (it->second->id != id) continue;
      curl_multi_remove_handle(multi_, it->first);
      active_.erase(it);
      return;
    }
  }

  void Wait(double maxSec) override {
    if (active_.empty()) return;
    curl_multi_poll(multi_, nullptr, 0, std::max(0, static_cast<int>(maxSec * 1000.0)), nullptr);
  }

  void ClearCookies() override {
    CURL* e = curl_easy_init();
    if (!e) return;
    curl_easy_setopt(e, CURLOPT_SHARE, share_);
    curl_easy_setopt(e, CURLOPT_COOKIELIST, "ALL");
    curl_easy_cleanup(e);
  }

 private:
  // True when the transfer went on to the next address.
  bool Redirect(Transfer& t) {
    if (t.method != "GET") return false;
    long status = 0;
    curl_easy_getinfo(t.easy, CURLINFO_RESPONSE_CODE, &status);
    if (status != 301 && status != 302 && status != 303 && status != 307 && status != 308) return false;
    char* location = nullptr;
    curl_easy_getinfo(t.easy, CURLINFO_REDIRECT_URL, &location);
    if (!location) return false;
    const std::string target = location;
    if (t.redirects >= kMaxRedirects || !IsSameOriginRedirect(t.url, target)) {
      Log::Write("HTTP: redirect from " + http_text::LoggableUrl(t.url) + " to " + http_text::LoggableUrl(target) +
                 " not followed (" + (t.redirects >= kMaxRedirects ? "too many redirects" : "another host or a downgrade") +
                 ")");
      return false;
    }
    ++t.redirects;
    t.url = target;
    t.reply.body.clear();
    t.reply.headers.clear();
    t.headerBytes = 0;
    t.errorText[0] = '\0';
    curl_multi_remove_handle(multi_, t.easy);
    curl_easy_setopt(t.easy, CURLOPT_URL, t.url.c_str());
    return curl_multi_add_handle(multi_, t.easy) == CURLM_OK;
  }

  CURLM* multi_ = nullptr;
  CURLSH* share_ = nullptr;
  std::map<CURL*, std::unique_ptr<Transfer>> active_;
};

}  // namespace

std::unique_ptr<HttpTransport> HttpTransport::Make() { return std::make_unique<CurlTransport>(); }

}  // namespace kelvra
