#pragma once
#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>

#include "server/http/HttpMessage.h"

namespace kelvra::server {

struct HttpServerOptions {
  std::string host = "127.0.0.1";
  int port = 0;              // 0 picks a free port
  int ioThreads = 4;         // event loops holding the connections
  int workerThreads = 64;    // threads running handlers
  size_t queueLimit = 1024;  // requests waiting for a worker; beyond it they are answered 503
  size_t maxConnections = 16384;
  size_t maxRequestsPerConnection = 100000;
  size_t maxBodyBytes = 64 * 1024;    // chunked bodies too
  size_t maxHeaderBytes = 16 * 1024;  // request line and every header field together
  size_t maxHeaderCount = 64;
  std::chrono::milliseconds idleTimeout{5000};     // keep-alive: waiting for the next request
  std::chrono::milliseconds headerTimeout{10000};  // from the first byte to the end of the headers
  std::chrono::milliseconds bodyTimeout{10000};    // for the whole body
  std::chrono::milliseconds writeTimeout{10000};   // for the whole reply
  std::chrono::milliseconds drainTimeout{3000};    // Stop(): how long requests in flight may finish
  // Connections from this address (a reverse proxy in front) name the client in their last
  // X-Forwarded-For entry, which becomes the request's peer address. From any other address
  // the header is ignored: a client could write anything there. Empty: never trusted.
  std::string trustedProxy;
  // Both set: HTTPS only, with this certificate chain and private key (PEM files).
  std::string tlsCertFile;
  std::string tlsKeyFile;
  // Requests for which this answers true are known to be quick (memory, database reads) and
  // run on the event loop instead of a worker; unset, every request goes to a worker.
  std::function<bool(const HttpRequest&)> runsOnLoop;
  // Called on every reply the layer makes itself (bad request, too large, busy), e.g. for a Date.
  std::function<void(HttpResponse&)> decorateOwnReply;
};

// An event-driven HTTP/1.1 server: a few threads hold every connection, whether busy, idle or
// slow; complete requests run on a bounded pool of worker threads, and replies go out in the
// order their requests came, also when they were pipelined.
class HttpServer {
 public:
  HttpServer(HttpServerOptions options, HttpHandler handler);
  ~HttpServer();  // stops
  HttpServer(const HttpServer&) = delete;
  HttpServer& operator=(const HttpServer&) = delete;

  // Binds and starts serving. Fails (with a reason) when the address is taken: no other
  // socket may share the port.
  bool Start(std::string* error);
  // Stops accepting, closes idle and half-sent connections at once, lets requests in flight
  // finish and be answered (up to drainTimeout), then closes the rest.
  void Stop();
  int Port() const;
  size_t OpenConnections() const;
  size_t WaitingRequests() const;  // whole requests waiting for a worker

  struct Impl;  // defined and used in HttpServer.cpp only

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace kelvra::server
