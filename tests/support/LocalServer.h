#pragma once
#include <string>
#include <thread>
#include <vector>

#include <sys/types.h>

namespace kelvra::test {

// The real game server (the kelvra-server binary of this build) as a subprocess on a loopback
// port with a fresh database in a temporary folder. The port is read from the server's first
// line of output. Stop() and Start() again keep the port and the database, so a test can take the
// server away and bring it back.
class LocalServer {
 public:
  // extraArgs go after "serve"; password hashing is set to its quickest strength for tests.
  explicit LocalServer(std::vector<std::string> extraArgs = {});
  ~LocalServer();
  LocalServer(const LocalServer&) = delete;
  LocalServer& operator=(const LocalServer&) = delete;

  static std::string BinaryPath();
  static bool Available();  // the binary is built

  bool Start();   // true once the server listens
  void Stop();    // SIGTERM, then wait for the process
  bool Running() const { return pid_ > 0; }

  int Port() const { return port_; }
  std::string BaseUrl() const;      // "http://127.0.0.1:<port>"
  const std::string& Folder() const { return folder_; }
  std::string DbPath() const { return folder_ + "/kelvra.db"; }
  const std::string& Error() const { return error_; }

  // Runs a command-line command of the server against this database ("user", "add", ...);
  // returns its exit status. stdinText is given on standard input.
  int RunCommand(const std::vector<std::string>& args, const std::string& stdinText = "");

 private:
  std::vector<std::string> extraArgs_;
  std::string folder_;
  std::string error_;
  pid_t pid_ = -1;
  int port_ = 0;
  int outFd_ = -1;
  std::thread drain_;
};

}  // namespace kelvra::test
