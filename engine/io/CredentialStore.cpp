#include "engine/io/CredentialStore.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>

#include "engine/core/Log.h"
#include "engine/io/AtomicFile.h"

namespace kelvra {
namespace {

constexpr const char* kHeader = "kelvra-credentials 1";

enum class LoadResult { Ok, Missing, Refused };

std::string ModeText(mode_t mode) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "%04o", static_cast<unsigned>(mode & 07777));
  return buf;
}

// Reads the secrets, checking the file on the open descriptor so it cannot be swapped in between.
LoadResult Load(const std::string& path, std::map<std::string, std::string>& secrets) {
  secrets.clear();
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) {
    if (errno == ENOENT) return LoadResult::Missing;
    Log::Write("CredentialStore: cannot open " + path + ": " + std::strerror(errno) +
               "; treated as absent");
    return LoadResult::Refused;
  }
  struct stat st {};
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
  if (n < 0 || !KeyValueText::ParseDocument(data, kHeader, entries, reason)) {
    Log::Write("CredentialStore: " + path + " is unreadable (" + (n < 0 ? "read error" : reason) +
               "); treated as absent");
    return LoadResult::Refused;
  }
  for (auto& e : entries) secrets[e.key] = std::move(e.value);
  return LoadResult::Ok;
}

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

}  // namespace

CredentialStore& CredentialStore::Instance() {
  static CredentialStore* instance = new CredentialStore();
  return *instance;
}

bool CredentialStore::Open(const std::string& dataDir) {
  path_.clear();
  std::error_code ec;
  std::filesystem::create_directories(dataDir, ec);
  if (ec || !std::filesystem::is_directory(dataDir, ec)) {
    Log::Write("CredentialStore: cannot use data folder " + dataDir + ": " + ec.message());
    return false;
  }
  path_ = (std::filesystem::path(dataDir) / kFileName).string();
  return true;
}

std::optional<std::string> CredentialStore::Get(const std::string& key) const {
  if (!IsOpen()) return std::nullopt;
  std::map<std::string, std::string> secrets;
  if (Load(path_, secrets) != LoadResult::Ok) return std::nullopt;
  auto it = secrets.find(key);
  if (it == secrets.end()) return std::nullopt;
  return it->second;
}

bool CredentialStore::Set(const std::string& key, const std::string& secret) {
  if (!IsOpen()) {
    Log::Write("CredentialStore: no data folder opened; secret not saved");
    return false;
  }
  std::map<std::string, std::string> secrets;
  Load(path_, secrets);  // a refused file is replaced by a private one holding only what is valid
  secrets[key] = secret;
  return Save(path_, secrets);
}

bool CredentialStore::Delete(const std::string& key) {
  if (!IsOpen()) return false;
  std::map<std::string, std::string> secrets;
  LoadResult r = Load(path_, secrets);
  if (r == LoadResult::Missing) return true;
  if (r == LoadResult::Ok && secrets.erase(key) == 0) return true;
  return Save(path_, secrets);
}

}  // namespace kelvra
