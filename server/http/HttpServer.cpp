#include "server/http/HttpServer.h"

#include <boost/asio.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>
#include <unordered_map>
#include <vector>

#include "server/http/WorkQueue.h"

namespace kelvra::server {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = boost::beast::http;
using tcp = asio::ip::tcp;

namespace {

// What the server asks of every connection, plain or TLS.
class SessionBase {
 public:
  virtual ~SessionBase() = default;
  virtual void OnStop() = 0;
  virtual void Close() = 0;
};

// One event loop with the connections it holds. Each connection lives on one loop, so its
// handlers never run at the same time and need no lock.
struct Loop {
  asio::io_context io{1};
  std::optional<asio::executor_work_guard<asio::io_context::executor_type>> guard;
  std::unordered_map<SessionBase*, std::weak_ptr<SessionBase>> sessions;  // touched on this loop only
  std::thread thread;
};

bool NameLess(std::string_view a, std::string_view b) {
  auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                      [&](char x, char y) { return lower(x) < lower(y); });
}

}  // namespace

struct HttpServer::Impl {
  HttpServerOptions options;
  HttpHandler handler;
  std::atomic<bool> stopping{false};
  std::atomic<size_t> open{0};
  std::mutex openMutex;
  std::condition_variable allClosed;
  std::vector<std::unique_ptr<Loop>> loops;
  std::unique_ptr<WorkQueue> workers;
  std::optional<asio::ssl::context> tls;
  std::optional<asio::ip::address> trustedProxy;
  std::optional<tcp::acceptor> acceptor;
  std::optional<asio::steady_timer> acceptRetry;
  size_t nextLoop = 0;
  int port = 0;
  bool started = false;
  bool stopped = false;

  void Accept();
  void ForEachSession(void (SessionBase::*action)());
  bool WaitAllClosed(std::chrono::milliseconds limit) {
    std::unique_lock lock(openMutex);
    return allClosed.wait_for(lock, limit, [this] { return open.load() == 0; });
  }
  void Closed() {
    {
      std::lock_guard lock(openMutex);
      --open;
    }
    allClosed.notify_all();
  }
  // Status line and headers in name order, then the body (none for HEAD). Runs for every
  // reply: the headers are sorted as views, without copies.
  std::string Serialize(const HttpResponse& res, bool keepAlive, bool head) const {
    using Field = std::pair<std::string_view, std::string_view>;
    std::vector<Field> fields(res.headers.size() + 2);
    size_t n = 0;
    char length[24];
    auto put = [&](std::string_view name, std::string_view value) {
      // Insertion sort: stable, and quick for the handful of fields a reply has.
      size_t i = n++;
      while (i > 0 && NameLess(name, fields[i - 1].first)) {
        fields[i] = fields[i - 1];
        --i;
      }
      fields[i] = {name, value};
    };
    for (const auto& [name, value] : res.headers) put(name, value);
    // A 304 has no body, and its length would have to be the full reply's.
    if (res.status != 304) {
      size_t bodySize = res.sharedBody ? res.sharedBody->size() : res.body.size();
      put("Content-Length", std::string_view(length, static_cast<size_t>(std::snprintf(length, sizeof length,
                                                                                       "%zu", bodySize))));
    }
    if (keepAlive)
      put("Keep-Alive", keepAliveValue);
    else
      put("Connection", "close");
    bool withBody = !head && !res.sharedBody;
    size_t size = 16 + (withBody ? res.body.size() : 0);
    for (size_t i = 0; i < n; ++i) size += fields[i].first.size() + fields[i].second.size() + 4;
    std::string out;
    out.reserve(size + 32);
    out.append("HTTP/1.1 ")
        .append(std::to_string(res.status))
        .append(" ")
        .append(HttpReasonPhrase(res.status))
        .append("\r\n");
    for (size_t i = 0; i < n; ++i)
      out.append(fields[i].first).append(": ").append(fields[i].second).append("\r\n");
    out.append("\r\n");
    if (withBody) out.append(res.body);
    return out;
  }
  std::string keepAliveValue;  // "timeout=..., max=..." of every kept-alive reply
};

namespace {

constexpr const char* kContinue = "HTTP/1.1 100 Continue\r\n\r\n";
constexpr std::chrono::seconds kLingerTime{1};
// What a connection that is closing reads on at most: enough for the rest of a request the
// client had sent already (so that its reply is not lost to a reset), but a client that keeps
// sending (a body past the limit) is cut off instead of read for the whole linger time.
constexpr size_t kLingerBytes = 64 * 1024;
constexpr size_t kChunkHeaderBytes = 16 * 1024;
constexpr size_t kSharedChunkBytes = 64 * 1024;

// One connection. Stream is a beast::tcp_stream, or a TLS stream over one.
template <class Stream>
class Session : public SessionBase, public std::enable_shared_from_this<Session<Stream>> {
  static constexpr bool kTls = !std::is_same_v<Stream, beast::tcp_stream>;

