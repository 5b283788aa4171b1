#include "server/console/ConsoleListener.h"

#include <cctype>

#include "server/console/Console.h"
#include "server/http/HttpServer.h"

namespace kelvra::server::console {

ConsoleListener::ConsoleListener(Console& console) : console_(console) {}

ConsoleListener::~ConsoleListener() { Stop(); }

bool ConsoleListener::Start(const std::string& host, int port, std::string* error) {
  HttpServerOptions o;
  o.host = host;
  o.port = port;
  o.ioThreads = 1;  // a handful of operators
  o.workerThreads = 8;
  o.queueLimit = 64;
  auto serve = [this](const HttpRequest& req, HttpResponse& res) {
    Request r;
    r.method = req.method;
    r.path = req.Path();
    size_t q = req.target.find('?');
    if (q != std::string::npos) r.query = req.target.substr(q + 1);
    for (const auto& [name, value] : req.headers) {
      std::string lower = name;
      for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      r.headers.emplace(std::move(lower), value);
    }
    r.cookies = ParseCookies(r.Header("cookie"));
    r.body = req.body;
    r.peer = req.peerAddress;
    Response out;
    try {
      out = console_.Handle(r);
    } catch (const std::exception&) {
      return res.SetText(500, "Internal error", "text/plain");
    }
    res.status = out.status;
    res.headers = std::move(out.headers);
    res.body = std::move(out.body);
    bool typed = false;
    for (const auto& [name, value] : res.headers) typed = typed || EqualsIgnoringCase(name, "Content-Type");
    if (!typed) res.SetHeader("Content-Type", "text/plain");
  };
  http_ = std::make_unique<HttpServer>(std::move(o), std::move(serve));
  return http_->Start(error);
}

void ConsoleListener::Stop() {
  if (http_) http_->Stop();
}

int ConsoleListener::Port() const { return http_ ? http_->Port() : -1; }

}  // namespace kelvra::server::console
