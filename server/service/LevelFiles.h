#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace kelvra::server {

// The level files the game ships, as the server's own copy: Levels/1.txt, 2.txt... and
// Tournament/1.txt, 2.txt... of the assets folder, read once at start. Results are replayed
// against these texts, and a level started with another file's digest is refused.
class LevelFiles {
 public:
  struct File {
    std::string text;
    std::string digest;  // lowercase hex SHA-256 of the file's bytes
  };

  LevelFiles() = default;
  // Reads every level file of the folder (numbered from 1 until the first missing one).
  static LevelFiles Load(const std::string& assetsDir);

  // Nothing when the level has no file.
  const File* Find(bool tournament, int64_t level) const;
  int64_t Count(bool tournament) const {
    return static_cast<int64_t>((tournament ? tournament_ : campaign_).size());
  }

 private:
  std::vector<File> campaign_;
  std::vector<File> tournament_;
};

// Lowercase hex SHA-256 of the bytes.
std::string Sha256Hex(const std::string& bytes);

}  // namespace kelvra::server