 public:
  template <class... StreamArgs>
  Session(HttpServer::Impl& server, Loop& loop, StreamArgs&&... streamArgs)
      : stream_(std::forward<StreamArgs>(streamArgs)...),
        server_(server),
        loop_(loop),
        // Bytes not yet parsed: the headers, a chunk header, the start of a pipelined request.
        // Body bytes move to the body as they come, so this bounds what a chunk header (its
        // extensions) can make the server hold.
        buffer_(server.options.maxHeaderBytes + kChunkHeaderBytes) {
    beast::error_code ec;
    auto peer = Socket().remote_endpoint(ec);
    if (!ec) {
      auto address = peer.address();
      if (address.is_v6() && address.to_v6().is_v4_mapped())
        address = asio::ip::make_address_v4(asio::ip::v4_mapped, address.to_v6());
      peer_ = address.to_string();
      fromTrustedProxy_ = server.trustedProxy && address == *server.trustedProxy;
    }
    Socket().set_option(tcp::no_delay(true), ec);
  }
  ~Session() override { server_.Closed(); }

  void Begin() {
    loop_.sessions.emplace(this, this->weak_from_this());
    if (server_.stopping) return Close();
    if constexpr (kTls) {
      state_ = State::ReadingHeader;
      Lowest().expires_after(Options().headerTimeout);
      stream_.async_handshake(asio::ssl::stream_base::server,
                              [self = this->shared_from_this()](beast::error_code ec) {
                                if (self->closed_) return;
                                if (ec) return self->Close();
                                self->ReadNext();
                              });
    } else {
      ReadNext();
    }
  }

  // Server shutdown: connections without a request in progress close now; the others close
  // once their reply is written.
  void OnStop() override {
    if (state_ != State::Executing && state_ != State::Writing) Close();
  }

  void Close() override {
    if (closed_) return;
    closed_ = true;
    loop_.sessions.erase(this);
    beast::error_code ec;
    Socket().shutdown(tcp::socket::shutdown_both, ec);
    Socket().close(ec);
  }

 private:
  enum class State { Idle, ReadingHeader, ReadingBody, Executing, Writing, Lingering };

  const HttpServerOptions& Options() const { return server_.options; }
  beast::tcp_stream& Lowest() { return beast::get_lowest_layer(stream_); }
  tcp::socket& Socket() { return Lowest().socket(); }

  void ReadNext() {
    if (server_.stopping) return Close();
    parser_.emplace();
    parser_->header_limit(static_cast<std::uint32_t>(Options().maxHeaderBytes));
    parser_->body_limit(Options().maxBodyBytes);
    if (buffer_.size() > 0) return ReadHeader();  // a pipelined request is waiting already
    if (buffer_.capacity() > 16 * 1024) buffer_.shrink_to_fit();
    // Waiting for the first byte costs no thread; the wait is bounded so that idle
    // connections cannot pile up forever.
    state_ = State::Idle;
    Lowest().expires_after(served_ == 0 ? Options().headerTimeout : Options().idleTimeout);
    stream_.async_read_some(buffer_.prepare(4096),
                            [self = this->shared_from_this()](beast::error_code ec, size_t n) {
                              if (self->closed_) return;
                              if (ec) return self->Close();
                              self->buffer_.commit(n);
                              self->ReadHeader();
                            });
  }

  void ReadHeader() {
    state_ = State::ReadingHeader;
    Lowest().expires_after(Options().headerTimeout);
    http::async_read_header(
        stream_, buffer_, *parser_,
        [self = this->shared_from_this()](beast::error_code ec, size_t) { self->OnHeader(ec); });
  }

