#pragma once
#include <optional>
#include <string>

namespace kelvra {

// Small secrets (the remembered password) by key, in their own file ("credentials") of the player
// data folder, never in the preference file. The file is created with mode 0600 and replaced
// atomically on every change. A file that is not a regular file owned by this user, or that group
// or others may read or write, is refused: logged and treated as absent. Secrets are never logged.
class CredentialStore {
 public:
  static constexpr const char* kFileName = "credentials";

  CredentialStore() = default;
  explicit CredentialStore(const std::string& dataDir) { Open(dataDir); }

  static CredentialStore& Instance();  // the store of this run, opened by the program at start

  bool Open(const std::string& dataDir);  // false when the folder cannot be used
  bool IsOpen() const { return !path_.empty(); }
  const std::string& Path() const { return path_; }

  std::optional<std::string> Get(const std::string& key) const;
  bool Set(const std::string& key, const std::string& secret);  // written through at once
  bool Delete(const std::string& key);

 private:
  std::string path_;
};

}  // namespace kelvra
