#pragma once
#include "server/http/HttpMessage.h"

namespace kelvra::server {

class Services;
class Log;
struct ServerOptions;

// The handler for every endpoint under /Game/KelvraMatch/, answered from the services. It
// also logs one line per request and stamps every reply with the server's Date.
HttpHandler MakeGameRoutes(Services& services, Log& log, const ServerOptions& options);

// The Date header the game derives its clock from, for replies made outside the routes.
void StampDate(HttpResponse& res, const Services& services);

}  // namespace kelvra::server