  void OnHeader(beast::error_code ec) {
    if (closed_) return;
    if (ec) return OnReadError(ec);
    const auto& msg = parser_->get();
    size_t count = 0, contentLengths = 0, transferEncodings = 0;
    bool onlyChunked = true;
    for (const auto& field : msg) {
      ++count;
      if (field.name() == http::field::content_length) ++contentLengths;
      if (field.name() == http::field::transfer_encoding) {
        ++transferEncodings;
        onlyChunked = onlyChunked && beast::iequals(field.value(), "chunked");
      }
    }
    if (count > Options().maxHeaderCount) return ReplyAndClose(431);
    // A body framed two ways is read differently by different servers (request smuggling).
    if (transferEncodings > 1 || (transferEncodings && contentLengths)) return ReplyAndClose(400);
    if (!onlyChunked) return ReplyAndClose(501);
    if (parser_->is_done()) return Dispatch();
    auto expect = msg[http::field::expect];
    if (!expect.empty()) {
      if (!beast::iequals(expect, "100-continue")) return ReplyAndClose(417);
      state_ = State::Writing;
      Lowest().expires_after(Options().writeTimeout);
      return asio::async_write(stream_, asio::buffer(kContinue, std::char_traits<char>::length(kContinue)),
                               [self = this->shared_from_this()](beast::error_code written, size_t) {
                                 if (self->closed_) return;
                                 if (written) return self->Close();
                                 self->ReadBody();
                               });
    }
    ReadBody();
  }

  void ReadBody() {
    state_ = State::ReadingBody;
    Lowest().expires_after(Options().bodyTimeout);
    http::async_read(stream_, buffer_, *parser_,
                     [self = this->shared_from_this()](beast::error_code ec, size_t) {
                       if (self->closed_) return;
                       if (ec) return self->OnReadError(ec);
                       self->Dispatch();
                     });
  }

  void OnReadError(beast::error_code ec) {
    if (ec == http::error::body_limit) return ReplyAndClose(413);
    if (ec == http::error::header_limit) return ReplyAndClose(431);
    // The client left, went quiet past a deadline, or half-sent a request: a request
    // that did not arrive whole is never executed.
    if (ec == http::error::end_of_stream || ec == http::error::partial_message ||
        &ec.category() != &http::make_error_code(http::error::body_limit).category())
      return Close();
    ReplyAndClose(400);  // malformed: bad framing, bad request line or field
  }

  void Dispatch() {
    auto msg = parser_->release();
    HttpRequest req;
    req.method = std::string(msg.method_string());
    req.target = std::string(msg.target());
    req.headers.reserve(8);
    for (const auto& field : msg)
      req.headers.emplace_back(std::string(field.name_string()), std::string(field.value()));
    req.body = std::move(msg.body());
    req.peerAddress = fromTrustedProxy_ ? ForwardedClient(msg) : peer_;
    keepAlive_ = msg.keep_alive();
    head_ = msg.method() == http::verb::head;
    state_ = State::Executing;
    Lowest().expires_never();
    // Quick requests are answered on the loop itself: handing them to a worker and back
    // would cost more than running them.
    if (server_.options.runsOnLoop && server_.options.runsOnLoop(req)) return Write(Execute(req));
    bool queued = server_.workers->TryPush([self = this->shared_from_this(), req = std::move(req)]() mutable {
      HttpResponse res = self->Execute(req);
      auto executor = self->stream_.get_executor();
      asio::post(executor, [self = std::move(self), res = std::move(res)]() mutable { self->Write(res); });
    });
    if (!queued) {
      HttpResponse busy;
      busy.status = 503;
      busy.SetHeader("Retry-After", "1");
      if (server_.options.decorateOwnReply) server_.options.decorateOwnReply(busy);
      Write(busy);
    }
  }

  // The client a trusted proxy names: the last X-Forwarded-For entry, the one the proxy
  // itself added (earlier entries come from the client). Without a valid one, the proxy's own
  // address stands.
  template <class Message>
  std::string ForwardedClient(const Message& msg) const {
    std::string_view last;
    for (const auto& field : msg)
      if (beast::iequals(field.name_string(), "X-Forwarded-For")) last = field.value();
    if (size_t comma = last.rfind(','); comma != std::string_view::npos) last.remove_prefix(comma + 1);
    while (!last.empty() && (last.front() == ' ' || last.front() == '\t')) last.remove_prefix(1);
    while (!last.empty() && (last.back() == ' ' || last.back() == '\t')) last.remove_suffix(1);
    beast::error_code ec;
    auto address = asio::ip::make_address(std::string(last), ec);
    return ec || last.empty() ? peer_ : address.to_string();
  }

  HttpResponse Execute(const HttpRequest& req) {
    HttpResponse res;
    try {
      server_.handler(req, res);
    } catch (...) {
      res = HttpResponse{};
      res.status = 500;
    }
    return res;
  }

  void ReplyAndClose(int status) {
    keepAlive_ = false;
    head_ = false;
    HttpResponse res;
    res.status = status;
    if (server_.options.decorateOwnReply) server_.options.decorateOwnReply(res);
    Write(res);
  }

