/*
 * Runs an httplib server on a loopback port, writes down each request and answers it as the test
 * arranged. The constructor registers catch-all routes, binds the port and starts a thread for the
 * server loop. A worker then builds a RecordedRequest, and Answer() has Next() record it and
 * choose the reply before the response is filled in. The test's setters and the workers share
 * queues, handlers and records under mutex_, while released_ wakes workers that hold a reply back.
 */
#include "support/ScriptedHttpServer.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <stdexcept>

#include <httplib.h>

#include "engine/io/Clock.h"

namespace kelvra::test {
namespace {

// The result -1 marks a character that is no hex digit, which lets FormDecode() check both digits
// before it uses them.
int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// A percent sign is decoded only when two hex digits follow; otherwise it is copied as it stands.
// So "%41+b%" becomes "A b%".
std::string FormDecode(const std::string& s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '+') {
      out += ' ';
    } else if (s[i] == '%' && i + 2 < s.size() && HexValue(s[i + 1]) >= 0 &&
               HexValue(s[i + 2]) >= 0) {
      out += static_cast<char>(HexValue(s[i + 1]) * 16 + HexValue(s[i + 2]));
      i += 2;
    } else {
      out += s[i];
    }
  }
  return out;
}

// Splits first and decodes afterwards, so an encoded "&" or "=" inside a value does not cut it.
// Only the first "=" of a pair separates: "a=1&b&c=x=y" gives a with "1", b with an empty value
// and c with "x=y".
std::vector<HttpField> ParseUrlEncoded(const std::string& body) {
  std::vector<HttpField> fields;
  std::size_t pos = 0;
  // pos may equal the size: a body that ends in "&" yields one last field with empty name and
  // value. An empty body yields no fields.
  while (pos <= body.size() && !body.empty()) {
    std::size_t amp = body.find('&', pos);
    std::string pair = body.substr(pos, amp == std::string::npos ? std::string::npos : amp - pos);
    std::size_t eq = pair.find('=');
    fields.push_back({FormDecode(pair.substr(0, eq)),
                      eq == std::string::npos ? "" : FormDecode(pair.substr(eq + 1))});
    if (amp == std::string::npos) break;
    pos = amp + 1;
  }
  return fields;
}

// Closes the server side of the connection that came from `remotePort`, so the client gets no
// reply at all. The worker thread still owns the descriptor and closes it afterwards.
void ShutDownConnection(int localPort, int remotePort) {
  // Only the two port numbers are known here, so the process's own descriptors are searched for
  // the socket that matches both.
  DIR* dir = ::opendir("/proc/self/fd");
  if (!dir) return;
  while (dirent* entry = ::readdir(dir)) {
    int fd = std::atoi(entry->d_name);
    // atoi gives 0 for "." and "..", so this passes over them together with the standard streams.
    if (fd <= 2) continue;
    sockaddr_in local{}, peer{};
    socklen_t len = sizeof local;
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &len) != 0 ||
        local.sin_family != AF_INET || ntohs(local.sin_port) != localPort)
      continue;
    len = sizeof peer;
    // The listening socket has the same local port but no peer, so getpeername fails on it and it
    // stays open.
    if (::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &len) != 0 ||
        ntohs(peer.sin_port) != remotePort)
      continue;
    ::shutdown(fd, SHUT_RDWR);
  }
  ::closedir(dir);
}

// A throwaway self-signed certificate for 127.0.0.1.
std::unique_ptr<httplib::Server> MakeTlsServer() {
  std::string dir = "/tmp/kelvra-tls-XXXXXX";
  // mkdtemp replaces the X characters in place, so the file paths can only be built after this
  // call.
  if (!::mkdtemp(dir.data())) throw std::runtime_error("ScriptedHttpServer: no temporary folder");
  const std::string cert = dir + "/cert.pem", key = dir + "/key.pem";
  const std::string command =
      "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 1"
      " -subj /CN=127.0.0.1 -addext subjectAltName=IP:127.0.0.1 -keyout " + key + " -out " + cert +
      " >/dev/null 2>&1";
  int rc = std::system(command.c_str());
  // The constructor loads both files, so they can be deleted before the outcome is checked, and a
  // failure is cleaned up the same way.
  auto server = std::make_unique<httplib::SSLServer>(cert.c_str(), key.c_str());
  ::unlink(cert.c_str());
  ::unlink(key.c_str());
  ::rmdir(dir.c_str());
  if (rc != 0 || !server->is_valid())
    throw std::runtime_error("ScriptedHttpServer: cannot make a TLS certificate with openssl");
  return server;
}

}  // namespace

