#include "engine/io/DataFolder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "engine/core/Log.h"

namespace kelvra::DataFolder {
namespace {

std::string ModeText(mode_t mode) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "%04o", static_cast<unsigned>(mode & 07777));
  return buf;
}

}  // namespace

bool Prepare(const std::string& dir) {
  // The missing folders on the way are made one by one with 0700 too: create_directories would
  // make them 0777 less the umask, which under umask 000 left ~/.local and ~/.local/share open.
  std::filesystem::path partial;
  for (const auto& part : std::filesystem::path(dir).parent_path()) {
    partial /= part;
    if (part == partial.root_path() || part.empty()) continue;
    if (::mkdir(partial.c_str(), 0700) != 0 && errno != EEXIST) break;  // the folder's own mkdir says why
  }
  if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) {
    Log::Write("DataFolder: cannot create " + dir + ": " + std::strerror(errno));
    return false;
  }
  struct stat st {};
  if (::lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    Log::Write("DataFolder: " + dir + " is not a folder");
    return false;
  }
  if (st.st_uid != ::geteuid()) {
    Log::Write("DataFolder: " + dir + " belongs to another user; not used");
    return false;
  }
  if ((st.st_mode & 077) != 0) {
    if (::chmod(dir.c_str(), 0700) != 0) {
      Log::Write("DataFolder: cannot make " + dir + " private: " + std::strerror(errno));
      return false;
    }
    Log::Write("DataFolder: " + dir + " was open to others (mode " + ModeText(st.st_mode) +
               "); made private (0700)");
  }
  return true;
}

bool IsTrustedFile(const std::string& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return errno == ENOENT;
  // Being readable by others is accepted: 0644 & 022 is 0, while 0664 & 022 is 020 and is refused.
  if (!S_ISREG(st.st_mode) || st.st_uid != ::geteuid() || (st.st_mode & 022) != 0) {
    Log::Write("DataFolder: ignoring " + path + " (mode " + ModeText(st.st_mode) +
               "): only a file of this user that nobody else may write is read");
    return false;
  }
  return true;
}

}  // namespace kelvra::DataFolder