  void Write(const HttpResponse& res) {
    if (closed_) return;
    ++served_;
    keepAfterWrite_ = keepAlive_ && !server_.stopping && served_ < Options().maxRequestsPerConnection;
    out_ = server_.Serialize(res, keepAfterWrite_, head_);
    outShared_ = head_ ? nullptr : res.sharedBody;
    state_ = State::Writing;
    Lowest().expires_after(Options().writeTimeout);
    asio::async_write(stream_, asio::buffer(out_),
                      [self = this->shared_from_this()](beast::error_code ec, size_t) {
                        if (self->closed_) return;
                        if (ec) return self->Close();
                        self->out_.clear();
                        if (self->outShared_) return self->WriteShared(0);
                        self->Written();
                      });
  }

  // A shared body (a file, up to megabytes) goes out in pieces, each with its own deadline: a
  // slow phone gets the whole file as long as it keeps reading, one that stops is cut off.
  void WriteShared(size_t offset) {
    size_t n = std::min(kSharedChunkBytes, outShared_->size() - offset);
    Lowest().expires_after(Options().writeTimeout);
    asio::async_write(stream_, asio::buffer(outShared_->data() + offset, n),
                      [self = this->shared_from_this(), end = offset + n](beast::error_code ec, size_t) {
                        if (self->closed_) return;
                        if (ec) return self->Close();
                        if (end < self->outShared_->size()) return self->WriteShared(end);
                        self->outShared_.reset();
                        self->Written();
                      });
  }

  void Written() {
    if (keepAfterWrite_ && !server_.stopping) return ReadNext();
    Linger();
  }

  // Closes after a last reply: sends FIN, then reads and drops what the client still sends
  // for a moment (not longer, however much it sends), so that the reply is not lost to a reset.
  void Linger() {
    if (server_.stopping) return Close();
    state_ = State::Lingering;
    beast::error_code ec;
    Socket().shutdown(tcp::socket::shutdown_send, ec);
    Lowest().expires_after(kLingerTime);
    Drain();
  }

  void Drain() {
    buffer_.clear();
    stream_.async_read_some(buffer_.prepare(4096),
                            [self = this->shared_from_this()](beast::error_code ec, size_t n) {
                              if (self->closed_) return;
                              self->drained_ += n;
                              if (ec || self->drained_ > kLingerBytes) return self->Close();
                              self->Drain();
                            });
  }

  Stream stream_;
  HttpServer::Impl& server_;
  Loop& loop_;
  beast::flat_buffer buffer_;
  std::optional<http::request_parser<http::string_body>> parser_;
  std::string peer_;
  std::string out_;
  std::shared_ptr<const std::string> outShared_;
  State state_ = State::Idle;
  size_t served_ = 0;
  size_t drained_ = 0;  // read and thrown away while lingering
  bool keepAlive_ = false;
  bool keepAfterWrite_ = false;
  bool head_ = false;
  bool closed_ = false;
  bool fromTrustedProxy_ = false;
};

}  // namespace

void HttpServer::Impl::Accept() {
  Loop& loop = *loops[nextLoop++ % loops.size()];
  acceptor->async_accept(loop.io, [this, &loop](beast::error_code ec, tcp::socket socket) {
    if (ec == asio::error::operation_aborted || stopping) return;
    if (ec) {
      // Out of file descriptors or similar: wait a moment instead of spinning.
      acceptRetry->expires_after(std::chrono::milliseconds(50));
      acceptRetry->async_wait([this](beast::error_code e) {
        if (!e && !stopping) Accept();
      });
      return;
    }
    if (open.load() >= options.maxConnections) {
      beast::error_code ignored;
      socket.close(ignored);
    } else {
      ++open;
      if (tls) {
        auto session = std::make_shared<Session<beast::ssl_stream<beast::tcp_stream>>>(
            *this, loop, std::move(socket), *tls);
        asio::post(loop.io, [session] { session->Begin(); });
      } else {
        auto session = std::make_shared<Session<beast::tcp_stream>>(*this, loop, std::move(socket));
        asio::post(loop.io, [session] { session->Begin(); });
      }
    }
    Accept();
  });
}

void HttpServer::Impl::ForEachSession(void (SessionBase::*action)()) {
  for (auto& loop : loops) {
    asio::post(loop->io, [l = loop.get(), action] {
      std::vector<std::shared_ptr<SessionBase>> sessions;
      for (auto& [raw, weak] : l->sessions)
        if (auto s = weak.lock()) sessions.push_back(std::move(s));
      for (auto& s : sessions) ((*s).*action)();
    });
  }
}

