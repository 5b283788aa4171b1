#include "engine/io/Preferences.h"

#include <charconv>
#include <filesystem>
#include <system_error>

#include "engine/core/Log.h"
#include "engine/io/DataFolder.h"

namespace kelvra {
namespace {
constexpr const char* kHeader = "kelvra-preferences 1";
constexpr unsigned kFileMode = 0600;
}  // namespace

Preferences& Preferences::Make() {
  if (Preferences* made = TryInstance()) return *made;
  // Never destroyed: static destruction order would make a flush at exit unsafe, so the program
  // flushes explicitly before it quits.
  return *new Preferences();
}

Preferences::~Preferences() {
  if (dirty_ && IsOpen()) Flush();
}

bool Preferences::Open(const std::string& dataDir) {
  // Pending values belong to the old folder, so they are written before path_ changes. If that
  // write fails, they are still dropped below.
  if (dirty_ && IsOpen()) Flush();
  values_.clear();
  dirty_ = false;
  readOnly_ = false;
  path_.clear();
  if (!DataFolder::Prepare(dataDir)) {
    Log::Write("Preferences: cannot use data folder " + dataDir);
    return false;
  }
  path_ = (std::filesystem::path(dataDir) / kFileName).string();
  Load();
  return true;
}

void Preferences::Load() {
  // A planted file is not read; the next flush replaces it with this player's own.
  if (!DataFolder::IsTrustedFile(path_)) return;
  std::string data, error;
  switch (AtomicFile::Read(path_, data, error)) {
    case AtomicFile::ReadStatus::Missing:
      return;  // first run
    case AtomicFile::ReadStatus::Failed:
      readOnly_ = true;
      Log::Write("Preferences: " + error + "; values will not be saved over it");
      return;
    case AtomicFile::ReadStatus::Ok:
      break;
  }
  std::vector<KeyValueText::Entry> entries;
  std::string reason;
  bool ok = KeyValueText::ParseDocument(data, kHeader, entries, reason);
  // Filled apart from values_, so a file that turns out bad halfway leaves no partial values
  // behind.
  std::map<std::string, Value> loaded;
  for (std::size_t i = 0; ok && i < entries.size(); ++i) {
    const KeyValueText::Entry& e = entries[i];
    if (e.tag == 's') {
      loaded[e.key] = e.value;
    } else if (e.tag == 'i') {
      int v = 0;
      const char* end = e.value.data() + e.value.size();
      auto [p, err] = std::from_chars(e.value.data(), end, v);
      // The whole text must be one int: "12x" stops early and "99999999999" is out of range, and
      // either makes the whole file count as corrupt.
      if (err != std::errc() || p != end || e.value.empty()) {
        ok = false;
        reason = "bad integer";
      }
      loaded[e.key] = v;
    } else {
      ok = false;
      reason = "unknown entry type";
    }
  }
  if (ok) {
    values_ = std::move(loaded);
    return;
  }
  std::string moveError;
  std::string aside = AtomicFile::MoveAside(path_, moveError);
  // An empty name means the move failed and the file is still in place, so saving is blocked to
  // keep it.
  if (aside.empty()) {
    readOnly_ = true;
    Log::Write("Preferences: " + path_ + " is corrupt (" + reason + ") and " + moveError +
               "; values will not be saved over it");
  } else {
    Log::Write("Preferences: " + path_ + " is corrupt (" + reason + "); moved aside to " + aside +
               ", starting empty");
  }
}

int Preferences::GetInt(const std::string& key, int defaultValue) const {
  auto it = values_.find(key);
  if (it == values_.end()) return defaultValue;
  // get_if gives null when the key holds a string, so a wrong type reads as missing.
  const int* v = std::get_if<int>(&it->second);
  return v ? *v : defaultValue;
}

void Preferences::SetInt(const std::string& key, int value) {
  // Replaces any earlier value, even one of the other type, and marks the store changed even if
  // the value is the same.
  values_[key] = value;
  dirty_ = true;
}

std::string Preferences::GetString(const std::string& key, const std::string& defaultValue) const {
  auto it = values_.find(key);
  if (it == values_.end()) return defaultValue;
  const std::string* v = std::get_if<std::string>(&it->second);
  return v ? *v : defaultValue;
}

void Preferences::SetString(const std::string& key, const std::string& value) {
  values_[key] = value;
  dirty_ = true;
}

void Preferences::DeleteKey(const std::string& key) {
  // Deleting an absent key leaves nothing to save.
  if (values_.erase(key) != 0) dirty_ = true;
}

void Preferences::DeleteAll() {
  if (!values_.empty()) dirty_ = true;
  values_.clear();
}

std::vector<std::string> Preferences::Keys() const {
  std::vector<std::string> keys;
  for (const auto& [k, v] : values_) keys.push_back(k);
  return keys;
}

// On any failure dirty_ stays set, so a later call tries again.
bool Preferences::Flush() {
  if (!dirty_) return true;
  if (!IsOpen()) {
    // Logged once per store, since a program without a folder may flush often.
    if (!warnedUnopened_) Log::Write("Preferences: no data folder opened; values kept in memory only");
    warnedUnopened_ = true;
    return false;
  }
  if (readOnly_) {
    Log::Write("Preferences: not saving over unreadable " + path_);
    return false;
  }
  std::vector<KeyValueText::Entry> entries;
  entries.reserve(values_.size());
  for (const auto& [key, value] : values_) {
    if (const int* i = std::get_if<int>(&value)) {
      // The tags 'i' and 's' are the ones Load tells apart; a new type needs a tag in both places.
      entries.push_back({'i', key, std::to_string(*i)});
    } else {
      entries.push_back({'s', key, std::get<std::string>(value)});
    }
  }
  std::string error;
  if (!AtomicFile::Write(path_, KeyValueText::FormatDocument(kHeader, entries), kFileMode, error,
                         beforeRename_)) {
    Log::Write("Preferences: flush failed: " + error);
    return false;
  }
  dirty_ = false;
  return true;
}

}  // namespace kelvra
