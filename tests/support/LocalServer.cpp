#include "support/LocalServer.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace kelvra::test {

namespace {

std::vector<char*> Argv(std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  return argv;
}

// Reads one line from fd within timeoutMs; false on time-out or end of output.
bool ReadLine(int fd, std::string& line, int timeoutMs) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  line.clear();
  while (true) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now()).count();
    if (left <= 0) return false;
    pollfd p{fd, POLLIN, 0};
    // Zero is a time-out and a negative result may be an interrupted wait; both go round to the
    // deadline check. The deadline is set once for the whole line, so output that trickles in
    // can't stretch the limit.
    if (poll(&p, 1, static_cast<int>(left)) <= 0) continue;
    char c;
    const ssize_t n = read(fd, &c, 1);
    if (n <= 0) return false;
    if (c == '\n') return true;
    line += c;
  }
}

}  // namespace

LocalServer::LocalServer(std::vector<std::string> extraArgs) : extraArgs_(std::move(extraArgs)) {
  std::string tmpl = (std::filesystem::temp_directory_path() / "kelvra-server-XXXXXX").string();
  if (mkdtemp(tmpl.data())) folder_ = tmpl;
  Start();
}

LocalServer::~LocalServer() {
  Stop();
  if (!folder_.empty()) {
    std::error_code ec;
    std::filesystem::remove_all(folder_, ec);
  }
}

std::string LocalServer::BinaryPath() { return std::string(KELVRA_BINARY_DIR) + "/server/kelvra-server"; }

bool LocalServer::Available() { return access(BinaryPath().c_str(), X_OK) == 0; }

std::string LocalServer::BaseUrl() const { return "http://127.0.0.1:" + std::to_string(port_); }

bool LocalServer::Start() {
  if (Running()) return true;
  if (folder_.empty()) {
    error_ = "no temporary folder";
    return false;
  }
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) {
    error_ = std::strerror(errno);
    return false;
  }
  std::vector<std::string> args = {BinaryPath(), "serve", "--listen",
                                   "127.0.0.1:" + std::to_string(port_), "--db", DbPath(),
                                   "--hash", "min", "--quiet"};
  args.insert(args.end(), extraArgs_.begin(), extraArgs_.end());
  const pid_t pid = fork();
  if (pid == 0) {
    // A test that dies (an abort, a failed assertion in a fixture) takes its server with it, so
    // nothing holds the test runner's output open.
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    dup2(fds[1], STDOUT_FILENO);
    const int devnull = open("/dev/null", O_RDONLY);
    if (devnull >= 0) dup2(devnull, STDIN_FILENO);
    auto argv = Argv(args);
    execv(argv[0], argv.data());
    _exit(127);
  }
  close(fds[1]);
  if (pid < 0) {
    close(fds[0]);
    error_ = std::strerror(errno);
    return false;
  }
  pid_ = pid;
  outFd_ = fds[0];
  std::string line;
  if (!ReadLine(outFd_, line, 15000)) {
    error_ = "the server printed no listening line";
    Stop();
    return false;
  }
  // "kelvra-server listening on http://127.0.0.1:PORT (database ...)"
  const auto at = line.find("127.0.0.1:");
  if (at == std::string::npos) {
    error_ = "unexpected first line: " + line;
    Stop();
    return false;
  }
  port_ = std::atoi(line.c_str() + at + std::strlen("127.0.0.1:"));
  // Keep reading the output so the server never blocks on a full pipe.
  drain_ = std::thread([fd = outFd_] {
    char buf[512];
    while (read(fd, buf, sizeof buf) > 0) {
    }
  });
  return port_ > 0;
}

// The order matters: ending the child closes the pipe's write end, which ends the drain thread's
// read, and only then is the descriptor closed. With pid_ and outFd_ reset to -1, a second call,
// such as the destructor's, does nothing.
void LocalServer::Stop() {
  if (pid_ > 0) {
    kill(pid_, SIGTERM);
    // A graceful stop waits for idle keep-alive connections of the client to time out; a test
    // need not wait that long (every reply it saw is committed), so the process is ended after a
    // short grace period.
    int status = 0;
    bool ended = false;
    // 100 tries 10 ms apart give the child about one second.
    for (int i = 0; i < 100 && !ended; ++i) {
      ended = waitpid(pid_, &status, WNOHANG) == pid_;
      if (!ended) usleep(10 * 1000);
    }
    if (!ended) {
      kill(pid_, SIGKILL);
      waitpid(pid_, &status, 0);
    }
    pid_ = -1;
  }
  if (drain_.joinable()) drain_.join();
  if (outFd_ >= 0) {
    close(outFd_);
    outFd_ = -1;
  }
}

// Returns -1 when the pipe or the fork fails or a signal ends the command, and 127 when the binary
// can't be executed.
int LocalServer::RunCommand(const std::vector<std::string>& command, const std::string& stdinText) {
  std::vector<std::string> args = {BinaryPath()};
  args.insert(args.end(), command.begin(), command.end());
  args.push_back("--db");
  args.push_back(DbPath());
  int in[2];
  if (pipe2(in, O_CLOEXEC) != 0) return -1;
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(in[0], STDIN_FILENO);
    const int devnull = open("/dev/null", O_WRONLY);
    if (devnull >= 0) dup2(devnull, STDOUT_FILENO);
    auto argv = Argv(args);
    execv(argv[0], argv.data());
    _exit(127);
  }
  close(in[0]);
  if (pid < 0) {
    close(in[1]);
    return -1;
  }
  if (!stdinText.empty()) {
    ssize_t unused = write(in[1], stdinText.data(), stdinText.size());
    (void)unused;
  }
  // Closing the last write end lets the command see the end of its input.
  close(in[1]);
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace kelvra::test
