#include "online/ServiceRequest.h"

#include <memory>
#include <utility>

#include "engine/core/Log.h"
#include "online/Connection.h"
#include "online/ServiceWindows.h"

namespace KelvraMatch {

namespace {

void Send(const std::shared_ptr<const ServiceRequest>& req);

void Complete(const std::shared_ptr<const ServiceRequest>& req, const kelvra::HttpResponse& response) {
  const FailurePolicy& policy = req->failure;
  if (response.Succeeded() && (!req->acceptBody || req->acceptBody(response.body))) {
    online::ConnectionWorks();
    if (req->onReply) req->onReply(response.body);
    if (policy.waitingScreen) online::ShowWaitingScreen(false);
    return;
  }
  std::string line = policy.logLine;
  if (policy.logStatus) line = (response.received ? std::to_string(response.status) : std::string()) + " " + line;
  kelvra::Log::Write(line);
  if (policy.onTransportFailure) policy.onTransportFailure();
  if (policy.quiet) return;
  // The window's copies keep the request alive for as long as Retry or Exit can be pressed.
  online::ShowConnectionProblem(policy.windowText, [req] { Send(req); }, policy.wayOut, policy.retryByItself);
  if (policy.waitingScreen) online::ShowWaitingScreen(false);
}

void Send(const std::shared_ptr<const ServiceRequest>& req) {
  if (req->failure.waitingScreen) online::ShowWaitingScreen(true);
  const std::string url = Connection::SERVER_URL() + req->path;
  kelvra::HttpRequestOptions options;
  options.idempotencyKey = req->idempotencyKey;
  options.storeReceipt = req->storeReceipt;
  // The callback holds its own reference, which keeps the request alive until the response
  // arrives.
  auto done = [req](const kelvra::HttpResponse& response) { Complete(req, response); };
  if (req->isGet) {
    kelvra::HttpClient::Instance().Get(url, std::move(done), options);
  } else {
    kelvra::HttpClient::Instance().Post(url, req->fields, std::move(done), options);
  }
}

}  // namespace

void SendServiceRequest(ServiceRequest request) {
  Send(std::make_shared<const ServiceRequest>(std::move(request)));
}

}  // namespace KelvraMatch
