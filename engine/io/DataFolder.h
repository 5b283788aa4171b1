#pragma once
#include <string>

namespace kelvra {

// The player data folder is private to the player: created 0700 whatever the umask, and a file
// in it that another user owns or may write is not read (another user could have planted it to
// send the player's sign-in elsewhere).
namespace DataFolder {

// Creates the folder (and missing parents, each) with mode 0700 whatever the umask. An existing folder of this user that
// group or others may write is tightened to 0700, with a log line. False (logged) when the folder
// cannot be made, is no folder, or belongs to another user.
bool Prepare(const std::string& dir);

// True when `path` may be read: it does not exist, or it is a regular file (not a link) owned by
// this user that neither group nor others may write. Otherwise writes one log line naming the file
// and returns false; the caller treats the file as absent.
bool IsTrustedFile(const std::string& path);

}  // namespace DataFolder
}  // namespace kelvra
