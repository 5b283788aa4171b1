#include "server/service/HashWorkers.h"

#include <fcntl.h>
#include <spawn.h>
#include <signal.h>
#include <sodium.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace kelvra::server {

namespace {

// A request: 'H', passes and memory (8 bytes each), the password; or 'V', the hash's length
// (4 bytes), the hash, the password. A reply: 'Y' and for 'H' the hash, 'N' (no match), or
// 'E' (not done). Passwords are short; anything past this size is refused before it is sent.
constexpr size_t kMaxRequest = 64 << 10;
constexpr int kAttempts = 3;

void PutNumber(std::string& out, uint64_t n, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((n >> (8 * i)) & 0xff));
}

uint64_t GetNumber(const unsigned char* p, int bytes) {
  uint64_t n = 0;
  for (int i = 0; i < bytes; ++i) n |= uint64_t(p[i]) << (8 * i);
  return n;
}

// The variable that makes a program started from the server's own file a hashing process: it
// names the server's process id, the socket is descriptor 3.
constexpr char kRoleVariable[] = "KELVRA_HASH_PROCESS";

// The hashing process's whole life, in a program image of its own (the server's file started
// again, taken here before main): nothing of the server's threads, locks or memory comes along.
[[noreturn]] void ServeHashes(int socket, pid_t server) {
  prctl(PR_SET_PDEATHSIG, SIGKILL);  // the server's end (even kill -9) ends this process too
  if (getppid() != server || sodium_init() < 0) _exit(0);
  prctl(PR_SET_NAME, "kelvra-hash");
  // The server stops this process by closing its socket, after the sign-ins in flight: a stop
  // signal sent to the whole group (a terminal's Ctrl-C, systemd) leaves it to the server.
  struct sigaction action {};
  action.sa_handler = SIG_IGN;
  for (int s : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE}) sigaction(s, &action, nullptr);
  // Only the socket stays open (descriptors the server opened without close-on-exec included).
  if (close_range(4, ~0u, 0) != 0) {
    struct rlimit files {};
    getrlimit(RLIMIT_NOFILE, &files);
    for (rlim_t fd = 4; fd < std::min<rlim_t>(files.rlim_cur, rlim_t(1) << 20); ++fd) close(int(fd));
  }

  static unsigned char request[kMaxRequest + 1];
  static char hash[crypto_pwhash_STRBYTES];
  static char reply[crypto_pwhash_STRBYTES + 1];
  while (true) {
    ssize_t n = recv(socket, request, sizeof request, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) _exit(0);
    size_t size = size_t(n), replySize = 1;
    reply[0] = 'E';
    if (size <= kMaxRequest && request[0] == 'H' && size >= 17) {
      const char* password = reinterpret_cast<const char*>(request + 17);
      if (crypto_pwhash_str(hash, password, size - 17, GetNumber(request + 1, 8),
                            static_cast<size_t>(GetNumber(request + 9, 8))) == 0) {
        size_t length = strnlen(hash, sizeof hash);
        reply[0] = 'Y';
        memcpy(reply + 1, hash, length);
        replySize += length;
      }
    } else if (size <= kMaxRequest && request[0] == 'V' && size >= 5) {
      size_t length = static_cast<size_t>(GetNumber(request + 1, 4));
      if (length < sizeof hash && 5 + length <= size) {
        memcpy(hash, request + 5, length);
        hash[length] = '\0';
        const char* password = reinterpret_cast<const char*>(request + 5 + length);
        reply[0] = crypto_pwhash_str_verify(hash, password, size - 5 - length) == 0 ? 'Y' : 'N';
      }
    }
    sodium_memzero(request, size);
    while (send(socket, reply, replySize, MSG_NOSIGNAL) < 0 && errno == EINTR) {
    }
    sodium_memzero(reply, sizeof reply);
  }
}

__attribute__((constructor)) void ServeHashesWhenAsked() {
  const char* server = std::getenv(kRoleVariable);
  if (server) ServeHashes(3, static_cast<pid_t>(std::strtol(server, nullptr, 10)));
}

}  // namespace

void HashProcess::Stop() {
  if (fd_ < 0) return;
  close(fd_);  // the process ends when it reads the end of its socket
  fd_ = -1;
  pid_t pid = pid_.exchange(-1);
  while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
  }
}

