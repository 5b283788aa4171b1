#include "tests/server/ReplyDropProxy.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <optional>
#include <random>

namespace kelvra::server::testing {

namespace asio = boost::asio;
namespace http = boost::beast::http;
using tcp = asio::ip::tcp;

ReplyDropProxy::ReplyDropProxy(std::vector<int> backendPorts, int dropPercent, uint32_t seed)
    : backends_(std::move(backendPorts)), dropPercent_(dropPercent), seed_(seed) {
  listenFd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  if (listenFd_ < 0 || ::bind(listenFd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      ::listen(listenFd_, 1024) != 0 ||
      ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
    return;
  port_ = ntohs(addr.sin_port);
  acceptor_ = std::thread([this] { AcceptLoop(); });
}

ReplyDropProxy::~ReplyDropProxy() {
  stopping_ = true;
  if (listenFd_ >= 0) ::shutdown(listenFd_, SHUT_RDWR);
  if (acceptor_.joinable()) acceptor_.join();
  {
    std::lock_guard lock(mutex_);
    for (int fd : open_) ::shutdown(fd, SHUT_RDWR);
  }
  for (auto& t : connections_) t.join();
  if (listenFd_ >= 0) ::close(listenFd_);
}

void ReplyDropProxy::Track(int fd, bool add) {
  std::lock_guard lock(mutex_);
  if (add && stopping_) ::shutdown(fd, SHUT_RDWR);
  if (add)
    open_.insert(fd);
  else
    open_.erase(fd);
}

void ReplyDropProxy::AcceptLoop() {
  uint32_t n = 0;
  while (!stopping_) {
    int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) {
      if (stopping_) return;
      continue;
    }
    std::lock_guard lock(mutex_);
    connections_.emplace_back([this, fd, seed = seed_ + n++] { Serve(fd, seed); });
  }
}

// Blocking sockets, a thread per client connection: plenty for a test tool.
void ReplyDropProxy::Serve(int clientFd, uint32_t seed) {
  asio::io_context io{1};
  boost::system::error_code ec;
  tcp::socket client(io);
  client.assign(tcp::v4(), clientFd, ec);
  client.set_option(tcp::no_delay(true), ec);
  Track(clientFd, true);
  std::vector<std::optional<tcp::socket>> backends(backends_.size());
  std::minstd_rand random(seed);
  boost::beast::flat_buffer fromClient, fromBackend;
  while (!stopping_) {
    http::request<http::string_body> req;
    http::read(client, fromClient, req, ec);
    if (ec) break;
    // The next backend in turn, over this client connection's own connection to it.
    size_t b = nextBackend_++ % backends_.size();
    auto& backend = backends[b];
    if (!backend) {
      backend.emplace(io);
      backend->connect(
          tcp::endpoint(asio::ip::address_v4::loopback(), static_cast<unsigned short>(backends_[b])), ec);
      if (ec) break;
      backend->set_option(tcp::no_delay(true), ec);
      Track(backend->native_handle(), true);
    }
    http::write(*backend, req, ec);
    http::response<http::string_body> res;
    if (!ec) http::read(*backend, fromBackend, res, ec);
    if (ec) break;  // the backend went away: the client learns nothing either
    if (static_cast<int>(random() % 100) < dropPercent_) {
      ++dropped_;
      break;  // the work is done, the reply never arrives
    }
    http::write(client, res, ec);
    if (ec) break;
    ++forwarded_;
    if (!req.keep_alive() || !res.keep_alive()) break;
  }
  for (auto& backend : backends)
    if (backend) {
      Track(backend->native_handle(), false);
      backend->close(ec);
    }
  Track(clientFd, false);
  client.shutdown(tcp::socket::shutdown_both, ec);
  client.close(ec);
}

}  // namespace kelvra::server::testing
