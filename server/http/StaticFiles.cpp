#include "server/http/StaticFiles.h"

#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <cctype>
#include <climits>
#include <cstdlib>
#include <stdexcept>
#include <vector>

#include "server/core/TimeText.h"

namespace kelvra::server {

namespace {

// What a game page needs and nothing more: its own scripts and the WebAssembly compiled from
// them, requests to its own origin (the game API), blob/data images and sounds that the
// preloaded data file hands to the browser, no framing by other sites.
constexpr const char* kContentSecurityPolicy =
    "default-src 'self'; script-src 'self' 'wasm-unsafe-eval'; style-src 'self'; img-src 'self' data: blob:; "
    "media-src 'self' data: blob:; font-src 'self'; connect-src 'self'; worker-src 'self'; manifest-src "
    "'self'; "
    "object-src 'none'; base-uri 'none'; form-action 'none'; frame-ancestors 'none'";

void AddPageHeaders(HttpResponse& res) {
  res.SetHeader("Content-Security-Policy", kContentSecurityPolicy);
  res.SetHeader("X-Content-Type-Options", "nosniff");
  res.SetHeader("X-Frame-Options", "DENY");
  res.SetHeader("Referrer-Policy", "no-referrer");
  res.SetHeader("Cross-Origin-Opener-Policy", "same-origin");
  res.SetHeader("Cross-Origin-Resource-Policy", "same-origin");
  res.SetHeader("Permissions-Policy", "camera=(), microphone=(), geolocation=(), payment=()");
}

std::string_view Extension(std::string_view name) {
  size_t dot = name.rfind('.');
  return dot == std::string_view::npos ? std::string_view() : name.substr(dot);
}

std::string_view BaseName(std::string_view path) {
  size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// The kinds of file a game page is made of; others (build files left in the folder, a copy's .gz
// asked for by name) are not served.
const char* ContentTypeFor(std::string_view name) {
  struct Type {
    const char* extension;
    const char* type;
  };
  static constexpr Type kTypes[] = {
      {".html", "text/html; charset=utf-8"},
      {".js", "text/javascript"},
      {".mjs", "text/javascript"},
      {".wasm", "application/wasm"},
      {".data", "application/octet-stream"},
      {".webmanifest", "application/manifest+json"},
      {".json", "application/json"},
      {".css", "text/css"},
      {".png", "image/png"},
      {".svg", "image/svg+xml"},
      {".ico", "image/x-icon"},
      {".jpg", "image/jpeg"},
      {".webp", "image/webp"},
      {".txt", "text/plain; charset=utf-8"},
      {".woff2", "font/woff2"},
      {".ttf", "font/ttf"},
      {".map", "application/json"},
      {".woff", "font/woff"},
      {".otf", "font/otf"},
      {".jpeg", "image/jpeg"},
      {".gif", "image/gif"},
      {".mp3", "audio/mpeg"},
      {".ogg", "audio/ogg"},
      {".wav", "audio/wav"},
      {".m4a", "audio/mp4"},
  };
  std::string_view ext = Extension(name);
  for (const auto& t : kTypes)
    if (EqualsIgnoringCase(ext, t.extension)) return t.type;
  return nullptr;
}

// A part of the name that looks like a content hash: 8 to 64 hexadecimal digits with at least
// one digit and one letter, between ".", "-" or "_" ("kelvra-match.3f9a2c1e.wasm").
bool HasContentHash(std::string_view name) {
  size_t start = 0;
  for (size_t i = 0; i <= name.size(); ++i) {
    if (i < name.size() && name[i] != '.' && name[i] != '-' && name[i] != '_') continue;
    std::string_view part = name.substr(start, i - start);
    start = i + 1;
    if (part.size() < 8 || part.size() > 64 || i == name.size()) continue;  // the extension is no hash
    bool hex = true, digit = false, letter = false;
    for (char c : part) {
      hex = hex && std::isxdigit(static_cast<unsigned char>(c));
      digit = digit || std::isdigit(static_cast<unsigned char>(c));
      letter = letter || std::isalpha(static_cast<unsigned char>(c));
    }
    if (hex && digit && letter) return true;
  }
  return false;
}

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

template <class F>
void ForEachListItem(std::string_view list, F f) {
  while (!list.empty()) {
    size_t comma = list.find(',');
    f(Trim(list.substr(0, comma)));
    if (comma == std::string_view::npos) break;
    list.remove_prefix(comma + 1);
  }
}

// Whether Accept-Encoding allows the coding: named with a q-value above 0, or covered by "*".
bool Accepts(const std::string* header, std::string_view coding) {
  if (!header) return false;
  std::optional<bool> named, star;
  ForEachListItem(*header, [&](std::string_view item) {
    size_t semi = item.find(';');
    std::string_view name = Trim(item.substr(0, semi));
    bool allowed = true;
    if (semi != std::string_view::npos) {
      std::string_view params = item.substr(semi + 1);
      size_t q = params.find_first_of("qQ");
      if (q != std::string_view::npos && params.find('=', q) != std::string_view::npos) {
        std::string_view value = Trim(params.substr(params.find('=', q) + 1));
        allowed = value.find_first_of("123456789") != std::string_view::npos;
      }
    }
    if (EqualsIgnoringCase(name, coding))
      named = allowed;
    else if (name == "*")
      star = allowed;
  });
  return named ? *named : star.value_or(false);
}

bool MatchesEtag(const std::string& header, const std::string& etag) {
  bool match = false;
  ForEachListItem(header, [&](std::string_view tag) {
    if (tag.substr(0, 2) == "W/") tag.remove_prefix(2);  // weak comparison, as If-None-Match asks
    match = match || tag == "*" || tag == etag;
  });
  return match;
}

// The request path may only name a file plainly: no encoded dot, slash, backslash or NUL (the
// decoded path would say something else than the one the client and any proxy saw).
bool HasHiddenSeparator(std::string_view rawPath) {
  for (size_t i = 0; i + 2 < rawPath.size(); ++i) {
    if (rawPath[i] != '%') continue;
    char a = rawPath[i + 1], b = static_cast<char>(std::tolower(static_cast<unsigned char>(rawPath[i + 2])));
    if ((a == '2' && (b == 'e' || b == 'f')) || (a == '5' && b == 'c') || (a == '0' && b == '0')) return true;
  }
  return rawPath.find('\\') != std::string_view::npos;
}

// The path below the prefix as a relative file name, or nothing when a segment is empty, a dot
// segment, a dot file or holds a control character. A trailing "/" names the folder's index.
std::optional<std::string> RelativeName(std::string_view below) {
  std::string name(below);
  if (name.empty() || name.back() == '/') name += "index.html";
  size_t start = 0;
  for (;;) {
    size_t slash = name.find('/', start);
    std::string_view part =
        std::string_view(name).substr(start, slash == std::string::npos ? std::string::npos : slash - start);
    if (part.empty() || part.front() == '.') return std::nullopt;
    if (slash == std::string::npos) break;
    start = slash + 1;
  }
  for (unsigned char c : name)
    if (c < 0x20 || c == 0x7f) return std::nullopt;
  return name;
}

int64_t ModifiedNs(const struct stat& st) { return st.st_mtim.tv_sec * 1'000'000'000LL + st.st_mtim.tv_nsec; }

void NotFound(HttpResponse& res, int status = 404) {
  res.SetText(status, status == 404 ? "Not found\n" : "Bad request\n", "text/plain; charset=utf-8");
  res.SetHeader("Cache-Control", "no-cache");
}

}  // namespace

StaticFiles::StaticFiles(Options options) : options_(std::move(options)) {
  char* real = realpath(options_.root.c_str(), nullptr);
  struct stat st {};
  bool folder = real && stat(real, &st) == 0 && S_ISDIR(st.st_mode);
  if (real) root_ = real;
  std::free(real);
  if (!folder) throw std::runtime_error("the web root " + options_.root + " is not a folder");
  if (root_.size() > 1 && root_.back() == '/') root_.pop_back();
}

bool StaticFiles::Handles(std::string_view path) const {
  std::string_view prefix = options_.prefix;
  return path.substr(0, prefix.size()) == prefix || path == prefix.substr(0, prefix.size() - 1);
}

std::string StaticFiles::CacheControlFor(std::string_view fileName) {
  std::string_view base = BaseName(fileName);
  // The page, its manifest and the service worker must always be checked for a newer version:
  // they name everything else.
  if (EqualsIgnoringCase(Extension(base), ".html") || EqualsIgnoringCase(Extension(base), ".webmanifest") ||
      base == "sw.js" || base == "service-worker.js")
    return "no-cache";
  return HasContentHash(base) ? "public, max-age=31536000, immutable" : "no-cache";
}

void StaticFiles::CompressIfAccepted(const HttpRequest& req, HttpResponse& res) {
  res.SetHeader("Vary", "Accept-Encoding");
  if (res.body.size() < 512 || !Accepts(req.Header("Accept-Encoding"), "gzip")) return;
  z_stream z{};
  if (deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK) return;  // gzip
  std::string out(deflateBound(&z, res.body.size()) + 32, '\0');
  z.next_in = reinterpret_cast<Bytef*>(res.body.data());
  z.avail_in = static_cast<uInt>(res.body.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  const bool done = deflate(&z, Z_FINISH) == Z_STREAM_END;
  out.resize(z.total_out);
  deflateEnd(&z);
  if (!done) return;  // sent as it is
  res.body = std::move(out);
  res.SetHeader("Content-Encoding", "gzip");
}

std::optional<StaticFiles::Found> StaticFiles::Resolve(const std::string& relative) const {
  std::string full = root_ + "/" + relative;
  char* real = realpath(full.c_str(), nullptr);
  if (!real) return std::nullopt;
  std::string path(real);
  std::free(real);
  if (path.compare(0, root_.size() + 1, root_ + "/") != 0) return std::nullopt;  // a link out of the root
  struct stat st {};
  if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  return Found{path, ModifiedNs(st)};
}

std::optional<StaticFiles::File> StaticFiles::Load(const std::string& realPath) {
  struct stat st {};
  if (stat(realPath.c_str(), &st) != 0) return std::nullopt;
  auto same = [&st](const File& f) {
    return f.device == st.st_dev && f.inode == st.st_ino && f.size == static_cast<uint64_t>(st.st_size) &&
           f.modifiedNs == ModifiedNs(st);
  };
  {
    std::lock_guard lock(mutex_);
    auto it = cache_.find(realPath);
    if (it != cache_.end() && same(it->second)) {
      it->second.lastUse = ++uses_;
      return it->second;
    }
  }
  // O_NOFOLLOW: the path was resolved already; a link put in its place since is not followed.
  int fd = open(realPath.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  File file;
  bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
            static_cast<uint64_t>(st.st_size) <= options_.maxFileBytes;
  auto body = std::make_shared<std::string>();
  if (ok) {
    body->resize(static_cast<size_t>(st.st_size));
    size_t done = 0;
    while (ok && done < body->size()) {
      ssize_t n = read(fd, body->data() + done, body->size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0)
        ok = false;
      else
        done += static_cast<size_t>(n);
    }
  }
  close(fd);
  if (!ok) return std::nullopt;
  file.device = st.st_dev;
  file.inode = st.st_ino;
  file.size = body->size();
  file.modifiedNs = ModifiedNs(st);
  unsigned char hash[16];
  crypto_generichash(hash, sizeof hash, reinterpret_cast<const unsigned char*>(body->data()), body->size(),
                     nullptr, 0);
  char hex[2 * sizeof hash + 1];
  sodium_bin2hex(hex, sizeof hex, hash, sizeof hash);
  file.etag = "\"" + std::string(hex) + "\"";
  file.lastModified = FormatHttpDate(st.st_mtim.tv_sec);
  file.body = std::move(body);

  std::lock_guard lock(mutex_);
  auto old = cache_.find(realPath);
  if (old != cache_.end()) {
    cachedBytes_ -= old->second.size;
    cache_.erase(old);
  }
  if (file.size > options_.cacheBytes) return file;  // served, but never kept
  file.lastUse = ++uses_;
  cachedBytes_ += file.size;
  cache_.emplace(realPath, file);
  // Over the budget: the files least recently served go first.
  while (cachedBytes_ > options_.cacheBytes) {
    auto oldest = cache_.end();
    for (auto it = cache_.begin(); it != cache_.end(); ++it)
      if (it->first != realPath && (oldest == cache_.end() || it->second.lastUse < oldest->second.lastUse))
        oldest = it;
    if (oldest == cache_.end()) break;
    cachedBytes_ -= oldest->second.size;
    cache_.erase(oldest);
  }
  return file;
}

void StaticFiles::Serve(const HttpRequest& req, HttpResponse& res) {
  AddPageHeaders(res);
  if (req.method != "GET" && req.method != "HEAD") {
    res.SetText(405, "Method not allowed\n", "text/plain; charset=utf-8");
    res.SetHeader("Allow", "GET, HEAD");
    return;
  }
  std::string_view raw(req.target);
  raw = raw.substr(0, raw.find('?'));
  const std::string& prefix = options_.prefix;
  if (raw == std::string_view(prefix).substr(0, prefix.size() - 1)) {
    // Relative names in the page need the "/" at the end.
    res.status = 308;
    res.SetHeader("Location", prefix);
    return;
  }
  if (HasHiddenSeparator(raw)) return NotFound(res);
  std::string path = req.Path();
  if (path.empty()) return NotFound(res, 400);
  if (path.compare(0, prefix.size(), prefix) != 0) return NotFound(res);
  auto relative = RelativeName(std::string_view(path).substr(prefix.size()));
  if (!relative) return NotFound(res);
  const char* type = ContentTypeFor(*relative);
  if (!type) return NotFound(res);
  auto original = Resolve(*relative);
  if (!original) return NotFound(res);

  // A pre-compressed copy is used when the client takes its coding and it is not older than
  // the file itself (a stale copy would serve an old build).
  const std::string* acceptEncoding = req.Header("Accept-Encoding");
  std::optional<File> file;
  const char* encoding = nullptr;
  for (auto [coding, suffix] : {std::pair{"br", ".br"}, std::pair{"gzip", ".gz"}}) {
    if (!Accepts(acceptEncoding, coding)) continue;
    auto variant = Resolve(*relative + suffix);
    if (!variant || variant->modifiedNs < original->modifiedNs) continue;
    if ((file = Load(variant->path))) {
      encoding = coding;
      break;
    }
  }
  if (!file && !(file = Load(original->path))) return NotFound(res);

  res.SetHeader("Cache-Control", CacheControlFor(*relative));
  res.SetHeader("ETag", file->etag);
  res.SetHeader("Last-Modified", file->lastModified);
  res.SetHeader("Vary", "Accept-Encoding");
  const std::string* ifNoneMatch = req.Header("If-None-Match");
  const std::string* ifModifiedSince = req.Header("If-Modified-Since");
  if (ifNoneMatch ? MatchesEtag(*ifNoneMatch, file->etag)
                  : (ifModifiedSince && *ifModifiedSince == file->lastModified)) {
    res.status = 304;
    return;
  }
  res.status = 200;
  res.SetHeader("Content-Type", type);
  if (encoding) res.SetHeader("Content-Encoding", encoding);
  res.sharedBody = file->body;
}

}  // namespace kelvra::server