bool HashProcess::Start() {
  if (fd_ >= 0) return true;
  int pair[2];
  if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, pair) != 0) return false;
  int theirs = pair[1];
  if (theirs == 3) {  // moved, so that its copy on 3 is a new descriptor without close-on-exec
    theirs = fcntl(pair[1], F_DUPFD_CLOEXEC, 4);
    close(pair[1]);
  }
  // The server's own program file, started again as a hashing process: spawned (not forked
  // alone) because this process has other threads, whose locks a forked copy would inherit.
  const std::string role = std::string(kRoleVariable) + "=" + std::to_string(getpid());
  std::vector<std::string> environment{role};
  const size_t prefix = sizeof kRoleVariable;  // the name and "="
  for (char** e = environ; *e; ++e)
    if (std::strncmp(*e, role.c_str(), prefix) != 0) environment.emplace_back(*e);
  std::vector<char*> envp;
  for (auto& e : environment) envp.push_back(e.data());
  envp.push_back(nullptr);
  char name[] = "kelvra-hash";
  char* argv[] = {name, nullptr};

  posix_spawn_file_actions_t files;
  posix_spawn_file_actions_init(&files);
  posix_spawn_file_actions_adddup2(&files, theirs, 3);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t all, none;
  sigfillset(&all);
  sigemptyset(&none);
  posix_spawnattr_setsigdefault(&attributes, &all);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
  pid_t pid = -1;
  int failed = posix_spawn(&pid, "/proc/self/exe", &files, &attributes, argv, envp.data());
  posix_spawn_file_actions_destroy(&files);
  posix_spawnattr_destroy(&attributes);
  close(theirs);
  if (failed) {
    close(pair[0]);
    std::fprintf(stderr, "kelvra-server: cannot start a password hashing process: %s\n", std::strerror(failed));
    return false;
  }
  fd_ = pair[0];
  pid_ = pid;
  return true;
}

void HashProcess::Reap() {
  pid_t pid = pid_.load();
  close(fd_);
  fd_ = -1;
  kill(pid, SIGKILL);  // still our child, unreaped: the number names no other process
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (WIFSIGNALED(status))
    std::fprintf(stderr, "kelvra-server: password hashing process %d ended by signal %d; starting another\n",
                 int(pid), WTERMSIG(status));
  else
    std::fprintf(stderr, "kelvra-server: password hashing process %d ended (status %d); starting another\n",
                 int(pid), WEXITSTATUS(status));
  pid_ = -1;
  restarts_.fetch_add(1);
}

std::optional<std::string> HashProcess::Ask(std::string& request) {
  std::optional<std::string> answer;
  if (request.size() <= kMaxRequest) {
    for (int attempt = 0; attempt < kAttempts && !answer; ++attempt) {
      if (fd_ < 0 && !Start()) break;
      ssize_t sent;
      do sent = send(fd_, request.data(), request.size(), MSG_NOSIGNAL);
      while (sent < 0 && errno == EINTR);
      char reply[crypto_pwhash_STRBYTES + 1];
      ssize_t got = -1;
      if (sent == ssize_t(request.size())) {
        do got = recv(fd_, reply, sizeof reply, 0);
        while (got < 0 && errno == EINTR);
      }
      if (got > 0)
        answer.emplace(reply, size_t(got));
      else
        Reap();  // it ended before or while it worked on this request: the next one takes it
    }
  }
  sodium_memzero(request.data(), request.size());
  return answer;
}

std::optional<std::string> HashProcess::Hash(std::string_view password, uint64_t passes, uint64_t memoryBytes) {
  std::string request;
  request.reserve(17 + password.size());  // one buffer, wiped after use
  request.push_back('H');
  PutNumber(request, passes, 8);
  PutNumber(request, memoryBytes, 8);
  request.append(password);
  auto reply = Ask(request);
  if (!reply || reply->size() < 2 || (*reply)[0] != 'Y') return std::nullopt;
  return reply->substr(1);
}

std::optional<bool> HashProcess::Verify(std::string_view hash, std::string_view password) {
  std::string request;
  request.reserve(5 + hash.size() + password.size());
  request.push_back('V');
  PutNumber(request, hash.size(), 4);
  request.append(hash);
  request.append(password);
  auto reply = Ask(request);
  if (!reply || reply->empty() || (*reply)[0] == 'E') return std::nullopt;
  return (*reply)[0] == 'Y';
}

}  // namespace kelvra::server
