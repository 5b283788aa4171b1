#include "server/service/Security.h"

#include <sodium.h>

#include <stdexcept>

namespace kelvra::server {

Passwords::Passwords(HashStrength strength, int maxParallel) : free_(maxParallel < 1 ? 1 : maxParallel) {
    if (sodium_init() < 0) throw std::runtime_error("libsodium failed to initialise");
    switch (strength) {
        case HashStrength::Interactive:
            ops_ = crypto_pwhash_OPSLIMIT_INTERACTIVE;
            mem_ = crypto_pwhash_MEMLIMIT_INTERACTIVE;
            break;
        case HashStrength::Moderate:
            ops_ = crypto_pwhash_OPSLIMIT_MODERATE;
            mem_ = crypto_pwhash_MEMLIMIT_MODERATE;
            break;
        case HashStrength::Minimum:
            ops_ = crypto_pwhash_OPSLIMIT_MIN;
            mem_ = crypto_pwhash_MEMLIMIT_MIN;
            break;
    }
    auto dummy = Hash("dummy password for unknown users");
    if (!dummy) throw std::runtime_error("password hashing failed");
    dummyHash_ = *dummy;
}

Passwords::Slot::Slot(Passwords& pw) : p(pw) {
    std::unique_lock lock(p.mutex_);
    p.cv_.wait(lock, [&] { return p.free_ > 0; });
    --p.free_;
}

Passwords::Slot::~Slot() {
    {
        std::lock_guard lock(p.mutex_);
        ++p.free_;
    }
    p.cv_.notify_one();
}

std::optional<std::string> Passwords::Hash(std::string_view password) {
    Slot slot(*this);
    char out[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str_alg(out, password.data(), password.size(), ops_, mem_, crypto_pwhash_ALG_ARGON2ID13) != 0)
        return std::nullopt;
    return std::string(out);
}

bool Passwords::Verify(std::string_view hash, std::string_view password) {
    if (hash.empty() || hash.size() >= crypto_pwhash_STRBYTES) return false;
    Slot slot(*this);
    std::string h(hash);
    return crypto_pwhash_str_verify(h.c_str(), password.data(), password.size()) == 0;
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
    crypto_generichash(digest, sizeof digest, reinterpret_cast<const unsigned char*>(token.data()), token.size(),
                       nullptr, 0);
    char hex[sizeof digest * 2 + 1];
    sodium_bin2hex(hex, sizeof hex, digest, sizeof digest);
    return hex;
}

bool RateLimiter::Allow(const std::string& address, int64_t nowMs) {
    if (perMinute_ <= 0) return true;
    std::lock_guard lock(mutex_);
    if (windows_.size() > 100000) {
        for (auto it = windows_.begin(); it != windows_.end();)
            it = (nowMs - it->second.startMs >= 60000) ? windows_.erase(it) : std::next(it);
    }
    Window& w = windows_[address];
    if (nowMs - w.startMs >= 60000 || nowMs < w.startMs) {
        w.startMs = nowMs;
        w.count = 0;
    }
    if (w.count >= perMinute_) return false;
    ++w.count;
    return true;
}

}  // namespace kelvra::server
