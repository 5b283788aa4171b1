#include "server/Server.h"

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <thread>
#include <string_view>
#include <vector>

#include "server/console/Console.h"
#include "server/console/ConsoleListener.h"
#include "server/core/Log.h"
#include "server/routes/Routes.h"

namespace kelvra::server {

namespace {

// The route a request is counted under: the endpoint's file name under /Game/KelvraMatch/ (a
// view into the decoded path), "play" for the browser build, else "other" (also for names the
// server does not know, so that no client makes up series).
std::string_view RouteLabel(const std::string& path, int status) {
  constexpr std::string_view kBase = "/Game/KelvraMatch/";
  std::string_view p = path;
  if (p.substr(0, 5) == "/play") return "play";
  if (status == 404 || p.substr(0, kBase.size()) != kBase) return "other";
  std::string_view name = p.substr(kBase.size());
  if (name.empty() || name.size() > 40 || name.find('/') != std::string_view::npos) return "other";
  return name;
}

// The counters of one route and status, found once per thread.
struct RouteSeries {
  Metrics::CounterValue* requests;
  Metrics::HistogramValue* seconds;
};
RouteSeries SeriesOf(Metrics& metrics, std::string_view route, int status) {
  struct Entry {
    const Metrics* metrics;
    std::string route;
    int status;
    RouteSeries series;
  };
  thread_local std::vector<Entry> cache;
  for (const Entry& e : cache)
    if (e.metrics == &metrics && e.status == status && e.route == route) return e.series;
  if (cache.size() > 256) cache.clear();  // servers come and go in one process (tests)
  RouteSeries s{&metrics.Counter("kelvra_http_requests_total",
                                 {{"route", std::string(route)}, {"status", std::to_string(status)}},
                                 "Requests of the game listener, by route and status"),
                &metrics.Histogram("kelvra_http_request_seconds", {{"route", std::string(route)}},
                                   "Time from a whole request to its reply, by route")};
  cache.push_back({&metrics, std::string(route), status, s});
  return s;
}

}  // namespace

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
    // Replies of the HTTP layer itself: oversized, malformed, too slow, too many waiting.
    SeriesOf(services_->MetricsRegistry(), "http", res.status).requests->Add();
  };
  GameRoutesHandlers routes = MakeGameRoutes(*services_, *log_, options_);
  http.runsOnLoop = std::move(routes.isQuick);
  // Counts for the console's status page.
  auto counted = [this, handle = std::move(routes.handle)](const HttpRequest& req, HttpResponse& res) {
    stats_.RecordRequest(options_.clock->NowSec());
    const auto start = std::chrono::steady_clock::now();
    handle(req, res);
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    if (res.status >= 500) stats_.RecordServerError(options_.clock->NowSec());
    const std::string path = req.Path();
    RouteSeries series = SeriesOf(services_->MetricsRegistry(), RouteLabel(path, res.status), res.status);
    series.requests->Add();
    series.seconds->Observe(took.count());
  };
  http_ = std::make_unique<HttpServer>(std::move(http), std::move(counted));
  if (options_.consolePort >= 0) {
    console_ = std::make_unique<console::Console>(options_.dbPath, services_->DatabaseWriter(),
                                                  options_.clock, &stats_, console::Console::Settings{});
    console_->ShowResults(&services_->Results());
    console_->SetCampaignLevels(services_->CampaignLevelCount());
    history_ = std::make_unique<MetricsHistory>(
        services_->MetricsRegistry(),
        std::vector<MetricsHistory::Series>{{"Requests per second", "kelvra_http_requests_total", true},
                                            {"Spends per second", "kelvra_spends_total", true},
                                            {"Sign-ins per second", "kelvra_sign_ins_total", true},
                                            {"Refusals per second", "kelvra_refusals_total", true},
                                            {"Level results refused per second", "kelvra_results_refused_total",
                                             true},
                                            {"Writer queue", "kelvra_writer_queue_jobs", false}});
    console_->ShowMetrics(&services_->MetricsRegistry(), history_.get());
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
  if (history_) {
    // A figure a minute for the status page's charts, looked at every few seconds.
    sampler_ = std::thread([this] {
      std::unique_lock lock(samplerMutex_);
      do history_->Sample(options_.clock->NowSec());
      while (!samplerCv_.wait_for(lock, std::chrono::seconds(5), [this] { return stopSampling_; }));
    });
  }
  return true;
}

void KelvraServer::Stop() {
  {
    std::lock_guard lock(samplerMutex_);
    stopSampling_ = true;
  }
  samplerCv_.notify_all();
  if (sampler_.joinable()) sampler_.join();
  if (consoleListener_) consoleListener_->Stop();
  if (http_) http_->Stop();
  if (log_) log_->Flush();
}

}  // namespace kelvra::server