HttpServer::HttpServer(HttpServerOptions options, HttpHandler handler) : impl_(std::make_unique<Impl>()) {
  impl_->options = std::move(options);
  impl_->handler = std::move(handler);
  impl_->keepAliveValue = "timeout=" + std::to_string(impl_->options.idleTimeout.count() / 1000) +
                          ", max=" + std::to_string(impl_->options.maxRequestsPerConnection);
}

HttpServer::~HttpServer() { Stop(); }

int HttpServer::Port() const { return impl_->port; }
size_t HttpServer::OpenConnections() const { return impl_->open.load(); }
size_t HttpServer::WaitingRequests() const { return impl_->workers ? impl_->workers->Waiting() : 0; }

bool HttpServer::Start(std::string* error) {
  Impl& s = *impl_;
  const auto& o = s.options;
  for (int i = 0; i < std::max(1, o.ioThreads); ++i) s.loops.push_back(std::make_unique<Loop>());
  auto fail = [&](const std::string& why) {
    if (error) *error = "cannot listen on " + o.host + ":" + std::to_string(o.port) + ": " + why;
    s.loops.clear();
    return false;
  };
  beast::error_code ec;
  if (!o.trustedProxy.empty()) {
    s.trustedProxy = asio::ip::make_address(o.trustedProxy, ec);
    if (ec) return fail("--trusted-proxy is not an IP address: " + o.trustedProxy);
  }
  if (!o.tlsCertFile.empty() || !o.tlsKeyFile.empty()) {
    s.tls.emplace(asio::ssl::context::tls_server);
    s.tls->set_options(asio::ssl::context::default_workarounds | asio::ssl::context::no_sslv2 |
                       asio::ssl::context::no_sslv3 | asio::ssl::context::no_tlsv1 |
                       asio::ssl::context::no_tlsv1_1);
    if (s.tls->use_certificate_chain_file(o.tlsCertFile, ec) ||
        s.tls->use_private_key_file(o.tlsKeyFile, asio::ssl::context::pem, ec)) {
      s.tls.reset();
      return fail("cannot load the TLS certificate or key: " + ec.message());
    }
  }
  tcp::resolver resolver(s.loops[0]->io);
  auto found = resolver.resolve(o.host, std::to_string(o.port),
                                tcp::resolver::passive | tcp::resolver::numeric_service, ec);
  if (ec || found.empty()) return fail(ec ? ec.message() : "unknown host");
  tcp::endpoint endpoint = found.begin()->endpoint();
  s.acceptor.emplace(s.loops[0]->io);
  s.acceptRetry.emplace(s.loops[0]->io);
  // SO_REUSEADDR only, never SO_REUSEPORT: a second server on the same port must fail here
  // instead of silently sharing the connections.
  if (s.acceptor->open(endpoint.protocol(), ec) ||
      s.acceptor->set_option(tcp::acceptor::reuse_address(true), ec) || s.acceptor->bind(endpoint, ec) ||
      s.acceptor->listen(1024, ec)) {
    s.acceptor.reset();
    s.acceptRetry.reset();
    return fail(ec.message());
  }
  s.port = s.acceptor->local_endpoint().port();
  s.workers = std::make_unique<WorkQueue>(std::max(1, o.workerThreads), o.queueLimit);
  for (auto& loop : s.loops) {
    loop->guard.emplace(loop->io.get_executor());
    loop->thread = std::thread([l = loop.get()] { l->io.run(); });
  }
  asio::post(s.loops[0]->io, [&s] { s.Accept(); });
  s.started = true;
  return true;
}

void HttpServer::Stop() {
  Impl& s = *impl_;
  if (!s.started || s.stopped) return;
  s.stopped = true;
  s.stopping = true;
  asio::post(s.loops[0]->io, [&s] {
    beast::error_code ec;
    s.acceptor->close(ec);
    s.acceptRetry->cancel();
  });
  s.ForEachSession(&SessionBase::OnStop);
  if (!s.WaitAllClosed(s.options.drainTimeout)) {
    s.ForEachSession(&SessionBase::Close);
    s.WaitAllClosed(std::chrono::seconds(1));
  }
  s.workers->Stop();
  for (auto& loop : s.loops) {
    loop->guard.reset();
    loop->io.stop();
  }
  for (auto& loop : s.loops)
    if (loop->thread.joinable()) loop->thread.join();
}

}  // namespace kelvra::server
