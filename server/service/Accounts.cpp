// Registration and sign-in (KelvraAPI.php).
#include <algorithm>
#include <cstring>

#include "server/core/Text.h"
#include "server/core/TimeText.h"
#include "server/service/Services.h"
#include "server/service/Validation.h"
#include "server/store/Store.h"

namespace kelvra::server {

namespace {
constexpr size_t kMaxNameLength = 24;
constexpr size_t kMaxPasswordLength = 128;

std::optional<std::string> CheckRegistration(const std::string& name, const std::string& email,
                                             const std::string& password) {
  // The game's own input rules, in the game's order and with its messages, then ours.
  if (name.empty()) return "Username is empty!";
  if (email.empty()) return "Email is empty!";
  if (password.empty()) return "Password is empty!";
  if (name.find(',') != std::string::npos || password.find(',') != std::string::npos)
    return "Username or password contain prohibited character!";
  if (!HasOnlyNameChars(name) || !IsValidUtf8(password))
    return "Username or password contain prohibited character!";
  if (Utf8Length(name) < 3) return "Username is too short!";
  if (Utf8Length(password) < 5) return "Password must contain at least 5 char";
  if (Utf8Length(name) > kMaxNameLength) return "Username is too long!";
  if (Utf8Length(password) > kMaxPasswordLength) return "Password is too long!";
  if (!IsEmailShape(email)) return "Email address is not valid!";
  return std::nullopt;
}

std::string AccountRecord(const store::User& u) {
  // id, adddate, baned, currentTitle, referrer, username, name, nationality, sex, birthDay,
  // hp, email, country, totalKP
  std::string r;
  r += std::to_string(u.id) + "\n";
  r += FormatTimeText(u.createdAt) + "\n";
  r += std::string(u.banned ? "1" : "0") + "\n";
  r += "\n\n";
  r += u.username + "\n";
  r += "\n\n\n\n\n";
  r += u.email + "\n";
  r += "\n";
  r += "0";
  return r;
}
}  // namespace

std::string Services::Register(const std::string& field, const Caller& caller) {
  if (!registrationLimiter_.Allow(caller.address, clock_->NowMs()))
    return CountRefusal("registration_limit"),
           "false|Too many registrations from your network. Please try again in an hour.";
  auto parts = SplitN(field, ',', 3);
  if (parts.size() != 3) return "false|Username, email and password are required!";
  // A password may not hold ",", so the e-mail ends at the last ",".
  std::string name = parts[0];
  std::string rest = parts[1] + "," + parts[2];
  size_t cut = rest.rfind(',');
  std::string email = rest.substr(0, cut), password = rest.substr(cut + 1);
  if (auto problem = CheckRegistration(name, email, password)) return "false|" + *problem;
  // A retry of a registration whose reply was lost gets that reply, not "taken".
  auto key = KeyFor("register", caller, field);
  if (auto stored = StoredReply(key)) return *stored;
  {
    auto db = readers_->Take();
    if (store::FindUser(*db, name)) return "false|Username is already taken!";
  }
  auto hash = passwords_.Hash(password);
  if (!hash) return "false|Registration failed, please try again later.";
  store::User user;
  user.username = name;
  user.email = email;
  user.passwordHash = *hash;
  user.createdAt = clock_->NowSec();
  return writer_->Run(
      [user](Db& db) -> std::string {
        if (!store::InsertUser(db, user)) return "false|Username is already taken!";
        return "true|Registration successful! You can sign in now.";
      },
      "false|Registration failed, please try again later.", key, user.createdAt, ToLowerAscii(name));
}

namespace {
std::string LockedReply(int64_t waitSec) {
  int64_t minutes = std::max<int64_t>(1, (waitSec + 59) / 60);
  return "false|This account is locked after too many failed sign-ins. Please try again in " +
         std::to_string(minutes) + (minutes == 1 ? " minute." : " minutes.");
}
}  // namespace

LoginOutcome Services::Login(const std::string& field, const Caller& caller) {
  LoginOutcome out = CheckSignIn(field, caller);
  const std::string& r = out.reply;
  const char* result = !out.sessionToken.empty()                         ? "ok"
                       : r.rfind("false|Too many attempts", 0) == 0      ? "limited"
                       : r.rfind("false|This account is locked", 0) == 0 ? "locked"
                       : r == "false|This account is banned."            ? "banned"
                       : r == "false|Wrong username or password!"        ? "wrong"
                                                                         : "failed";
  metrics_.Counter("kelvra_sign_ins_total", {{"result", result}}, "Sign-ins with a password, by outcome")
      .Add();
  if (!std::strcmp(result, "limited")) CountRefusal("sign_in_limit");
  if (!std::strcmp(result, "locked")) CountRefusal("account_locked");
  return out;
}

LoginOutcome Services::CheckSignIn(const std::string& field, const Caller& caller) {
  const std::string wrong = "false|Wrong username or password!";
  if (!signInLimiter_.Allow(caller.address, clock_->NowMs()))
    return {"false|Too many attempts. Please wait a minute and try again.", ""};
  auto parts = SplitN(field, ',', 2);
  if (parts.size() != 2 || parts[0].empty() || parts[1].empty())
    return {"false|Username or password is empty", ""};
  if (parts[0].size() > 256 || parts[1].size() > 4 * kMaxPasswordLength) return {wrong, ""};
  int64_t now = clock_->NowSec();
  std::optional<store::User> user;
  std::optional<int64_t> lockedUntil;
  {
    auto db = readers_->Take();
    user = store::FindUser(*db, parts[0]);
    if (user) lockedUntil = store::LockedUntil(*db, user->username);
  }
  if (!user || user->passwordHash.empty()) {
    passwords_.VerifyDummy(parts[1]);
    return {wrong, ""};
  }
  // A locked account is refused before its password is tried, even a correct one.
  if (lockedUntil.value_or(0) > now) return {LockedReply(*lockedUntil - now), ""};
  std::string username = user->username;
  if (!passwords_.Verify(user->passwordHash, parts[1])) {
    int64_t limit = settings_.signInFailuresToLock, window = settings_.signInWindowSec,
            lockSec = settings_.accountLockSec;
    if (limit <= 0) return {wrong, ""};
    std::string reply = writer_->Run(
        [=](Db& db) {
          int64_t until = store::RecordSignInFailure(db, username, now, limit, window, lockSec);
          return until > now ? LockedReply(until - now) : wrong;
        },
        wrong, std::nullopt, 0, ToLowerAscii(username));
    return {reply, ""};
  }
  if (user->banned) return {"false|This account is banned.", ""};
  // A hash made with an older cost is replaced now that the password is known.
  std::string newHash;
  if (passwords_.NeedsRehash(user->passwordHash)) newHash = passwords_.Hash(parts[1]).value_or("");

  std::string token = NewSessionToken();
  std::string tokenHash = HashToken(token);
  int64_t expires = now + settings_.sessionLifetimeSec;
  std::string reply = "true|Login successful!|" + AccountRecord(*user);
  std::string stored = writer_->Run(
      [tokenHash, username, now, expires, reply, newHash, hadFailures = lockedUntil.has_value()](Db& db) {
        if (!newHash.empty()) store::UpdatePasswordHash(db, username, newHash);
        if (hadFailures) store::ClearSignInFailures(db, username);
        store::InsertSession(db, tokenHash, username, expires);
        store::RecordSignIn(db, username, now);
        return reply;
      },
      "false|Sign-in failed, please try again later.", std::nullopt, 0, ToLowerAscii(username));
  if (stored != reply) return {stored, ""};
  return {reply, token};
}

LoginOutcome Services::ResumeSession(const Caller& caller) {
  const LoginOutcome again{"false|Please sign in again.", ""};
  if (caller.sessionToken.size() != 64) return again;
  int64_t now = clock_->NowSec();
  std::string tokenHash = HashToken(caller.sessionToken);
  std::optional<store::Session> session;
  std::optional<store::User> user;
  {
    auto db = readers_->Take();
    session = store::FindSession(*db, tokenHash);
    if (session && session->expiresAt > now) user = store::FindUser(*db, session->username);
  }
  if (!user || user->banned) return again;
  std::string reply = "true|Login successful!|" + AccountRecord(*user);
  int64_t expires = now + settings_.sessionLifetimeSec;
  // Renewed within the last minute (a page reloaded again and again): nothing to write.
  if (session->expiresAt > expires - 60) return {reply, caller.sessionToken};
  std::string stored = writer_->Run(
      [tokenHash, name = user->username, now, expires, reply](Db& db) {
        // Ended by a sign-out, a ban or its age since it was read: refused after all.
        if (!store::ExtendSession(db, tokenHash, now, expires))
          return std::string("false|Please sign in again.");
        store::RecordSignIn(db, name, now);
        return reply;
      },
      "false|Sign-in failed, please try again later.", std::nullopt, 0, ToLowerAscii(user->username));
  if (stored != reply) return {stored, ""};
  return {reply, caller.sessionToken};
}

bool Services::Logout(const Caller& caller) {
  if (caller.sessionToken.size() != 64) return true;  // no session of ours: nothing to end
  std::string tokenHash = HashToken(caller.sessionToken);
  return writer_->Run(
             [tokenHash](Db& db) {
               store::DeleteSession(db, tokenHash);
               return std::string("ok");
             },
             "failed") == "ok";
}

}  // namespace kelvra::server
