#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace kelvra::server::console {

// Text for HTML content and attribute values: & < > " ' are escaped.
std::string Escape(std::string_view text);
// A value for a URL query: everything but unreserved characters is percent-encoded.
std::string UrlEncode(std::string_view text);
// 1234567 -> "1,234,567"; a sign when asked (+50, -20).
std::string Number(int64_t value, bool withSign = false);
// "dd/MM/yyyy HH:mm:ss", or a dash for 0 (never).
std::string When(int64_t unixSec);

// The console's stylesheet and icon, served as /console.css and /favicon.svg.
extern const char* const kStyleSheet;
extern const char* const kIcon;

}  // namespace kelvra::server::console
