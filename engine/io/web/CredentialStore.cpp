// The browser build keeps no secrets: the remembered sign-in there is the server's session cookie,
// which the page's script cannot read. Every secret is absent and none can be stored.
#include "engine/io/CredentialStore.h"

namespace kelvra {

CredentialStore& CredentialStore::Make() {
  if (CredentialStore* made = TryInstance()) return *made;
  return *new CredentialStore();  // never destroyed
}

bool CredentialStore::Open(const std::string&, bool) {
  backend_ = Backend::None;
  return false;
}

std::optional<std::string> CredentialStore::Get(const std::string&) const { return std::nullopt; }
bool CredentialStore::Set(const std::string&, const std::string&) { return false; }
bool CredentialStore::Delete(const std::string&) { return true; }

}  // namespace kelvra
