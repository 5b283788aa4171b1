// HttpClient's transport in the browser: emscripten_fetch (the page's XMLHttpRequest), with the
// same time-outs and caps as the desktop's. The browser itself keeps the cookies (a session cookie
// may be HttpOnly, so ClearCookies cannot end it: sign-out is a server call) and follows
// redirects; one to another origin fails as no response under the browser's same-origin rule (the
// game server sends no cross-origin headers).
#include <emscripten/fetch.h>

#include <cstring>
#include <map>
#include <memory>

#include "engine/core/Log.h"
#include "engine/io/HttpClient.h"
#include "engine/io/HttpTransport.h"

namespace kelvra {
namespace {

struct Transfer {
  HttpTransport::Id id = 0;
  emscripten_fetch_t* fetch = nullptr;
  std::string method, body;
  std::vector<std::string> headerStore;  // name, value, name, value ...
  std::vector<const char*> headerList;   // the same, null-terminated, for emscripten_fetch
  std::size_t maxBody = 0;
  bool finished = false;  // the browser has ended the transfer; Collect reports it
  bool failed = false;
  bool tooLarge = false;

  ~Transfer() {
    if (fetch) emscripten_fetch_close(fetch);  // also aborts one still running
  }

  static void OnDone(emscripten_fetch_t* f, bool ok) {
    auto* t = static_cast<Transfer*>(f->userData);
    if (!t || t->finished) return;
    t->finished = true;
    t->failed = !ok;
  }
  static void OnSuccess(emscripten_fetch_t* f) { OnDone(f, true); }
  static void OnError(emscripten_fetch_t* f) { OnDone(f, f->status != 0); }
  // A declared or received length over the cap ends the transfer as no response.
  static void OnProgress(emscripten_fetch_t* f) {
    auto* t = static_cast<Transfer*>(f->userData);
    if (!t || t->finished) return;
    if (f->totalBytes > t->maxBody || f->dataOffset + f->numBytes > t->maxBody) {
      t->tooLarge = true;
      t->finished = true;
      t->failed = true;
    }
  }

  TransportReply Reply() const {
    TransportReply r;
    emscripten_fetch_t* f = fetch;
    if (!failed && f) {
      const std::size_t headerLength = emscripten_fetch_get_response_headers_length(f);
      if (headerLength > HttpTransport::kMaxHeaderBytes || f->numBytes > maxBody) {
        r.tooLarge = true;
        return r;
      }
      r.received = true;
      r.status = f->status;
      r.body.assign(f->data ? f->data : "", static_cast<std::size_t>(f->numBytes));
      std::string raw(headerLength + 1, '\0');
      emscripten_fetch_get_response_headers(f, raw.data(), raw.size());
      for (std::size_t pos = 0; pos < headerLength;) {
        std::size_t end = raw.find("\r\n", pos);
        if (end == std::string::npos || end > headerLength) end = headerLength;
        AddHeaderLine(r.headers, std::string_view(raw).substr(pos, end - pos));
        pos = end + 2;
      }
      return r;
    }
    r.tooLarge = tooLarge;
    r.error = f && f->readyState < 4 ? "Timeout was reached" : "Could not connect to server";
    return r;
  }
};

class FetchTransport : public HttpTransport {
 public:
  std::string Start(Id id, const TransportRequest& request) override {
    if (OriginText(request.url).empty()) return "URL using bad/illegal format or missing URL";
    auto t = std::make_unique<Transfer>();
    t->id = id;
    t->method = request.method;
    t->body = request.body;
    t->maxBody = request.maxBodyBytes;
    for (const auto& [name, value] : request.headers) {
      t->headerStore.push_back(name);
      t->headerStore.push_back(value);
    }
    for (const std::string& h : t->headerStore) t->headerList.push_back(h.c_str());
    t->headerList.push_back(nullptr);

    emscripten_fetch_attr_t attr;
    emscripten_fetch_attr_init(&attr);
    std::strncpy(attr.requestMethod, t->method.c_str(), sizeof attr.requestMethod - 1);
    attr.attributes = EMSCRIPTEN_FETCH_LOAD_TO_MEMORY;
    attr.timeoutMSecs = static_cast<unsigned long>(request.timeoutSec * 1000.0);
    attr.requestHeaders = t->headerList.data();
    if (t->method == "POST") {
      attr.requestData = t->body.data();
      attr.requestDataSize = t->body.size();
    }
    attr.userData = t.get();
    attr.onsuccess = &Transfer::OnSuccess;
    attr.onerror = &Transfer::OnError;
    attr.onprogress = &Transfer::OnProgress;
    t->fetch = emscripten_fetch(&attr, request.url.c_str());
    if (!t->fetch) return "cannot create a transfer";
    active_.emplace(id, std::move(t));
    return "";
  }

  void Collect(std::vector<std::pair<Id, TransportReply>>& ended) override {
    for (auto it = active_.begin(); it != active_.end();) {
      if (!it->second->finished) {
        ++it;
        continue;
      }
      ended.emplace_back(it->first, it->second->Reply());
      it = active_.erase(it);
    }
  }

  void Cancel(Id id) override { active_.erase(id); }  // closing a fetch aborts it
  void Wait(double) override {}  // the browser moves transfers between frames
  void ClearCookies() override {
    Log::Write("HTTP: the browser keeps the cookies; the session ends by signing out on the server");
  }

 private:
  std::map<Id, std::unique_ptr<Transfer>> active_;
};

}  // namespace

std::unique_ptr<HttpTransport> HttpTransport::Make() { return std::make_unique<FetchTransport>(); }

}  // namespace kelvra
