#pragma once
#include <functional>
#include <string>
#include <vector>

#include "engine/io/HttpClient.h"

namespace KelvraMatch {

// What a request does when it does not get through (no response, a status outside 200..299 and
// 304, or a body the request cannot use): one log line, the caller told first when it wants to
// be, then the shared connection-problem window, whose Retry sends the same request again (same
// fields, same idempotency key) and whose Exit runs the request's own way out, if it has one.
struct FailurePolicy {
  std::string windowText = "Connection problem!";
  std::string logLine = "Connection error";
  bool logStatus = false;       // the log line starts with the HTTP status, when there was one
  bool waitingScreen = false;   // the waiting screen covers every try
  bool quiet = false;           // no window: the caller does without the reply (a sign-out)
  std::function<void()> onTransportFailure;  // the caller hears of each failed try
  std::function<void()> wayOut;              // the window's Exit for this request
  // The game cannot go on without this reply (the start-up's reads): Exit without a way out
  // leaves the offline notice and retries by itself (ConnectionErrorGUI::RetryByItself).
  bool retryByItself = false;
};

// One call to the game server: where, what, how the reply is read, and the failure policy.
struct ServiceRequest {
  std::string path;                          // under SERVER_URL, e.g. "Transaction.php"
  bool isGet = false;
  std::vector<kelvra::HttpField> fields;     // POST fields, in the order sent
  // A body this refuses counts as a failed try (the configuration document must be JSON).
  std::function<bool(const std::string& body)> acceptBody;
  std::function<void(const std::string& body)> onReply;  // every usable reply
  FailurePolicy failure;
  std::string idempotencyKey = kelvra::NewIdempotencyKey();  // carried by every try
  std::string storeReceipt;  // a store credit's proof of purchase ("X-Store-Receipt")
};

// Sends the request and returns at once; the reply or the failure is handled on the main thread.
void SendServiceRequest(ServiceRequest request);

}  // namespace KelvraMatch
