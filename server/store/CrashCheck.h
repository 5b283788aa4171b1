#pragma once

#include <optional>
#include <string>

namespace kelvra::server {

// Runs `commits` commits through the SQLite VFS named, in a new folder inside `folder`, and after each
// one copies the database and its WAL as a crash of the process would leave them (what the
// kernel holds, without the shared WAL index), opens the copy on SQLite's own VFS and looks for
// the commit. The commits are of one page, of many pages spilled to the WAL before the commit
// and rewritten after (SQLite then rewrites frame headers alone), larger than a megabyte, and
// with a savepoint rolled back inside. Returns what was missing (or why the check could not
// run), or nothing when every commit was found.
std::optional<std::string> LostCommit(const char* vfs, const std::string& folder, int commits = 12);

}  // namespace kelvra::server
