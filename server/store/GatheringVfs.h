#pragma once

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

struct sqlite3;

namespace kelvra::server {

// The name of a VFS (registered on first use) that writes each commit's frames to the WAL in
// two writes instead of two per page; for the connection that writes.
//
// It relies on the order in which SQLite writes a WAL (a frame's header, then its page; a
// commit's headers rewritten alone after a transaction wrote a page twice), which is no
// interface of SQLite's. Checked with SQLite 3.40.1 (Debian 12): the crash test of
// gathering_vfs_test.cpp, and at every start the same check on a scratch database beside the
// server's (CrashCheck.h), after which a failing VFS is left for SQLite's own.
const char* GatheringVfsName();

// The name of a VFS whose main database files remember the byte ranges written to them; for
// the checkpointer's connection.
const char* RecordingVfsName();

// Byte ranges [begin, end) of a file.
using ByteRanges = std::vector<std::pair<int64_t, int64_t>>;

// The byte ranges written to the main database of a connection opened on
// RecordingVfsName() since the last call, sorted and merged; nothing when they are not known
// (another VFS, or more ranges than it keeps).
std::optional<ByteRanges> TakeWrittenRanges(sqlite3* db);

}  // namespace kelvra::server
