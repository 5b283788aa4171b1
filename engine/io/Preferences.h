#pragma once
#include <map>
#include <string>
#include <variant>
#include <vector>

#include "engine/core/Singleton.h"
#include "engine/io/AtomicFile.h"

namespace kelvra {

// Key-value store of the player's settings and progress: integers and strings by key, kept in one
// file ("prefs.txt") per player data folder. Changes live in memory until Flush(), which replaces
// the file atomically, so a crash leaves either the old or the new file, never a damaged one.
// A file that cannot be read back is moved aside ("prefs.txt.corrupt-<time>") and logged, and the
// store starts empty. One thread only: the one that made it.
//
// The store of the run is the first one made on a thread (Make(): the program at start, a test's
// engine); the program opens it on its data folder and flushes it before it quits, and it is
// never destroyed. A store made later beside it (a test's own) is not published.
class Preferences : public Singleton<Preferences> {
 public:
  static constexpr const char* kFileName = "prefs.txt";

  Preferences() : Singleton(KeepFirst{}) {}  // memory only until Open()
  explicit Preferences(const std::string& dataDir) : Singleton(KeepFirst{}) { Open(dataDir); }
  ~Preferences();                             // flushes unsaved changes

  // The store of this run (Instance()), made here when the thread has none yet.
  static Preferences& Make();

  // Flushes what is pending, then loads the file of `dataDir` (created if missing).
  // Returns false when the folder cannot be used; the store is then memory only.
  bool Open(const std::string& dataDir);
  bool IsOpen() const { return !path_.empty(); }
  const std::string& Path() const { return path_; }

  int GetInt(const std::string& key, int defaultValue = 0) const;  // default also for a string key
  void SetInt(const std::string& key, int value);
  std::string GetString(const std::string& key, const std::string& defaultValue = "") const;
  void SetString(const std::string& key, const std::string& value);
  bool HasKey(const std::string& key) const { return values_.count(key) != 0; }
  void DeleteKey(const std::string& key);
  void DeleteAll();
  std::vector<std::string> Keys() const;

  // Writes pending changes to the file. True when the file now holds every value.
  bool Flush();
  bool HasUnsavedChanges() const { return dirty_; }

  // Test hook: called between writing the temporary file and renaming it over the real one;
  // returning false makes Flush stop there, as a crash at that moment would.
  void SetBeforeRenameHookForTest(AtomicFile::BeforeRenameHook hook) { beforeRename_ = std::move(hook); }

 private:
  using Value = std::variant<int, std::string>;
  void Load();

  std::map<std::string, Value> values_;
  std::string path_;
  bool dirty_ = false;
  bool readOnly_ = false;       // the file exists but could not be read: never overwrite it
  bool warnedUnopened_ = false;
  AtomicFile::BeforeRenameHook beforeRename_;
};

}  // namespace kelvra
