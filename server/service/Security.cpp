#include "server/service/Security.h"

#include <pthread.h>
#include <sodium.h>

#include <algorithm>
#include <future>
#include <stdexcept>

#include "server/service/HashWorkers.h"

namespace kelvra::server {


std::optional<HashSetting> HashSetting::Parse(std::string_view text) {
  if (text == "min") return HashSetting{crypto_pwhash_OPSLIMIT_MIN, crypto_pwhash_MEMLIMIT_MIN};
  size_t colon = text.find(':');
  if (colon == std::string_view::npos) return std::nullopt;
  auto number = [](std::string_view t, unsigned long long hi) -> std::optional<unsigned long long> {
    if (t.empty() || t.size() > 6) return std::nullopt;
    unsigned long long n = 0;
    for (char c : t) {
      if (c < '0' || c > '9') return std::nullopt;
      n = n * 10 + static_cast<unsigned long long>(c - '0');
    }
    if (n < 1 || n > hi) return std::nullopt;
    return n;
  };
  auto mib = number(text.substr(0, colon), 4096);
  auto passes = number(text.substr(colon + 1), 100);
  if (!mib || !passes) return std::nullopt;
  return HashSetting{*passes, static_cast<size_t>(*mib) << 20};
}

HashSetting HashSetting::Strong() {
  return HashSetting{crypto_pwhash_OPSLIMIT_INTERACTIVE, crypto_pwhash_MEMLIMIT_INTERACTIVE};
}

Passwords::Passwords(HashSetting setting, int threads) : setting_(setting) {
  if (sodium_init() < 0) throw std::runtime_error("libsodium failed to initialise");
  for (int i = 0; i < std::max(1, threads); ++i) processes_.push_back(std::make_unique<HashProcess>());
  for (auto& process : processes_) workers_.emplace_back([this, &p = *process] { WorkerLoop(p); });
  auto dummy = Hash("dummy password for unknown users");
  if (!dummy) throw std::runtime_error("password hashing failed");
  dummyHash_ = *dummy;
}

Passwords::~Passwords() {
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
  }
  cv_.notify_all();
  for (auto& t : workers_) t.join();
}

void Passwords::WorkerLoop(HashProcess& process) {
  pthread_setname_np(pthread_self(), "kelvra-hash");
  process.Start();  // started by this thread: it ends with the thread (if not stopped first)
  std::unique_lock lock(mutex_);
  while (true) {
    cv_.wait(lock, [this] { return stop_ || !queue_.empty(); });
    if (queue_.empty()) break;
    auto work = std::move(queue_.front());
    queue_.pop_front();
    lock.unlock();
    work(process);
    lock.lock();
  }
  lock.unlock();
  process.Stop();
}

void Passwords::RunOnPool(const std::function<void(HashProcess&)>& work) {
  std::promise<void> done;
  auto finished = done.get_future();
  {
    std::lock_guard lock(mutex_);
    queue_.emplace_back([&](HashProcess& process) {
      work(process);
      done.set_value();
    });
  }
  cv_.notify_one();
  finished.wait();
}

std::optional<std::string> Passwords::Hash(std::string_view password) {
  std::optional<std::string> result;
  RunOnPool([&](HashProcess& process) { result = process.Hash(password, setting_.passes, setting_.memoryBytes); });
  return result;
}

bool Passwords::Verify(std::string_view hash, std::string_view password) {
  if (hash.empty() || hash.size() >= crypto_pwhash_STRBYTES) return false;
  bool ok = false;
  RunOnPool([&](HashProcess& process) { ok = process.Verify(hash, password).value_or(false); });
  return ok;
}

std::vector<pid_t> Passwords::Processes() const {
  std::vector<pid_t> ids;
  for (const auto& p : processes_) ids.push_back(p->Pid());
  return ids;
}

size_t Passwords::Waiting() {
  std::lock_guard lock(mutex_);
  return queue_.size();
}

int Passwords::Restarts() const {
  int n = 0;
  for (const auto& p : processes_) n += p->Restarts();
  return n;
}

bool Passwords::NeedsRehash(std::string_view hash) const {
  std::string h(hash);
  return crypto_pwhash_str_needs_rehash(h.c_str(), setting_.passes, setting_.memoryBytes) != 0;
}

void Passwords::VerifyDummy(std::string_view password) { Verify(dummyHash_, password); }

std::string NewSessionToken() {
  unsigned char bytes[32];
  randombytes_buf(bytes, sizeof bytes);
  char hex[sizeof bytes * 2 + 1];
  sodium_bin2hex(hex, sizeof hex, bytes, sizeof bytes);
  return hex;
}

std::string HashToken(std::string_view token) {
  unsigned char digest[32];
  crypto_generichash(digest, sizeof digest, reinterpret_cast<const unsigned char*>(token.data()),
                     token.size(), nullptr, 0);
  char hex[sizeof digest * 2 + 1];
  sodium_bin2hex(hex, sizeof hex, digest, sizeof digest);
  return hex;
}

bool RateLimiter::Allow(const std::string& address, int64_t nowMs) {
  if (limit_ <= 0) return true;
  std::lock_guard lock(mutex_);
  if (windows_.size() > 100000) {
    for (auto it = windows_.begin(); it != windows_.end();)
      it = (nowMs - it->second.startMs >= windowMs_) ? windows_.erase(it) : std::next(it);
  }
  Window& w = windows_[address];
  if (nowMs - w.startMs >= windowMs_ || nowMs < w.startMs) {
    w.startMs = nowMs;
    w.count = 0;
  }
  if (w.count >= limit_) return false;
  ++w.count;
  return true;
}

}  // namespace kelvra::server
