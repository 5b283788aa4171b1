#pragma once
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "engine/io/HttpClient.h"

namespace httplib {
class Server;
}

namespace kelvra::test {

// One request as the scripted server saw it.
struct RecordedRequest {
  std::string method;
  std::string path;                            // without the query
  std::string query;                           // raw, without "?"
  std::vector<HttpField> fields;               // form fields in the order sent (url-encoded or multipart)
  std::map<std::string, std::string> headers;  // names lower-cased
  std::string contentType;
  std::string body;                            // raw body (empty for multipart)
  bool multipart = false;

  std::string Field(const std::string& name) const;  // first field of that name, "" if none
  bool HasField(const std::string& name) const;
  std::string Header(const std::string& lowerName) const;  // "" if absent
  std::vector<std::string> FieldNames() const;
};

// What the server answers to one request.
struct ScriptedReply {
  int status = 200;
  std::string body;
  std::string contentType = "text/plain; charset=utf-8";
  std::vector<std::pair<std::string, std::string>> headers;  // extra headers ("Date" overrides)
  bool dropConnection = false;  // close the connection without sending anything
  bool hold = false;            // answer nothing until ReleaseHeld() or the server stops

  static ScriptedReply Text(std::string body, int status = 200);
  static ScriptedReply Status(int status, std::string body = "");
  static ScriptedReply Drop();
  static ScriptedReply Hold();
};

// A real HTTP server on 127.0.0.1 and a free port, for tests of code that talks to the game
// server. Replies come from, in this order: a handler for the path, the queue for the path, the
// shared queue, the default reply (404 "no scripted reply"). Every request is recorded before it is
// answered. Each reply carries a Date header (see SetDate).
// Connections are closed after each reply, so a dropped connection is never retried by the client.
// All methods are thread-safe.
class ScriptedHttpServer {
 public:
  using Handler = std::function<ScriptedReply(const RecordedRequest&)>;
  // HttpsSelfSigned serves TLS with a certificate made on the spot that no client trusts
  // (needs the openssl command); it shows that certificate checks are on.
  enum class Transport { Http, HttpsSelfSigned };

  explicit ScriptedHttpServer(Transport transport = Transport::Http);  // listening when it returns
  ~ScriptedHttpServer();
  ScriptedHttpServer(const ScriptedHttpServer&) = delete;
  ScriptedHttpServer& operator=(const ScriptedHttpServer&) = delete;

  std::string BaseUrl() const;  // "http://127.0.0.1:<port>" (https for TLS)
  std::string Url(const std::string& path) const { return BaseUrl() + path; }
  int Port() const { return port_; }

  void Enqueue(ScriptedReply reply);                          // any path
  void Enqueue(const std::string& path, ScriptedReply reply);  // this path only
  void SetHandler(const std::string& path, Handler handler);
  void SetDefaultReply(ScriptedReply reply);
  // The Date header of the replies: the current time (nullopt, the default), a fixed text, or
  // none at all (""). A source, when set, wins; it runs on a server thread, so it must be safe to
  // call from there (for example a virtual clock kept in an atomic). Game tests on a virtual clock
  // use these so that a reply does not pull the client's server clock back to the wall clock.
  void SetDate(std::optional<std::string> httpDate);
  void SetDateSource(std::function<std::chrono::system_clock::time_point()> source);
  void ReleaseHeld();                                 // let held requests answer (with 503)

  std::vector<RecordedRequest> Requests() const;
  std::size_t RequestCount() const;
  RecordedRequest LastRequest() const;  // empty record when none came
  void ClearRequests();

 private:
  ScriptedReply Next(const RecordedRequest& request);
  void Answer(const RecordedRequest& request, int remotePort, void* response);

  std::unique_ptr<httplib::Server> server_;
  std::thread thread_;
  int port_ = 0;
  bool tls_ = false;

  mutable std::mutex mutex_;
  std::condition_variable released_;
  bool releaseHeld_ = false;
  std::vector<RecordedRequest> requests_;
  std::deque<ScriptedReply> queue_;
  std::map<std::string, std::deque<ScriptedReply>> pathQueues_;
  std::map<std::string, Handler> handlers_;
  ScriptedReply defaultReply_;
  std::optional<std::string> date_;
  std::function<std::chrono::system_clock::time_point()> dateSource_;
};

}  // namespace kelvra::test

namespace kelvra {
// Also reachable without the test namespace.
using test::RecordedRequest;
using test::ScriptedHttpServer;
using test::ScriptedReply;
}  // namespace kelvra
