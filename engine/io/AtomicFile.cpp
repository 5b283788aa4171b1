/*
 * Replaces, reads and sets aside whole files, and turns key/value entries into checksummed text
 * and back. FormatDocument escapes the entries and adds an end line, giving text that Write can
 * put on disk; ParseDocument checks that end line before it splits any line. Nothing is kept
 * between calls, and a failed file operation or parse comes back as a result value plus a reason.
 */
#include "engine/io/AtomicFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>

#include "engine/io/StorageSync.h"

namespace kelvra {
namespace {

// Call it straight after the failing call: errno is read here, and a close or unlink in between
// could replace the value.
std::string ErrnoText(const std::string& what, const std::string& path) {
  return what + " " + path + ": " + std::strerror(errno);
}

bool WriteAll(int fd, const std::string& data) {
  const char* p = data.data();
  std::size_t left = data.size();
  while (left > 0) {
    // A single write may take only part of the data, for example 4096 of 10000 bytes, so the loop
    // moves on by what was taken. EINTR means nothing was written, and the same range is tried
    // again.
    ssize_t n = ::write(fd, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    p += n;
    left -= static_cast<std::size_t>(n);
  }
  return true;
}

std::string DirectoryOf(const std::string& path) {
  std::filesystem::path parent = std::filesystem::path(path).parent_path();
  return parent.empty() ? std::string(".") : parent.string();
}

}  // namespace

namespace AtomicFile {

bool Write(const std::string& path, const std::string& data, unsigned mode, std::string& error,
           const BeforeRenameHook& beforeRename) {
  const std::string tmp = path + ".tmp";
  // The temporary file sits beside the target because rename cannot cross file systems. O_TRUNC
  // drops what a stopped earlier run left there, and O_NOFOLLOW makes a symbolic link of that name
  // an error.
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW,
                  static_cast<mode_t>(mode));
  if (fd < 0) {
    error = ErrnoText("cannot create", tmp);
    return false;
  }
  // The umask only removes bits; set the mode exactly in case an old temporary file was reused.
  if (::fchmod(fd, static_cast<mode_t>(mode)) != 0 || !WriteAll(fd, data) || ::fsync(fd) != 0) {
    error = ErrnoText("cannot write", tmp);
    ::close(fd);
    ::unlink(tmp.c_str());
    return false;
  }
  if (::close(fd) != 0) {
    error = ErrnoText("cannot close", tmp);
    ::unlink(tmp.c_str());
    return false;
  }
  if (beforeRename && !beforeRename()) {
    error = "stopped before replacing " + path;
    return false;
  }
  if (::rename(tmp.c_str(), path.c_str()) != 0) {
    error = ErrnoText("cannot replace", path);
    ::unlink(tmp.c_str());
    return false;
  }
  // Make the rename itself durable.
  const std::string dir = DirectoryOf(path);
  int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd >= 0) {
    ::fsync(dfd);
    ::close(dfd);
  }
  StorageSync::Written();
  return true;
}

ReadStatus Read(const std::string& path, std::string& data, std::string& error) {
  data.clear();
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT) return ReadStatus::Missing;
    error = ErrnoText("cannot open", path);
    return ReadStatus::Failed;
  }
  char buf[8192];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      error = ErrnoText("cannot read", path);
      ::close(fd);
      return ReadStatus::Failed;
    }
    if (n == 0) break;
    data.append(buf, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return ReadStatus::Ok;
}

std::string MoveAside(const std::string& path, std::string& error) {
  std::time_t now = std::time(nullptr);
  std::tm utc{};
  ::gmtime_r(&now, &utc);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &utc);
  std::string base = path + ".corrupt-" + stamp;
  std::string target = base;
  // rename silently replaces an existing target, so the name is tested first: two files moved
  // within one second end up as base and base-1.
  for (int i = 1; std::filesystem::exists(target); ++i) target = base + "-" + std::to_string(i);
  if (::rename(path.c_str(), target.c_str()) != 0) {
    error = ErrnoText("cannot move aside", path);
    return {};
  }
  StorageSync::Written();
  return target;
}

}  // namespace AtomicFile

