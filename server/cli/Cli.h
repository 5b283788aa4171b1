#pragma once
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

namespace kelvra::server {

// Runs one command line of kelvra-server ("serve", "tournament add", "user ban", ...).
// Returns the process exit code.
int RunCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err, std::istream& in);

}  // namespace kelvra::server
