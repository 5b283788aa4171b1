#pragma once
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace kelvra::server {

using FormFields = std::map<std::string, std::string>;

// Decodes an application/x-www-form-urlencoded body. Returns nothing when the body is
// malformed: a bad percent escape, an empty field name or a field given twice (an
// ambiguous request is refused rather than guessed at).
std::optional<FormFields> DecodeUrlEncodedForm(std::string_view body);

// Decodes a multipart/form-data body with the boundary named in its Content-Type header.
// Returns nothing when the body is malformed or a field is given twice.
std::optional<FormFields> DecodeMultipartForm(std::string_view body, std::string_view contentType);

// Reads one cookie value out of a Cookie header.
std::optional<std::string> FindCookie(std::string_view cookieHeader, std::string_view name);

}  // namespace kelvra::server
