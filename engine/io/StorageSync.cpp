#include "engine/io/StorageSync.h"

namespace kelvra::StorageSync {

void Written() {}  // AtomicFile has made the file lasting itself

}  // namespace kelvra::StorageSync
