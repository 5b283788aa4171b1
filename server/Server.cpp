#include "server/Server.h"

#include <httplib.h>

#include <sys/socket.h>

#include <algorithm>

#include "server/console/Console.h"
#include "server/console/ConsoleListener.h"
#include "server/core/Log.h"
#include "server/routes/Routes.h"

namespace kelvra::server {

namespace {
constexpr size_t kMaxBodyBytes = 64 * 1024;
}

KelvraServer::KelvraServer(ServerOptions options) : options_(std::move(options)) {
    if (!options_.clock) options_.clock = std::make_shared<SystemClock>();
    if (options_.configPath.empty()) options_.configPath = DefaultConfigPath();
    log_ = std::make_unique<Log>(options_.logOut);
    GameConfig config = GameConfig::Load(options_.configPath);
    services_ = std::make_unique<Services>(options_.dbPath, std::move(config), options_.clock, options_.settings);

    http_ = std::make_unique<httplib::Server>();
    // A keep-alive connection holds a pool thread while it is open, so the pool must be larger
    // than the number of clients expected at once.
    int threads = options_.threads > 0
                      ? options_.threads
                      : std::max(128, 4 * static_cast<int>(std::thread::hardware_concurrency()));
    http_->new_task_queue = [threads] { return new httplib::ThreadPool(static_cast<size_t>(threads)); };
    http_->set_keep_alive_max_count(100000);
    http_->set_keep_alive_timeout(options_.keepAliveSec);
    http_->set_read_timeout(10);
    http_->set_write_timeout(10);
    http_->set_tcp_nodelay(true);
    http_->set_payload_max_length(kMaxBodyBytes);
    // Remember the listening socket: the library listens with a backlog of 5, which drops
    // connections when many clients connect at once; Start() raises it.
    http_->set_socket_options([this](int sock) {
        httplib::default_socket_options(sock);
        listenSocket_ = sock;
    });
    InstallRoutes(*http_, *services_, *log_, options_);
    // Counts for the console's status page.
    http_->set_pre_routing_handler([this](const httplib::Request&, httplib::Response&) {
        stats_.RecordRequest(options_.clock->NowSec());
        return httplib::Server::HandlerResponse::Unhandled;
    });
    http_->set_error_handler(httplib::Server::HandlerWithResponse(
        [this](const httplib::Request&, httplib::Response& res) {
            if (res.status >= 500) stats_.RecordServerError(options_.clock->NowSec());
            return httplib::Server::HandlerResponse::Unhandled;
        }));
    if (options_.consolePort >= 0) {
        console_ = std::make_unique<console::Console>(options_.dbPath, services_->DatabaseWriter(), options_.clock,
                                                      &stats_, console::Console::Settings{});
        consoleListener_ = std::make_unique<console::ConsoleListener>(*console_);
    }
}

KelvraServer::~KelvraServer() { Stop(); }

bool KelvraServer::Start(std::string* error) {
    if (options_.port == 0) {
        port_ = http_->bind_to_any_port(options_.host);
    } else {
        port_ = http_->bind_to_port(options_.host, options_.port) ? options_.port : -1;
    }
    if (port_ <= 0) {
        if (error) *error = "cannot listen on " + options_.host + ":" + std::to_string(options_.port);
        return false;
    }
    if (listenSocket_ >= 0) ::listen(listenSocket_, 1024);  // Linux applies the new backlog
    if (consoleListener_) {
        consolePort_ = consoleListener_->Start(options_.consoleHost, options_.consolePort);
        if (consolePort_ <= 0) {
            if (error) *error = "cannot listen on " + options_.consoleHost + ":" + std::to_string(options_.consolePort);
            return false;
        }
    }
    thread_ = std::thread([this] { http_->listen_after_bind(); });
    return true;
}

void KelvraServer::Stop() {
    if (consoleListener_) consoleListener_->Stop();
    if (http_) http_->stop();
    if (thread_.joinable()) thread_.join();
    if (log_) log_->Flush();
}

}  // namespace kelvra::server
