#pragma once
#include <cstddef>
#include <string>

// Text helpers shared by the HTTP transports (libcurl natively, fetch in the browser).
namespace kelvra::http_text {

// The address without user information or query, for log lines (those may hold secrets).
std::string LoggableUrl(const std::string& url);
// Characters, counting a UTF-8 sequence as one (stray bytes count one each).
std::size_t CharacterCount(const std::string& text);
// Visible ASCII only: what a header value made of our own fields may hold.
bool ValidHeaderValue(const std::string& value);

}  // namespace kelvra::http_text
