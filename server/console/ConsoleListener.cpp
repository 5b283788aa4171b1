#include "server/console/ConsoleListener.h"

#include <httplib.h>

#include <cctype>

#include "server/console/Console.h"

namespace kelvra::server::console {

ConsoleListener::ConsoleListener(Console& console) : console_(console), http_(std::make_unique<httplib::Server>()) {
    http_->new_task_queue = [] { return new httplib::ThreadPool(8); };
    http_->set_read_timeout(10);
    http_->set_write_timeout(10);
    http_->set_payload_max_length(64 * 1024);
    auto serve = [this](const httplib::Request& req, httplib::Response& res) {
        Request r;
        r.method = req.method;
        r.path = req.path;
        size_t q = req.target.find('?');
        if (q != std::string::npos) r.query = req.target.substr(q + 1);
        for (const auto& [name, value] : req.headers) {
            std::string lower = name;
            for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            r.headers.emplace(std::move(lower), value);
        }
        r.cookies = ParseCookies(r.Header("cookie"));
        r.body = req.body;
        r.peer = req.remote_addr;
        Response out = console_.Handle(r);
        res.status = out.status;
        std::string type = "text/plain";
        for (auto& [name, value] : out.headers) {
            if (name == "Content-Type") type = value;
            else res.headers.emplace(name, value);
        }
        res.set_content(out.body, type.c_str());
    };
    http_->Get(".*", serve);
    http_->Post(".*", serve);
    http_->Put(".*", serve);
    http_->Delete(".*", serve);
    http_->set_exception_handler([](const httplib::Request&, httplib::Response& res, std::exception_ptr) {
        res.status = 500;
        res.set_content("Internal error", "text/plain");
    });
}

ConsoleListener::~ConsoleListener() { Stop(); }

int ConsoleListener::Start(const std::string& host, int port) {
    int bound = port == 0 ? http_->bind_to_any_port(host) : (http_->bind_to_port(host, port) ? port : -1);
    if (bound <= 0) return -1;
    thread_ = std::thread([this] { http_->listen_after_bind(); });
    return bound;
}

void ConsoleListener::Stop() {
    http_->stop();
    if (thread_.joinable()) thread_.join();
}

}  // namespace kelvra::server::console
