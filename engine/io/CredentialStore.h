#pragma once
#include <optional>
#include <string>

#include "engine/core/Singleton.h"

namespace kelvra {

// Small secrets (the remembered password) by key. Where a Secret Service runs on the session bus
// (GNOME Keyring, KWallet) they live there, encrypted by the desktop's keyring. Where none runs,
// they fall back to their own file ("credentials") in the player data folder, said once in the
// log: mode 0600 in the 0700 folder, replaced atomically on every change. A fallback file that is
// not a regular file owned by this user, or that group or others may read or write, is refused:
// logged and treated as absent. Secrets are never logged, and never in the preference file.
// The store of the run (Instance()) is the first one made on the thread; one made beside it (a
// test's own) is not published.
class CredentialStore : public Singleton<CredentialStore> {
 public:
  static constexpr const char* kFileName = "credentials";
  enum class Backend { None, SecretService, File };

  CredentialStore() : Singleton(KeepFirst{}) {}
  explicit CredentialStore(const std::string& dataDir, bool trySecretService = true) : Singleton(KeepFirst{}) {
    Open(dataDir, trySecretService);
  }

  // The store of this run, made when the thread has none yet; the program opens it at start.
  static CredentialStore& Make();

  // Chooses where secrets go. False when neither the Secret Service nor the folder can be used.
  bool Open(const std::string& dataDir, bool trySecretService = true);
  bool IsOpen() const { return backend_ != Backend::None; }
  Backend backend() const { return backend_; }
  const std::string& Path() const { return path_; }  // the fallback file

  // With the Secret Service, the keyring's entry; a clear copy left in the file by an earlier run
  // without one is moved into the keyring the first time it is read, and one beside a keyring
  // entry is deleted unread. A keyring that cannot be asked gives nothing (not the clear copy).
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
