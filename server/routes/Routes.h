#pragma once

namespace httplib {
class Server;
}

namespace kelvra::server {

class Services;
class Log;
struct ServerOptions;

// Binds every endpoint under /Game/KelvraMatch/ to the services.
void InstallRoutes(httplib::Server& http, Services& services, Log& log, const ServerOptions& options);

}  // namespace kelvra::server
