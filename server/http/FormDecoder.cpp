#include "server/http/FormDecoder.h"

namespace kelvra::server {

namespace {
int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::optional<std::string> PercentDecode(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    char c = s[i];
    if (c == '+') {
      out += ' ';
    } else if (c == '%') {
      if (i + 2 >= s.size()) return std::nullopt;
      int hi = HexValue(s[i + 1]), lo = HexValue(s[i + 2]);
      if (hi < 0 || lo < 0) return std::nullopt;
      out += static_cast<char>(hi * 16 + lo);
      i += 2;
    } else {
      out += c;
    }
  }
  return out;
}

char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

bool StartsWithNoCase(std::string_view s, std::string_view prefix) {
  if (s.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i)
    if (Lower(s[i]) != Lower(prefix[i])) return false;
  return true;
}

// The value of a "; key=value" parameter of a header value (quoted or not), if present.
std::optional<std::string> HeaderParameter(std::string_view value, std::string_view key) {
  size_t i = value.find(';');
  while (i != std::string_view::npos && i < value.size()) {
    ++i;
    while (i < value.size() && (value[i] == ' ' || value[i] == '\t')) ++i;
    size_t eq = value.find('=', i);
    if (eq == std::string_view::npos) return std::nullopt;
    std::string_view name = Trim(value.substr(i, eq - i));
    std::string text;
    size_t j = eq + 1;
    if (j < value.size() && value[j] == '"') {
      for (++j; j < value.size() && value[j] != '"'; ++j) {
        if (value[j] == '\\' && j + 1 < value.size()) ++j;
        text += value[j];
      }
      if (j >= value.size()) return std::nullopt;  // unterminated quote
      ++j;
    } else {
      size_t end = value.find(';', j);
      text = std::string(
          Trim(value.substr(j, end == std::string_view::npos ? std::string_view::npos : end - j)));
      j = end == std::string_view::npos ? value.size() : end;
    }
    if (name.size() == key.size() && StartsWithNoCase(name, key)) return text;
    i = value.find(';', j);
  }
  return std::nullopt;
}
}  // namespace

std::optional<FormFields> DecodeMultipartForm(std::string_view body, std::string_view contentType) {
  auto boundary = HeaderParameter(contentType, "boundary");
  if (!boundary || boundary->empty() || boundary->size() > 70) return std::nullopt;
  const std::string delimiter = "--" + *boundary;
  const std::string nextPart = "\r\n" + delimiter;
  size_t pos;
  if (body.substr(0, delimiter.size()) == delimiter) {
    pos = delimiter.size();
  } else {
    pos = body.find(nextPart);  // after a preamble
    if (pos == std::string_view::npos) return std::nullopt;
    pos += nextPart.size();
  }
  FormFields fields;
  for (;;) {
    if (body.substr(pos, 2) == "--") return fields;  // the closing delimiter
    while (pos < body.size() && (body[pos] == ' ' || body[pos] == '\t')) ++pos;
    if (body.substr(pos, 2) != "\r\n") return std::nullopt;
    pos += 2;
    std::optional<std::string> name;
    for (;;) {  // the part's header lines
      size_t eol = body.find("\r\n", pos);
      if (eol == std::string_view::npos) return std::nullopt;
      std::string_view line = body.substr(pos, eol - pos);
      pos = eol + 2;
      if (line.empty()) break;
      if (StartsWithNoCase(line, "content-disposition:")) {
        std::string_view value = Trim(line.substr(20));
        if (!StartsWithNoCase(value, "form-data")) return std::nullopt;
        name = HeaderParameter(value, "name");
      }
    }
    if (!name || name->empty()) return std::nullopt;
    size_t end = body.find(nextPart, pos);
    if (end == std::string_view::npos) return std::nullopt;
    if (!fields.emplace(std::move(*name), std::string(body.substr(pos, end - pos))).second)
      return std::nullopt;
    pos = end + nextPart.size();
  }
}

std::optional<FormFields> DecodeUrlEncodedForm(std::string_view body) {
  FormFields fields;
  size_t start = 0;
  while (start <= body.size()) {
    size_t end = body.find('&', start);
    if (end == std::string_view::npos) end = body.size();
    std::string_view pair = body.substr(start, end - start);
    if (!pair.empty()) {
      size_t eq = pair.find('=');
      auto name = PercentDecode(pair.substr(0, eq));
      auto value = PercentDecode(eq == std::string_view::npos ? std::string_view{} : pair.substr(eq + 1));
      if (!name || !value || name->empty()) return std::nullopt;
      if (!fields.emplace(std::move(*name), std::move(*value)).second) return std::nullopt;
    }
    start = end + 1;
  }
  return fields;
}

std::optional<std::string> FindCookie(std::string_view header, std::string_view name) {
  size_t start = 0;
  while (start < header.size()) {
    size_t end = header.find(';', start);
    if (end == std::string_view::npos) end = header.size();
    std::string_view item = header.substr(start, end - start);
    while (!item.empty() && item.front() == ' ') item.remove_prefix(1);
    while (!item.empty() && item.back() == ' ') item.remove_suffix(1);
    size_t eq = item.find('=');
    if (eq != std::string_view::npos && item.substr(0, eq) == name) return std::string(item.substr(eq + 1));
    start = end + 1;
  }
  return std::nullopt;
}

}  // namespace kelvra::server
