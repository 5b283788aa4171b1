#pragma once
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

namespace kelvra::server {

// Runs one command line of kelvra-server ("serve", "tournament add", "user ban", ...).
// Returns the process exit code.
int RunCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err, std::istream& in);

// "dd/MM/yyyy HH:mm:ss" (local time), "now", or "now+N"/"now-N" with a unit s, m, h or d.
std::optional<int64_t> ParseCommandTime(const std::string& text, int64_t nowSec);

}  // namespace kelvra::server