std::string RecordedRequest::Field(const std::string& name) const {
  for (const HttpField& f : fields)
    if (f.name == name) return f.value;
  return {};
}

bool RecordedRequest::HasField(const std::string& name) const {
  return std::any_of(fields.begin(), fields.end(), [&](const HttpField& f) { return f.name == name; });
}

std::string RecordedRequest::Header(const std::string& lowerName) const {
  auto it = headers.find(lowerName);
  return it == headers.end() ? std::string() : it->second;
}

std::vector<std::string> RecordedRequest::FieldNames() const {
  std::vector<std::string> names;
  for (const HttpField& f : fields) names.push_back(f.name);
  return names;
}

ScriptedReply ScriptedReply::Text(std::string body, int status) {
  ScriptedReply r;
  r.status = status;
  r.body = std::move(body);
  return r;
}

ScriptedReply ScriptedReply::Status(int status, std::string body) { return Text(std::move(body), status); }

ScriptedReply ScriptedReply::Drop() {
  ScriptedReply r;
  r.dropConnection = true;
  return r;
}

ScriptedReply ScriptedReply::Hold() {
  ScriptedReply r;
  r.hold = true;
  return r;
}

ScriptedHttpServer::ScriptedHttpServer(Transport transport)
    : server_(transport == Transport::Http ? std::make_unique<httplib::Server>() : MakeTlsServer()),
      tls_(transport != Transport::Http) {
  std::signal(SIGPIPE, SIG_IGN);  // writing to a dropped connection must not end the test
  defaultReply_ = ScriptedReply::Status(404, "no scripted reply");
  server_->set_keep_alive_max_count(1);

  // Copies what both kinds of handler need; a body, if there is one, is added by withBody.
  auto record = [](const httplib::Request& req) {
    RecordedRequest r;
    r.method = req.method;
    r.path = req.path;
    std::size_t q = req.target.find('?');
    if (q != std::string::npos) r.query = req.target.substr(q + 1);
    for (const auto& [name, value] : req.headers) {
      std::string lower = name;
      std::transform(lower.begin(), lower.end(), lower.begin(),
                     [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
      // A header may be sent more than once. Its values are joined under the lower-cased name, so
      // "1" and "2" become "1, 2".
      auto [it, inserted] = r.headers.emplace(lower, value);
      if (!inserted) it->second += ", " + value;
    }
    r.contentType = req.get_header_value("Content-Type");
    return r;
  };
  auto plain = [this, record](const httplib::Request& req, httplib::Response& res) {
    Answer(record(req), req.remote_port, &res);
  };
  // With a ContentReader the body is handed over in pieces, so it must be read before Answer()
  // records the request.
  auto withBody = [this, record](const httplib::Request& req, httplib::Response& res,
                                 const httplib::ContentReader& reader) {
    RecordedRequest r = record(req);
    if (req.is_multipart_form_data()) {
      r.multipart = true;
      reader(
          [&](const httplib::MultipartFormData& part) {
            r.fields.push_back({part.name, ""});
            return true;
          },
          [&](const char* data, std::size_t n) {
            // The content of one part may come in several pieces; each is added to the field
            // opened by the latest part header.
            if (!r.fields.empty()) r.fields.back().value.append(data, n);
            return true;
          });
    } else {
      reader([&](const char* data, std::size_t n) {
        r.body.append(data, n);
        return true;
      });
      // Only the start is compared, since parameters such as a charset may follow the type.
      if (r.contentType.rfind("application/x-www-form-urlencoded", 0) == 0)
        r.fields = ParseUrlEncoded(r.body);
    }
    Answer(r, req.remote_port, &res);
  };
  server_->Get(".*", plain);
  server_->Options(".*", plain);
  server_->Post(".*", withBody);
  server_->Put(".*", withBody);
  server_->Patch(".*", withBody);
  server_->Delete(".*", withBody);

  // Binding apart from listening makes the port known, and lets a failure throw, before the thread
  // exists.
  port_ = server_->bind_to_any_port("127.0.0.1");
  if (port_ <= 0) throw std::runtime_error("ScriptedHttpServer: cannot bind a loopback port");
  thread_ = std::thread([this] { server_->listen_after_bind(); });
  // The socket already accepts connections; wait for the loop so that stop() cannot miss it.
  for (int i = 0; i < 5000 && !server_->is_running(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  // The destructor does not run when a constructor throws, and destroying a joinable thread would
  // end the process, so the thread is joined here first.
  if (!server_->is_running()) {
    server_->stop();
    thread_.join();
    throw std::runtime_error("ScriptedHttpServer: the server loop did not start");
  }
}

// Held workers must be released first: they wait on released_, and the server loop cannot finish
// while one of them is still blocked.
ScriptedHttpServer::~ScriptedHttpServer() {
  ReleaseHeld();
  server_->stop();
  if (thread_.joinable()) thread_.join();
}

std::string ScriptedHttpServer::BaseUrl() const {
  return std::string(tls_ ? "https" : "http") + "://127.0.0.1:" + std::to_string(port_);
}

void ScriptedHttpServer::Enqueue(ScriptedReply reply) {
  std::lock_guard lock(mutex_);
  queue_.push_back(std::move(reply));
}

void ScriptedHttpServer::Enqueue(const std::string& path, ScriptedReply reply) {
  std::lock_guard lock(mutex_);
  pathQueues_[path].push_back(std::move(reply));
}

void ScriptedHttpServer::SetHandler(const std::string& path, Handler handler) {
  std::lock_guard lock(mutex_);
  handlers_[path] = std::move(handler);
}

void ScriptedHttpServer::SetDefaultReply(ScriptedReply reply) {
  std::lock_guard lock(mutex_);
  defaultReply_ = std::move(reply);
}

void ScriptedHttpServer::SetDate(std::optional<std::string> httpDate) {
  std::lock_guard lock(mutex_);
  date_ = std::move(httpDate);
}

void ScriptedHttpServer::SetDateSource(std::function<std::chrono::system_clock::time_point()> source) {
  std::lock_guard lock(mutex_);
  dateSource_ = std::move(source);
}

void ScriptedHttpServer::ReleaseHeld() {
  {
    std::lock_guard lock(mutex_);
    releaseHeld_ = true;
  }
  released_.notify_all();
}

// Returns a copy, so the caller can go through it while workers keep recording.
std::vector<RecordedRequest> ScriptedHttpServer::Requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

std::size_t ScriptedHttpServer::RequestCount() const {
  std::lock_guard lock(mutex_);
  return requests_.size();
}

RecordedRequest ScriptedHttpServer::LastRequest() const {
  std::lock_guard lock(mutex_);
  return requests_.empty() ? RecordedRequest{} : requests_.back();
}

void ScriptedHttpServer::ClearRequests() {
  std::lock_guard lock(mutex_);
  requests_.clear();
}

// Recording and choosing happen under one lock, so requests that come at the same time cannot take
// the same queued reply. A path queue that has run empty falls through to the shared queue.
ScriptedReply ScriptedHttpServer::Next(const RecordedRequest& request) {
  Handler handler;
  {
    std::lock_guard lock(mutex_);
    requests_.push_back(request);
    if (auto h = handlers_.find(request.path); h != handlers_.end()) {
      // The handler is copied so that it can run after the lock is gone, even if SetHandler()
      // replaces it meanwhile.
      handler = h->second;
    } else if (auto q = pathQueues_.find(request.path); q != pathQueues_.end() && !q->second.empty()) {
      ScriptedReply r = std::move(q->second.front());
      q->second.pop_front();
      return r;
    } else if (!queue_.empty()) {
      ScriptedReply r = std::move(queue_.front());
      queue_.pop_front();
      return r;
    } else {
      // Returned as a copy and not used up, unlike the queued replies.
      return defaultReply_;
    }
  }
  return handler(request);  // outside the lock: a handler may look at the record
}

// The response is passed as void* because the header declares no httplib type but Server.
void ScriptedHttpServer::Answer(const RecordedRequest& request, int remotePort, void* response) {
  auto& res = *static_cast<httplib::Response*>(response);
  ScriptedReply reply = Next(request);
  if (reply.hold) {
    std::unique_lock lock(mutex_);
    // releaseHeld_ is never set back, so a request held after ReleaseHeld() gets its 503 at once.
    released_.wait(lock, [this] { return releaseHeld_; });
    reply = ScriptedReply::Status(503, "released");
  }
  if (reply.dropConnection) {
    ShutDownConnection(port_, remotePort);
    return;
  }
  std::string date;
  {
    std::lock_guard lock(mutex_);
    if (dateSource_) {
      // The source runs with mutex_ locked, so it must not call this server's own methods, which
      // would lock it again.
      date = FormatHttpDate(dateSource_());
    } else {
      date = date_ ? *date_ : FormatHttpDate(std::chrono::system_clock::now());
    }
  }
  res.status = reply.status;
  if (!date.empty()) res.set_header("Date", date);
  for (const auto& [name, value] : reply.headers) {
    // set_header adds to the existing headers, so without the erase the reply would carry two
    // dates.
    if (name == "Date" || name == "date") res.headers.erase("Date");
    res.set_header(name.c_str(), value);
  }
  res.set_content(reply.body, reply.contentType.c_str());
}

}  // namespace kelvra::test
