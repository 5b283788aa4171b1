#include "engine/io/Services.h"

#include "engine/io/Clock.h"
#include "engine/io/CredentialStore.h"
#include "engine/io/HttpClient.h"
#include "engine/io/Preferences.h"

namespace kelvra {

void MakeRunServices() {
  Preferences::Make();
  CredentialStore::Make();
  ServerClock::Make();
  HttpClient::Make();
}

}  // namespace kelvra
