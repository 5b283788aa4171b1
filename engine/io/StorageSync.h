#pragma once

namespace kelvra {

// Keeps the lasting copy of the player data folder up to date. Natively a written file is lasting
// already (AtomicFile syncs it to the disk), so this does nothing. In the browser the folder is in
// memory, mounted over IndexedDB before the program starts; every write is copied there at once
// (writes that come while a copy is under way go with the next one), and once more when the page
// is hidden or closed.
namespace StorageSync {

// Called by AtomicFile after each file it wrote, replaced or moved aside.
void Written();

}  // namespace StorageSync
}  // namespace kelvra
