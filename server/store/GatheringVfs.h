#pragma once

namespace kelvra::server {

// The name of a VFS (registered on first use) that writes each commit's frames to the WAL in
// two writes instead of two per page; for the connection that writes.
const char* GatheringVfsName();

}  // namespace kelvra::server
