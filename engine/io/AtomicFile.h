#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace kelvra {

// Small file helpers shared by the preference and credential stores.
namespace AtomicFile {

// Called after the temporary file is written and synced, before it replaces the target. Returning
// false stops there, as if the process had died at that moment (the temporary file stays behind).
using BeforeRenameHook = std::function<bool()>;

// Replaces `path` with `data`: writes "<path>.tmp" (created with `mode`), fsyncs it, renames it over
// `path` and fsyncs the directory, so a reader sees either the old or the new file, never a mix.
// On failure returns false and puts the reason in `error`; the old file is left untouched.
bool Write(const std::string& path, const std::string& data, unsigned mode, std::string& error,
           const BeforeRenameHook& beforeRename = {});

enum class ReadStatus { Ok, Missing, Failed };

// Reads the whole file. Missing when it does not exist; Failed (with `error`) for other failures.
ReadStatus Read(const std::string& path, std::string& data, std::string& error);

// Moves a damaged file out of the way as "<path>.corrupt-<UTC time>" (with a number added if that
// name is taken). Returns the new name, or an empty string (with `error`) when the move failed.
std::string MoveAside(const std::string& path, std::string& error);

}  // namespace AtomicFile

// Line-safe escaping for key/value text files: backslash, newline, carriage return, NUL and "="
// become two-character escapes, so any text round-trips through "key=value" lines.
namespace KeyValueText {
std::string Escape(const std::string& text);
// Strict inverse of Escape; false on an unknown or truncated escape.
bool Unescape(const std::string& text, std::string& out);
// Splits "<escaped key>=<escaped value>" at the first unescaped "=" and unescapes both sides.
bool SplitLine(const std::string& line, std::string& key, std::string& value);
// 64-bit FNV-1a, used as the end-of-file checksum that detects damaged or truncated files.
std::uint64_t Checksum(const std::string& data);

// A whole store file: a header line, one "<tag> <key>=<value>" line per entry, and an end line
// "end <entries> <checksum>" that covers everything before it.
struct Entry {
  char tag = 's';
  std::string key;
  std::string value;
};
std::string FormatDocument(const std::string& header, const std::vector<Entry>& entries);
// False (with a short reason) when the text is not exactly such a document.
bool ParseDocument(const std::string& data, const std::string& header, std::vector<Entry>& entries,
                   std::string& reason);
}  // namespace KeyValueText

}  // namespace kelvra
