#include "server/service/LevelFiles.h"

#include <sodium.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace kelvra::server {

std::string Sha256Hex(const std::string& bytes) {
  unsigned char digest[crypto_hash_sha256_BYTES];
  crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
  char hex[2 * crypto_hash_sha256_BYTES + 1];
  sodium_bin2hex(hex, sizeof hex, digest, sizeof digest);
  return hex;
}

namespace {
std::vector<LevelFiles::File> ReadNumbered(const std::filesystem::path& dir) {
  std::vector<LevelFiles::File> files;
  while (true) {
    std::filesystem::path p = dir / (std::to_string(files.size() + 1) + ".txt");
    std::ifstream in(p, std::ios::binary);
    if (!in) break;
    std::stringstream text;
    text << in.rdbuf();
    if (in.bad()) throw std::runtime_error("cannot read level file " + p.string());
    LevelFiles::File f;
    f.text = text.str();
    f.digest = Sha256Hex(f.text);
    files.push_back(std::move(f));
  }
  return files;
}
}  // namespace

LevelFiles LevelFiles::Load(const std::string& assetsDir) {
  if (sodium_init() < 0) throw std::runtime_error("libsodium failed to initialise");
  LevelFiles levels;
  levels.campaign_ = ReadNumbered(std::filesystem::path(assetsDir) / "Levels");
  levels.tournament_ = ReadNumbered(std::filesystem::path(assetsDir) / "Tournament");
  return levels;
}

const LevelFiles::File* LevelFiles::Find(bool tournament, int64_t level) const {
  const auto& files = tournament ? tournament_ : campaign_;
  if (level < 1 || level > static_cast<int64_t>(files.size())) return nullptr;
  return &files[static_cast<size_t>(level - 1)];
}

}  // namespace kelvra::server
