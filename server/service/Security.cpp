#include "server/service/Security.h"

#include <argon2.h>
#include <pthread.h>
#include <sodium.h>
#include <sys/mman.h>

#include <algorithm>
#include <cstdio>
#include <future>
#include <stdexcept>

namespace kelvra::server {

namespace {

constexpr size_t kSaltBytes = 16, kHashBytes = 32;

// The memory of one worker's hashes, kept between them up to the pool's cost (a larger one,
// an older hash's, is mapped for that hash alone). libargon2 wipes it after each hash.
struct WorkerMemory {
  uint8_t* block = nullptr;
  size_t size = 0;
  size_t keep = 0;  // the largest block kept
  ~WorkerMemory() {
    if (block) munmap(block, size);
  }
};
thread_local WorkerMemory workerMemory;

int TakeMemory(uint8_t** memory, size_t bytes) {
  WorkerMemory& m = workerMemory;
  if (bytes > m.keep) {
    void* p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) return ARGON2_MEMORY_ALLOCATION_ERROR;
    *memory = static_cast<uint8_t*>(p);
    return ARGON2_OK;
  }
  if (m.size < bytes) {
    if (m.block) munmap(m.block, m.size);
    void* p = mmap(nullptr, m.keep, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    m.block = p == MAP_FAILED ? nullptr : static_cast<uint8_t*>(p);
    m.size = m.block ? m.keep : 0;
    if (!m.block) return ARGON2_MEMORY_ALLOCATION_ERROR;
  }
  *memory = m.block;
  return ARGON2_OK;
}

void GiveMemory(uint8_t* memory, size_t bytes) {
  if (memory != workerMemory.block) munmap(memory, bytes);
}

// Argon2id, one lane, version 1.3: the raw hash of the password with this salt and cost.
bool Argon2id(std::string_view password, const uint8_t* salt, size_t saltLen, uint32_t passes, uint32_t kib,
              uint8_t* out, size_t outLen) {
  argon2_context c{};
  c.out = out;
  c.outlen = static_cast<uint32_t>(outLen);
  c.pwd = reinterpret_cast<uint8_t*>(const_cast<char*>(password.data()));
  c.pwdlen = static_cast<uint32_t>(password.size());
  c.salt = const_cast<uint8_t*>(salt);
  c.saltlen = static_cast<uint32_t>(saltLen);
  c.t_cost = passes;
  c.m_cost = kib;
  c.lanes = c.threads = 1;
  c.version = ARGON2_VERSION_13;
  c.allocate_cbk = TakeMemory;
  c.free_cbk = GiveMemory;
  c.flags = ARGON2_DEFAULT_FLAGS;
  return argon2_ctx(&c, Argon2_id) == ARGON2_OK;
}

std::string Base64(const uint8_t* bytes, size_t n) {
  std::string out(sodium_base64_encoded_len(n, sodium_base64_VARIANT_ORIGINAL_NO_PADDING), '\0');
  sodium_bin2base64(out.data(), out.size(), bytes, n, sodium_base64_VARIANT_ORIGINAL_NO_PADDING);
  out.pop_back();  // the terminating NUL
  return out;
}

// A hash in libsodium's format with one lane, as this server makes them.
struct ParsedHash {
  uint32_t kib = 0, passes = 0;
  std::vector<uint8_t> salt, hash;
};
std::optional<ParsedHash> Parse(const std::string& text) {
  unsigned kib = 0, passes = 0, lanes = 0;
  int consumed = 0;
  if (std::sscanf(text.c_str(), "$argon2id$v=19$m=%u,t=%u,p=%u$%n", &kib, &passes, &lanes, &consumed) != 3 ||
      consumed == 0 || lanes != 1 || passes < 1 || passes > 100 || kib < 8 || kib > (4096u << 10))
    return std::nullopt;
  const std::string rest = text.substr(static_cast<size_t>(consumed));
  const size_t dollar = rest.find('$');
  if (dollar == std::string::npos) return std::nullopt;
  auto decode = [](const std::string& b64, std::vector<uint8_t>& out) {
    out.resize(b64.size());
    size_t len = 0;
    if (sodium_base642bin(out.data(), out.size(), b64.data(), b64.size(), nullptr, &len, nullptr,
                          sodium_base64_VARIANT_ORIGINAL_NO_PADDING) != 0)
      return false;
    out.resize(len);
    return true;
  };
  ParsedHash p{kib, passes, {}, {}};
  if (!decode(rest.substr(0, dollar), p.salt) || !decode(rest.substr(dollar + 1), p.hash))
    return std::nullopt;
  if (p.salt.size() < 8 || p.hash.size() < 16 || p.hash.size() > 64) return std::nullopt;
  return p;
}

}  // namespace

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
  for (int i = 0; i < std::max(1, threads); ++i) workers_.emplace_back([this] { WorkerLoop(); });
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

void Passwords::WorkerLoop() {
  pthread_setname_np(pthread_self(), "kelvra-hash");
  workerMemory.keep = setting_.memoryBytes;
  std::unique_lock lock(mutex_);
  while (true) {
    cv_.wait(lock, [this] { return stop_ || !queue_.empty(); });
    if (queue_.empty()) return;
    auto work = std::move(queue_.front());
    queue_.pop_front();
    lock.unlock();
    work();
    lock.lock();
  }
}

void Passwords::RunOnPool(const std::function<void()>& work) {
  std::promise<void> done;
  auto finished = done.get_future();
  {
    std::lock_guard lock(mutex_);
    queue_.emplace_back([&] {
      work();
      done.set_value();
    });
  }
  cv_.notify_one();
  finished.wait();
}

std::optional<std::string> Passwords::Hash(std::string_view password) {
  std::optional<std::string> result;
  const uint32_t kib = static_cast<uint32_t>(setting_.memoryBytes >> 10);
  const uint32_t passes = static_cast<uint32_t>(setting_.passes);
  RunOnPool([&] {
    uint8_t salt[kSaltBytes], hash[kHashBytes];
    randombytes_buf(salt, sizeof salt);
    if (!Argon2id(password, salt, sizeof salt, passes, kib, hash, sizeof hash)) return;
    result = "$argon2id$v=19$m=" + std::to_string(kib) + ",t=" + std::to_string(passes) + ",p=1$" +
             Base64(salt, sizeof salt) + "$" + Base64(hash, sizeof hash);
    sodium_memzero(hash, sizeof hash);
  });
  return result;
}

bool Passwords::Verify(std::string_view hash, std::string_view password) {
  if (hash.empty() || hash.size() >= crypto_pwhash_STRBYTES) return false;
  std::string h(hash);
  bool ok = false;
  RunOnPool([&] {
    // Anything else libsodium understands (another algorithm or lane count) it checks itself.
    auto parsed = Parse(h);
    if (!parsed) {
      ok = crypto_pwhash_str_verify(h.c_str(), password.data(), password.size()) == 0;
      return;
    }
    std::vector<uint8_t> computed(parsed->hash.size());
    ok = Argon2id(password, parsed->salt.data(), parsed->salt.size(), parsed->passes, parsed->kib,
                  computed.data(), computed.size()) &&
         sodium_memcmp(computed.data(), parsed->hash.data(), computed.size()) == 0;
    sodium_memzero(computed.data(), computed.size());
  });
  return ok;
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
