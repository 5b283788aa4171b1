#pragma once
#include <string>

namespace KelvraMatch {

// Sets up the store of this machine, the sandbox store, for the whole run: its purchase dialog
// in the window (auto-answered when headless), its catalogue of prices, the key its receipts are
// signed with (KELVRA_STORE_KEY, else store_key= in <dataDir>/settings.ini; the game server is
// configured with the same key) and the file that keeps open purchases across restarts. The
// store integration registers the coin packs once the configuration has arrived.
void SetUpStore(const std::string& dataDir, bool headless);

}  // namespace KelvraMatch
