#pragma once
#include <memory>
#include <string>
#include <thread>

namespace httplib {
class Server;
}

namespace kelvra::server::console {

class Console;

// Serves the console on a listener of its own. The only file of the console that knows the
// HTTP library: it turns the library's requests into console requests and back.
class ConsoleListener {
public:
    explicit ConsoleListener(Console& console);
    ~ConsoleListener();
    ConsoleListener(const ConsoleListener&) = delete;
    ConsoleListener& operator=(const ConsoleListener&) = delete;

    // Binds (port 0 picks a free port) and serves on a background thread; the port, or -1.
    int Start(const std::string& host, int port);
    void Stop();

private:
    Console& console_;
    std::unique_ptr<httplib::Server> http_;
    std::thread thread_;
};

}  // namespace kelvra::server::console
