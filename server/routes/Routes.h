#pragma once
#include "server/http/HttpMessage.h"

namespace kelvra::server {

class Services;
class Log;
struct ServerOptions;

struct GameRoutesHandlers {
  // Every endpoint under /Game/KelvraMatch/, answered from the services; it also logs one
  // line per request and stamps every reply with the server's Date.
  HttpHandler handle;
  // True for requests that only read (the configuration, leaderboards, a row read), which
  // the HTTP layer may run on its event loop.
  std::function<bool(const HttpRequest&)> isQuick;
};
GameRoutesHandlers MakeGameRoutes(Services& services, Log& log, const ServerOptions& options);

// The Date header the game derives its clock from, for replies made outside the routes.
void StampDate(HttpResponse& res, const Services& services);

}  // namespace kelvra::server
