// The data folder of the page lives in IndexedDB: app/web/bridge.js mounts it before main runs and
// copies the folder back after writes (kelvraStorage.written) and when the page is hidden.
#include "engine/io/StorageSync.h"

#include <emscripten.h>

namespace kelvra::StorageSync {

EM_JS(void, kelvra_storage_written, (), {
  if (Module.kelvraStorage) Module.kelvraStorage.written();
});

void Written() { kelvra_storage_written(); }

}  // namespace kelvra::StorageSync
