#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "server/http/HttpMessage.h"

namespace kelvra::server {

// Serves the files of one folder under a path prefix ("/play/"), those of the kinds a web page
// is made of (html, scripts, WebAssembly, data, images, fonts, sounds): GET and HEAD, the folder's
// index.html for a path ending in "/", pre-compressed FILE.br / FILE.gz where the client accepts
// them, ETag and Last-Modified with 304 answers, and cache lifetimes by file name (content-hashed
// names for a year, everything else revalidated). No request reaches a file outside the folder:
// dot segments, encoded dots, slashes and backslashes, NUL and dot files are refused, and the
// resolved path (symbolic links followed) must lie inside the folder.
//
// Files are read on the calling (worker) thread and kept in memory, up to cacheBytes in all; a
// cached file is checked against the disk on every request (inode, size, modification time), so
// a rebuilt folder is served at once without a restart.
class StaticFiles {
 public:
  struct Options {
    std::string root;               // the folder served
    std::string prefix = "/play/";  // ends with "/"
    size_t cacheBytes = 96u << 20;
    size_t maxFileBytes = 64u << 20;  // larger files are not served
  };

  // Throws std::runtime_error when the root is not a readable folder.
  explicit StaticFiles(Options options);

  const std::string& Root() const { return root_; }
  // True for the prefix and everything below it, and for the prefix without its last "/".
  bool Handles(std::string_view path) const;
  void Serve(const HttpRequest& req, HttpResponse& res);

  // Exposed for tests: the Cache-Control a file of this name gets.
  static std::string CacheControlFor(std::string_view fileName);
  // A generated reply (the configuration document) sent gzip-compressed to a client that takes
  // gzip, when it is long enough to gain from it; Vary says the reply depends on Accept-Encoding.
  static void CompressIfAccepted(const HttpRequest& req, HttpResponse& res);

 private:
  struct File {
    uint64_t device = 0, inode = 0, size = 0;
    int64_t modifiedNs = 0;
    std::shared_ptr<const std::string> body;
    std::string etag;
    std::string lastModified;
    uint64_t lastUse = 0;
  };

  struct Found {
    std::string path;  // real path
    int64_t modifiedNs = 0;
  };
  // The file under the root for a relative name, or nothing when it is missing, not a regular
  // file, or leaves the root.
  std::optional<Found> Resolve(const std::string& relative) const;
  // The file's content and validators, from the cache or the disk; nothing when unreadable.
  std::optional<File> Load(const std::string& realPath);

  Options options_;
  std::string root_;  // real path, without a trailing "/"
  std::mutex mutex_;
  std::unordered_map<std::string, File> cache_;
  size_t cachedBytes_ = 0;
  uint64_t uses_ = 0;
};

}  // namespace kelvra::server
