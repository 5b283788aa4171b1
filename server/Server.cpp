#include "server/Server.h"

#include <sys/resource.h>

#include <algorithm>
#include <filesystem>
#include <thread>

#include "server/console/Console.h"
#include "server/console/ConsoleListener.h"
#include "server/core/Log.h"
#include "server/routes/Routes.h"

namespace kelvra::server {

KelvraServer::KelvraServer(ServerOptions options) : options_(std::move(options)) {
  if (!options_.clock) options_.clock = std::make_shared<SystemClock>();
  if (options_.configPath.empty()) options_.configPath = DefaultConfigPath();
  log_ = std::make_unique<Log>(options_.logOut);
  GameConfig config = GameConfig::Load(options_.configPath);
  // The level files results are replayed against: beside the configuration unless named.
  if (options_.settings.assetsDir.empty()) {
    std::filesystem::path folder = std::filesystem::path(options_.configPath).parent_path();
    options_.settings.assetsDir = (folder.empty() ? std::filesystem::path(".") : folder).string();
  }
  services_ =
      std::make_unique<Services>(options_.dbPath, std::move(config), options_.clock, options_.settings);
  services_->SetEventLog(log_.get());

  HttpServerOptions http = options_.http;
  http.host = options_.host;
  http.port = options_.port;
  // Workers block on the database and on password hashing, so there are more of them than
  // cores; connections themselves hold no thread.
  int cores = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  http.workerThreads = options_.threads > 0 ? options_.threads : std::max(64, 4 * cores);
  http.ioThreads = std::clamp(cores / 2, 2, 8);
  http.decorateOwnReply = [this](HttpResponse& res) {
    StampDate(res, *services_);
    if (res.status >= 500) stats_.RecordServerError(options_.clock->NowSec());
  };
  GameRoutesHandlers routes = MakeGameRoutes(*services_, *log_, options_);
  http.runsOnLoop = std::move(routes.isQuick);
  // Counts for the console's status page.
  auto counted = [this, handle = std::move(routes.handle)](const HttpRequest& req, HttpResponse& res) {
    stats_.RecordRequest(options_.clock->NowSec());
    handle(req, res);
    if (res.status >= 500) stats_.RecordServerError(options_.clock->NowSec());
  };
  http_ = std::make_unique<HttpServer>(std::move(http), std::move(counted));
  if (options_.consolePort >= 0) {
    console_ = std::make_unique<console::Console>(options_.dbPath, services_->DatabaseWriter(),
                                                  options_.clock, &stats_, console::Console::Settings{});
    console_->ShowResults(&services_->Results());
    consoleListener_ = std::make_unique<console::ConsoleListener>(*console_);
  }
}

KelvraServer::~KelvraServer() { Stop(); }

bool KelvraServer::Start(std::string* error) {
  // Every held connection is a file descriptor: take all the process may have.
  rlimit files{};
  if (getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < files.rlim_max) {
    files.rlim_cur = files.rlim_max;
    setrlimit(RLIMIT_NOFILE, &files);
  }
  if (!http_->Start(error)) return false;
  if (consoleListener_ && !consoleListener_->Start(options_.consoleHost, options_.consolePort, error)) {
    http_->Stop();
    return false;
  }
  if (consoleListener_) consolePort_ = consoleListener_->Port();
  return true;
}

void KelvraServer::Stop() {
  if (consoleListener_) consoleListener_->Stop();
  if (http_) http_->Stop();
  if (log_) log_->Flush();
}

}  // namespace kelvra::server
