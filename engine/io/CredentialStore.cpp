#include "engine/io/CredentialStore.h"

#include <libsecret/secret.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>

#include "engine/core/Log.h"
#include "engine/io/AtomicFile.h"
#include "engine/io/DataFolder.h"

namespace kelvra {
namespace {

// ParseDocument compares this line exactly, so another text here makes existing files refused.
constexpr const char* kHeader = "kelvra-credentials 1";

// Refused means a file is there but not usable; FileDelete removes such a file, whereas Missing
// leaves it nothing to do.
enum class LoadResult { Ok, Missing, Refused };

std::string ModeText(mode_t mode) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "%04o", static_cast<unsigned>(mode & 07777));
  return buf;
}

// Reads the secrets, checking the file on the open descriptor so it cannot be swapped in between.
LoadResult Load(const std::string& path, std::map<std::string, std::string>& secrets) {
  secrets.clear();
  // O_NOFOLLOW makes a symbolic link at this name fail to open, which counts as Refused.
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) {
    if (errno == ENOENT) return LoadResult::Missing;
    Log::Write("CredentialStore: cannot open " + path + ": " + std::strerror(errno) +
               "; treated as absent");
    return LoadResult::Refused;
  }
  struct stat st {};
  // 077 covers the group and other bits: 0640 leaves 040 and is refused, 0600 leaves 0. Should
  // fstat fail, st is still all zero and the log shows 0000.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid() ||
      (st.st_mode & 077) != 0) {
    Log::Write("CredentialStore: refusing " + path + " (mode " + ModeText(st.st_mode) +
               "): it must be a file only its owner can read (0600); treated as absent");
    ::close(fd);
    return LoadResult::Refused;
  }
  std::string data;
  char buf[4096];
  ssize_t n;
  while ((n = ::read(fd, buf, sizeof buf)) > 0) data.append(buf, static_cast<std::size_t>(n));
  ::close(fd);
  std::vector<KeyValueText::Entry> entries;
  std::string reason;
  // n is 0 at the end of the file and negative after a read error; testing it first keeps a
  // partial read from being parsed.
  if (n < 0 || !KeyValueText::ParseDocument(data, kHeader, entries, reason)) {
    Log::Write("CredentialStore: " + path + " is unreadable (" + (n < 0 ? "read error" : reason) +
               "); treated as absent");
    return LoadResult::Refused;
  }
  // Filled only after the whole document has parsed, so a refused load leaves the map empty, which
  // FileSet and FileDelete count on. With a repeated key the last value wins.
  for (auto& e : entries) secrets[e.key] = std::move(e.value);
  return LoadResult::Ok;
}

// ---- Secret Service

