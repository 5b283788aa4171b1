#pragma once
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace kelvra::server {

enum class HashStrength { Interactive, Moderate, Minimum };

// Argon2id password hashes (libsodium). Hashing is memory-hard, so only a bounded number of
// hashes run at once; the others wait their turn.
class Passwords {
public:
    Passwords(HashStrength strength, int maxParallel);
    std::optional<std::string> Hash(std::string_view password);
    bool Verify(std::string_view hash, std::string_view password);
    // Spends the time of one verification, for sign-ins of unknown names.
    void VerifyDummy(std::string_view password);

private:
    struct Slot {
        explicit Slot(Passwords& p);
        ~Slot();
        Passwords& p;
    };
    unsigned long long ops_;
    size_t mem_;
    std::mutex mutex_;
    std::condition_variable cv_;
    int free_;
    std::string dummyHash_;
};

// Session tokens: 256 random bits, sent to the client as hex; the database keeps a hash.
std::string NewSessionToken();
std::string HashToken(std::string_view token);

// Fixed-window limit per client address, on the server's clock.
class RateLimiter {
public:
    RateLimiter(int perMinute) : perMinute_(perMinute) {}
    bool Allow(const std::string& address, int64_t nowMs);

private:
    struct Window {
        int64_t startMs = 0;
        int count = 0;
    };
    int perMinute_;
    std::mutex mutex_;
    std::unordered_map<std::string, Window> windows_;
};

}  // namespace kelvra::server
