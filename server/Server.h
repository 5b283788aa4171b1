#pragma once
#include <condition_variable>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "server/core/Clock.h"
#include "server/core/RequestStats.h"
#include "server/http/HttpServer.h"
#include "server/service/Services.h"

namespace kelvra::server {

class Log;
namespace console {
class Console;
class ConsoleListener;
}  // namespace console

struct ServerOptions {
  std::string host = "127.0.0.1";
  int port = 8787;  // 0 picks a free port
  std::string dbPath = "data/kelvra.db";
  std::string configPath;  // empty: DefaultConfigPath()
  int threads = 0;         // request workers; 0: 4 per core, at least 64
  bool secureCookie = false;
  std::string webRoot;                 // the browser build served at /play/; empty: none
  HttpServerOptions http;              // limits and deadlines; host, port and threads come from above
  std::FILE* logOut = stdout;          // nullptr: no request log
  std::shared_ptr<const Clock> clock;  // null: the system clock
  Services::Settings settings;
  // The operator console's own listener; off while consolePort is -1 (0 picks a free port).
  std::string consoleHost = "127.0.0.1";
  int consolePort = -1;
};

// The game server: the HTTP layer with the game's routes over the services. Start() binds and
// serves on background threads.
class KelvraServer {
 public:
  explicit KelvraServer(ServerOptions options);  // throws on a bad config or database
  ~KelvraServer();
  KelvraServer(const KelvraServer&) = delete;
  KelvraServer& operator=(const KelvraServer&) = delete;

  bool Start(std::string* error);
  void Stop();
  int Port() const { return http_->Port(); }
  int ConsolePort() const { return consolePort_; }
  const ServerOptions& Options() const { return options_; }
  Services& Service() { return *services_; }
  Log& RequestLog() { return *log_; }

 private:
  ServerOptions options_;
  std::unique_ptr<Log> log_;
  std::unique_ptr<Services> services_;
  RequestStats stats_;
  std::unique_ptr<console::Console> console_;
  std::unique_ptr<console::ConsoleListener> consoleListener_;
  std::unique_ptr<MetricsHistory> history_;  // with the console: its status page's charts
  std::thread sampler_;
  std::mutex samplerMutex_;
  std::condition_variable samplerCv_;
  bool stopSampling_ = false;
  int consolePort_ = -1;
  std::unique_ptr<HttpServer> http_;
};

}  // namespace kelvra::server
