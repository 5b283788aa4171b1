#pragma once
#include <optional>
#include <string>

namespace kelvra {

// Small secrets (the remembered password) by key. Where a Secret Service runs on the session bus
// (GNOME Keyring, KWallet) they live there, encrypted by the desktop's keyring. Where none runs,
// they fall back to their own file ("credentials") in the player data folder, said once in the
// log: mode 0600 in the 0700 folder, replaced atomically on every change. A fallback file that is
// not a regular file owned by this user, or that group or others may read or write, is refused:
// logged and treated as absent. Secrets are never logged, and never in the preference file.
class CredentialStore {
 public:
  static constexpr const char* kFileName = "credentials";
  enum class Backend { None, SecretService, File };

  CredentialStore() = default;
  explicit CredentialStore(const std::string& dataDir, bool trySecretService = true) {
    Open(dataDir, trySecretService);
  }

  static CredentialStore& Instance();  // the store of this run, opened by the program at start

  // Chooses where secrets go. False when neither the Secret Service nor the folder can be used.
  bool Open(const std::string& dataDir, bool trySecretService = true);
  bool IsOpen() const { return backend_ != Backend::None; }
  Backend backend() const { return backend_; }
  const std::string& Path() const { return path_; }  // the fallback file

  std::optional<std::string> Get(const std::string& key) const;
  // Written through at once. With the Secret Service, a copy left in the fallback file by an
  // earlier run is removed; when the service refuses, the file takes the secret.
  bool Set(const std::string& key, const std::string& secret);
  bool Delete(const std::string& key);

 private:
  Backend backend_ = Backend::None;
  std::string path_;
};

}  // namespace kelvra