namespace KeyValueText {

std::string Escape(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\0': out += "\\0"; break;
      case '=': out += "\\="; break;
      default: out += c;
    }
  }
  return out;
}

bool Unescape(const std::string& text, std::string& out) {
  out.clear();
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '\n' || c == '\r') return false;
    if (c != '\\') {
      out += c;
      continue;
    }
    if (++i == text.size()) return false;
    switch (text[i]) {
      case '\\': out += '\\'; break;
      case 'n': out += '\n'; break;
      case 'r': out += '\r'; break;
      case '0': out += '\0'; break;
      case '=': out += '='; break;
      default: return false;
    }
  }
  return true;
}

// For a\=b=c the backslash at index 1 makes the scan jump over index 2, so the split falls at
// index 4: key a=b, value c. A line without a bare "=" gives false.
bool SplitLine(const std::string& line, std::string& key, std::string& value) {
  for (std::size_t i = 0; i < line.size(); ++i) {
    if (line[i] == '\\') {
      ++i;  // skip the escaped character
    } else if (line[i] == '=') {
      return Unescape(line.substr(0, i), key) && Unescape(line.substr(i + 1), value);
    }
  }
  return false;
}

std::uint64_t Checksum(const std::string& data) {
  std::uint64_t h = 1469598103934665603ull;
  // Unsigned bytes keep values above 127 from being sign-extended into the upper bits. The
  // constants and the xor-then-multiply order are part of the file format: changing them makes
  // existing files fail ParseDocument.
  for (unsigned char c : data) {
    h ^= c;
    h *= 1099511628211ull;
  }
  return h;
}

std::string FormatDocument(const std::string& header, const std::vector<Entry>& entries) {
  std::string out = header + "\n";
  for (const Entry& e : entries) {
    out += e.tag;
    out += ' ';
    out += Escape(e.key);
    out += '=';
    out += Escape(e.value);
    out += '\n';
  }
  char end[64];
  // The hash is taken before the end line is added. ParseDocument builds this same text and
  // compares it byte for byte, so both format strings must change together.
  std::snprintf(end, sizeof end, "end %zu %016llx\n", entries.size(),
                static_cast<unsigned long long>(Checksum(out)));
  return out + end;
}

bool ParseDocument(const std::string& data, const std::string& header, std::vector<Entry>& entries,
                   std::string& reason) {
  entries.clear();
  if (data.empty() || data.back() != '\n') {
    reason = "truncated";
    return false;
  }
  // Starting at size - 2 skips the final newline and finds the one before the end line. For a lone
  // newline the subtraction wraps to a huge position, body becomes the whole text and the
  // comparison below fails.
  std::size_t endLine = data.rfind('\n', data.size() - 2);
  endLine = endLine == std::string::npos ? 0 : endLine + 1;
  const std::string body = data.substr(0, endLine);
  char expected[64];
  // The entry count is the number of newlines less the header's: a header and two entries give 3 -
  // 1 = 2.
  std::snprintf(expected, sizeof expected, "end %zu %016llx\n",
                static_cast<std::size_t>(std::count(body.begin(), body.end(), '\n')) -
                    (body.empty() ? 0 : 1),
                static_cast<unsigned long long>(Checksum(body)));
  if (body.empty() || data.compare(endLine, std::string::npos, expected) != 0) {
    reason = "end line or checksum does not match";
    return false;
  }
  std::size_t pos = 0;
  bool first = true;
  while (pos < body.size()) {
    std::size_t nl = body.find('\n', pos);
    std::string line = body.substr(pos, nl - pos);
    pos = nl + 1;
    if (first) {
      first = false;
      if (line != header) {
        reason = "unknown header";
        return false;
      }
      continue;
    }
    Entry e;
    // "s k=v" is the tag s, a space and then k=v. Entries read before a bad line stay in the
    // vector when false is returned.
    if (line.size() < 2 || line[1] != ' ' || !SplitLine(line.substr(2), e.key, e.value)) {
      reason = "malformed line";
      return false;
    }
    e.tag = line[0];
    entries.push_back(std::move(e));
  }
  return true;
}

}  // namespace KeyValueText
}  // namespace kelvra
