#pragma once

namespace kelvra::server {

// The name of a VFS (registered on first use) that writes each commit's frames to the WAL in
// one write; for the connection that writes.
const char* GatheringVfsName();

}  // namespace kelvra::server