const SecretSchema* Schema() {
  // Storing, lookup and clearing share this schema, whose one attribute is the key. With
  // SECRET_SCHEMA_NONE libsecret also matches the schema name, so changing the name would hide
  // secrets already stored.
  static const SecretSchema schema = {
      "org.kelvra.Match.Credential",
      SECRET_SCHEMA_NONE,
      {{"key", SECRET_SCHEMA_ATTRIBUTE_STRING}, {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
      0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
  return &schema;
}

std::string TakeError(GError* error) {
  std::string text = error && error->message ? error->message : "unknown error";
  if (error) g_error_free(error);
  return text;
}

// True when a Secret Service answers on the session bus. Without a session bus address nothing
// is tried, so a machine without a desktop session does not wait on a bus that is not there.
bool SecretServiceAvailable(std::string& why) {
  const char* bus = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  if (!bus || !*bus) {
    why = "no session bus";
    return false;
  }
  GError* error = nullptr;
  SecretService* service = secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, nullptr, &error);
  if (!service) {
    why = TakeError(error);
    return false;
  }
  g_object_unref(service);
  return true;
}

// The keyring's secret for the key; nullopt when it holds none. `failed` tells a lookup that did
// not get an answer from one that found nothing.
std::optional<std::string> SecretGet(const std::string& key, bool* failed = nullptr) {
  GError* error = nullptr;
  gchar* secret = secret_password_lookup_sync(Schema(), nullptr, &error, "key", key.c_str(), nullptr);
  if (failed) *failed = error != nullptr;
  if (error) {
    Log::Write("CredentialStore: Secret Service lookup failed: " + TakeError(error));
    return std::nullopt;
  }
  if (!secret) return std::nullopt;
  std::string out = secret;
  secret_password_free(secret);
  return out;
}

bool SecretSet(const std::string& key, const std::string& secret) {
  GError* error = nullptr;
  const gboolean ok = secret_password_store_sync(Schema(), SECRET_COLLECTION_DEFAULT,
                                                 "Kelvra Match sign-in", secret.c_str(), nullptr,
                                                 &error, "key", key.c_str(), nullptr);
  if (!ok) {
    Log::Write("CredentialStore: Secret Service refused the secret: " + TakeError(error));
    return false;
  }
  return true;
}

bool SecretDelete(const std::string& key) {
  GError* error = nullptr;
  secret_password_clear_sync(Schema(), nullptr, &error, "key", key.c_str(), nullptr);
  // The call also returns false when nothing matched, so only error tells a failure; deleting an
  // absent key succeeds.
  if (error) {
    Log::Write("CredentialStore: Secret Service delete failed: " + TakeError(error));
    return false;
  }
  return true;
}

// ---- fallback file

bool Save(const std::string& path, const std::map<std::string, std::string>& secrets) {
  std::vector<KeyValueText::Entry> entries;
  for (const auto& [k, v] : secrets) entries.push_back({'s', k, v});
  std::string error;
  if (!AtomicFile::Write(path, KeyValueText::FormatDocument(kHeader, entries), 0600, error)) {
    Log::Write("CredentialStore: cannot save: " + error);
    return false;
  }
  return true;
}

std::optional<std::string> FileGet(const std::string& path, const std::string& key) {
  std::map<std::string, std::string> secrets;
  if (Load(path, secrets) != LoadResult::Ok) return std::nullopt;
  auto it = secrets.find(key);
  if (it == secrets.end()) return std::nullopt;
  return it->second;
}

bool FileSet(const std::string& path, const std::string& key, const std::string& secret) {
  std::map<std::string, std::string> secrets;
  Load(path, secrets);  // a refused file is replaced by a private one holding only what is valid
  secrets[key] = secret;
  return Save(path, secrets);
}

bool FileDelete(const std::string& path, const std::string& key) {
  std::map<std::string, std::string> secrets;
  LoadResult r = Load(path, secrets);
  if (r == LoadResult::Missing) return true;
  if (r == LoadResult::Ok && secrets.erase(key) == 0) return true;
  // Empty means the last secret went or the file was refused; either way the file itself goes.
  // ENOENT means it is already gone, which is the wanted end.
  if (secrets.empty()) return ::unlink(path.c_str()) == 0 || errno == ENOENT;
  return Save(path, secrets);
}

}  // namespace

CredentialStore& CredentialStore::Make() {
  if (CredentialStore* made = TryInstance()) return *made;
  return *new CredentialStore();  // never destroyed
}

bool CredentialStore::Open(const std::string& dataDir, bool trySecretService) {
  // Both are reset so that a failed reopening does not leave the former store in use.
  backend_ = Backend::None;
  path_.clear();
  if (DataFolder::Prepare(dataDir)) {
    path_ = (std::filesystem::path(dataDir) / kFileName).string();
  } else {
    Log::Write("CredentialStore: cannot use data folder " + dataDir);
  }
  std::string why = "not asked for";
  if (trySecretService && SecretServiceAvailable(why)) {
    backend_ = Backend::SecretService;
    return true;
  }
  if (path_.empty()) return false;
  backend_ = Backend::File;
  Log::Write("CredentialStore: no Secret Service (" + why + "); a remembered password is kept in " +
             path_ + ", readable only by this user");
  return true;
}

std::optional<std::string> CredentialStore::Get(const std::string& key) const {
  if (path_.empty() && backend_ != Backend::SecretService) return std::nullopt;
  if (backend_ == Backend::File) return FileGet(path_, key);
  if (backend_ != Backend::SecretService) return std::nullopt;
  bool failed = false;
  if (auto secret = SecretGet(key, &failed)) {
    // The keyring holds it: a clear copy beside it is stale and goes, unread.
    if (!path_.empty()) FileDelete(path_, key);
    return secret;
  }
  if (failed || path_.empty()) return std::nullopt;
  // Only an earlier run without a keyring left it in the clear: it moves into the keyring now.
  auto clear = FileGet(path_, key);
  if (clear && SecretSet(key, *clear)) FileDelete(path_, key);
  return clear;
}

bool CredentialStore::Set(const std::string& key, const std::string& secret) {
  if (backend_ == Backend::SecretService) {
    if (SecretSet(key, secret)) {
      // Removed only after the service has taken the new secret, so a failed store does not lose
      // the old copy. The outcome of the removal does not change the result.
      if (!path_.empty()) FileDelete(path_, key);  // no clear copy from an earlier run stays
      return true;
    }
    Log::Write("CredentialStore: keeping the secret in " + path_ + " instead");
  }
  if (path_.empty() || backend_ == Backend::None) {
    Log::Write("CredentialStore: no store opened; secret not saved");
    return false;
  }
  return FileSet(path_, key, secret);
}

bool CredentialStore::Delete(const std::string& key) {
  bool ok = true;
  if (backend_ == Backend::SecretService) ok = SecretDelete(key);
  // FileDelete stands before ok so that it runs even after the service failed. With no store open
  // nothing is deleted and the result is true.
  if (!path_.empty() && backend_ != Backend::None) ok = FileDelete(path_, key) && ok;
  return ok;
}

}  // namespace kelvra
