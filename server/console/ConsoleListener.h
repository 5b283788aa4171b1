#pragma once
#include <memory>
#include <string>

namespace kelvra::server {
class HttpServer;
}

namespace kelvra::server::console {

class Console;

// Serves the console on a listener of its own. The only file of the console that knows the
// HTTP layer: it turns the layer's requests into console requests and back.
class ConsoleListener {
 public:
  explicit ConsoleListener(Console& console);
  ~ConsoleListener();
  ConsoleListener(const ConsoleListener&) = delete;
  ConsoleListener& operator=(const ConsoleListener&) = delete;

  // Binds (port 0 picks a free port) and serves on background threads.
  bool Start(const std::string& host, int port, std::string* error);
  void Stop();
  int Port() const;

 private:
  Console& console_;
  std::unique_ptr<HttpServer> http_;
};

}  // namespace kelvra::server::console
