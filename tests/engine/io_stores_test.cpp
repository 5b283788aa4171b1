// Preference store and credential store: files on disk, damage, crashes and permissions.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "engine/core/Log.h"
#include "engine/app/ProgramOptions.h"
#include "engine/io/CredentialStore.h"
#include "engine/io/DataFolder.h"
#include "engine/io/Preferences.h"

namespace kelvra {
namespace {

namespace fs = std::filesystem;

constexpr bool kFileOnly = false;  // the fallback file, whatever runs on the session bus

// Owns one fresh directory for the life of the object. The destructor deletes the whole tree, so
// tests may leave stray files in it, such as the .tmp file of an interrupted flush.
class TempDir {
 public:
  TempDir() {
    std::string pattern = (fs::temp_directory_path() / "kelvra-io-XXXXXX").string();
    // mkdtemp creates the directory and overwrites the XXXXXX in place, so it needs a writable
    // buffer; that is why pattern is a non-const string passed through data().
    path_ = ::mkdtemp(pattern.data());
  }
  ~TempDir() { fs::remove_all(path_); }
  const std::string& Path() const { return path_; }
  std::string File(const std::string& name) const { return (fs::path(path_) / name).string(); }

 private:
  std::string path_;
};

// Reads the bytes unchanged, with no newline translation. A missing file gives an empty string,
// just like an empty one, so tests that care about the difference check fs::exists as well.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

void WriteFile(const std::string& path, const std::string& data, mode_t mode = 0600) {
  // The temporary stream is flushed and closed at the end of this statement, so the data is on
  // file before the mode changes. Setting the mode separately makes it exact, whatever the umask
  // took away on creation.
  std::ofstream(path, std::ios::binary | std::ios::trunc) << data;
  ::chmod(path.c_str(), mode);
}

// Returns bare file names, not paths, in whatever order the directory yields them. rfind with
// position 0 can match only at the start, which makes it a prefix test.
std::vector<std::string> FilesStartingWith(const std::string& dir, const std::string& prefix) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) {
    std::string name = e.path().filename().string();
    if (name.rfind(prefix, 0) == 0) names.push_back(name);
  }
  return names;
}

// Gives each test its own empty directory and its own log capture, since the fixture is built anew
// for every test. Tests that loop over cases add a TempDir per row, because dir is shared by the
// whole test.
class StoreTest : public ::testing::Test {
 protected:
  StoreTest() { Log::SetEcho(false); }
  TempDir dir;
  LogCapture log;
};

// Texts that a line-based file format could mangle.
const std::vector<std::string> kAwkwardTexts = {
    "",          "plain",        "a=b",          "=",           "line\nbreak",   "crlf\r\n",
    "back\\n",   "trailing\\",   std::string("nul\0mid", 7),   "ünïcødé ✓ 日本", " spaced ",
    "#comment",  "i x=1",        "end 0 0000000000000000",
};

TEST_F(StoreTest, PreferencesRoundTripAnyTextAndIntegersThroughFlush) {
  {
    Preferences prefs(dir.Path());
    for (std::size_t i = 0; i < kAwkwardTexts.size(); ++i) {
      // Each text serves once as a key and once as a value, paired from opposite ends of the list:
      // with 14 entries, key 0 (the empty string) holds entry 13 and key 1 ("plain") holds entry
      // 12, "i x=1". The count is even, so no text is paired with itself.
      prefs.SetString(kAwkwardTexts[i], kAwkwardTexts[kAwkwardTexts.size() - 1 - i]);
    }
    prefs.SetInt("min", INT_MIN);
    prefs.SetInt("max", INT_MAX);
    prefs.SetInt("zero", 0);
    prefs.SetString("gone", "x");
    prefs.SetString("replaced", "text");
    // Writing an integer over an existing string must change the type as well as the value: after
    // reloading, GetInt gives 7 and GetString falls back to its default.
    prefs.SetInt("replaced", 7);
    prefs.DeleteKey("gone");
    ASSERT_TRUE(prefs.Flush());
    EXPECT_FALSE(prefs.HasUnsavedChanges());
  }
  // A second object has to get everything from disk, so the checks below test the file and not
  // what the first one still held in memory.
  Preferences reloaded(dir.Path());
  for (std::size_t i = 0; i < kAwkwardTexts.size(); ++i) {
    SCOPED_TRACE("key #" + std::to_string(i));
    EXPECT_TRUE(reloaded.HasKey(kAwkwardTexts[i]));
    EXPECT_EQ(reloaded.GetString(kAwkwardTexts[i], "?"), kAwkwardTexts[kAwkwardTexts.size() - 1 - i]);
  }
  EXPECT_EQ(reloaded.GetInt("min"), INT_MIN);
  EXPECT_EQ(reloaded.GetInt("max"), INT_MAX);
  // The default of 5 tells a stored zero from a missing key.
  EXPECT_EQ(reloaded.GetInt("zero", 5), 0);
  EXPECT_EQ(reloaded.GetInt("replaced"), 7);
  EXPECT_EQ(reloaded.GetString("replaced", "def"), "def");  // an integer is not a string
  EXPECT_EQ(reloaded.GetInt("plain", -3), -3);             // a string is not an integer
  EXPECT_FALSE(reloaded.HasKey("gone"));
  EXPECT_FALSE(log.Contains("corrupt"));

  reloaded.DeleteAll();
  ASSERT_TRUE(reloaded.Flush());
  EXPECT_TRUE(Preferences(dir.Path()).Keys().empty());
}

TEST_F(StoreTest, UnflushedChangesAreSavedWhenTheStoreCloses) {
  { Preferences(dir.Path()).SetInt("coins", 40); }
  // Nothing called Flush: the temporary store above was destroyed at the end of its statement, and
  // that alone must have written the value.
  EXPECT_EQ(Preferences(dir.Path()).GetInt("coins"), 40);
}

TEST_F(StoreTest, CorruptPreferenceFileIsMovedAsideAndLogged) {
  std::string valid;
  {
    Preferences prefs(dir.Path());
    prefs.SetString("name", "Ana");
    prefs.SetInt("level", 12);
    ASSERT_TRUE(prefs.Flush());
    valid = ReadFile(prefs.Path());
  }
  std::string flipped = valid;
  // Turns "Ana" into "Bna". The length and line structure stay the same and the text is still a
  // plausible name, so the loader can notice this damage only by checking the content.
  flipped[flipped.find("Ana")] = 'B';
  const std::vector<std::pair<std::string, std::string>> damages = {
      {"empty", ""},
      {"garbage", "\x7f\x45LF binary junk"},
      {"truncated", valid.substr(0, valid.size() - 7)},
      {"end line missing", valid.substr(0, valid.find("end "))},
      {"byte changed", flipped},
      {"bad integer", "kelvra-preferences 1\ni level=12x\n"},
  };
  for (const auto& [name, bytes] : damages) {
    SCOPED_TRACE(name);
    // A new directory per row leaves room for exactly one moved-aside file, which the count below
    // relies on.
    TempDir d;
    WriteFile(d.File(Preferences::kFileName), bytes);
    log.Clear();
    Preferences prefs(d.Path());
    EXPECT_TRUE(prefs.Keys().empty());
    EXPECT_TRUE(log.Contains("corrupt"));
    EXPECT_FALSE(fs::exists(d.File(Preferences::kFileName)));
    auto aside = FilesStartingWith(d.Path(), "prefs.txt.corrupt-");
    ASSERT_EQ(aside.size(), 1u);
    EXPECT_EQ(ReadFile(d.File(aside[0])), bytes);  // nothing lost
    EXPECT_TRUE(log.Contains(aside[0]));

    // After the damaged file is moved away, the same object must still work as an empty store and
    // be able to write a new file in its place.
    prefs.SetInt("fresh", 1);
    ASSERT_TRUE(prefs.Flush());
    EXPECT_EQ(Preferences(d.Path()).GetInt("fresh"), 1);
  }
}

TEST_F(StoreTest, CrashBetweenWriteAndRenameLeavesTheOldFile) {
  Preferences prefs(dir.Path());
  prefs.SetInt("stars", 1);
  ASSERT_TRUE(prefs.Flush());
  const std::string before = ReadFile(prefs.Path());

  prefs.SetInt("stars", 2);
  // The hook runs after the temporary file is written and before it is renamed over the real one.
  // Returning false makes Flush stop there and report failure, with the changes still marked
  // unsaved.
  prefs.SetBeforeRenameHookForTest([] { return false; });  // the process "dies" here
  EXPECT_FALSE(prefs.Flush());
  EXPECT_TRUE(prefs.HasUnsavedChanges());
  EXPECT_TRUE(fs::exists(prefs.Path() + ".tmp"));  // the new data was written...
  EXPECT_EQ(ReadFile(prefs.Path()), before);      // ...but the old file is intact
  // A store opened now reads the old value 1: the leftover .tmp file is neither loaded nor
  // reported as damage.
  EXPECT_EQ(Preferences(dir.Path()).GetInt("stars"), 1);
  EXPECT_FALSE(log.Contains("corrupt"));

  prefs.SetBeforeRenameHookForTest({});
  // The retry has to succeed although the .tmp file of the failed attempt is still there.
  ASSERT_TRUE(prefs.Flush());
  EXPECT_EQ(Preferences(dir.Path()).GetInt("stars"), 2);
}

TEST_F(StoreTest, CredentialsLiveInAPrivateFileOfTheirOwn) {
  const std::string secret = "pa=ss\nwörd\\";
  CredentialStore store(dir.Path(), kFileOnly);
  ASSERT_TRUE(store.Set("password", secret));
  ASSERT_TRUE(store.Set("other", "x"));
  struct stat st {};
  ASSERT_EQ(::stat(store.Path().c_str(), &st), 0);
  // The mask drops the file type bits of st_mode and leaves the nine permission bits.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_NE(store.Path(), Preferences(dir.Path()).Path());
  // The Preferences object made on the line above had no changes, so it must not have created a
  // file either.
  EXPECT_FALSE(fs::exists(dir.File(Preferences::kFileName)));

  CredentialStore reopened(dir.Path(), kFileOnly);
  EXPECT_EQ(reopened.Get("password"), secret);
  ASSERT_TRUE(reopened.Delete("password"));
  EXPECT_EQ(reopened.Get("password"), std::nullopt);
  EXPECT_EQ(reopened.Get("other"), "x");
  for (const std::string& line : log.Lines()) EXPECT_EQ(line.find("ss\nw"), std::string::npos);
}

TEST_F(StoreTest, CredentialFileOthersCanReachIsRefused) {
  const std::string secret = "hunter2-secret";
  const std::vector<std::pair<std::string, mode_t>> cases = {
      {"owner only", 0600}, {"owner read only", 0400}, {"group read", 0640},
      {"world read", 0644}, {"group write", 0620},     {"world write", 0602},
  };
  for (const auto& [name, mode] : cases) {
    SCOPED_TRACE(name);
    TempDir d;
    CredentialStore store(d.Path(), kFileOnly);
    // The store writes its file with mode 0600, so the row's mode has to be applied after Set. Get
    // on this same object must then notice the change, which means that permissions are checked
    // when reading and not just when the store is opened.
    ASSERT_TRUE(store.Set("password", secret));
    ::chmod(store.Path().c_str(), mode);
    log.Clear();
    // 077 covers all group and other bits: 0640 & 077 is 040, so that row is refused, while 0400 &
    // 077 is 0 and is read. Unlike the preference file, mere read access by others is enough for a
    // refusal.
    bool safe = (mode & 077) == 0;
    EXPECT_EQ(store.Get("password").has_value(), safe);
    EXPECT_EQ(log.Contains("refusing"), !safe);
    EXPECT_FALSE(log.Contains(secret));
  }
}

TEST_F(StoreTest, CredentialFileBehindASymlinkIsRefused) {
  CredentialStore elsewhere(dir.File("real"), kFileOnly);
  ASSERT_TRUE(elsewhere.Set("password", "s3cret"));
  fs::create_directories(dir.File("home"));
  // The target is a valid private file of the same user, so the link itself is the only ground for
  // refusal. The link name must match the file name that CredentialStore uses; otherwise the store
  // would just find nothing and the test would prove little.
  fs::create_symlink(elsewhere.Path(), dir.File("home/credentials"));
  CredentialStore store(dir.File("home"), kFileOnly);
  EXPECT_EQ(store.Get("password"), std::nullopt);
  EXPECT_FALSE(log.Lines().empty());
}

TEST_F(StoreTest, WithoutASecretServiceTheFileIsUsedAndSaidOnce) {
  const char* bus = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  // Copied before unsetenv, because the pointer from getenv may no longer be valid once the
  // environment changes.
  const std::string saved = bus ? bus : "";
  ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
  // The backend is picked during construction, so the variable has to be absent only for this line
  // and is put back right after it.
  CredentialStore store(dir.Path());
  if (!saved.empty()) ::setenv("DBUS_SESSION_BUS_ADDRESS", saved.c_str(), 1);
  EXPECT_EQ(store.backend(), CredentialStore::Backend::File);
  ASSERT_TRUE(store.Set("password", "pw"));
  ASSERT_TRUE(store.Set("password", "pw2"));
  EXPECT_EQ(store.Get("password"), "pw2");
  std::size_t said = 0;
  // Adds 1 for each matching line. Two writes and a read must not repeat the notice.
  for (const std::string& line : log.Lines()) said += line.find("no Secret Service") != std::string::npos;
  EXPECT_EQ(said, 1u);
}

TEST_F(StoreTest, DataFolderIsPrivateWhateverTheUmask) {
  const mode_t old = ::umask(0);
  const std::string data = dir.File("player/data");
  ASSERT_TRUE(DataFolder::Prepare(data));
  Preferences prefs(data);
  prefs.SetInt("stars", 3);
  ASSERT_TRUE(prefs.Flush());
  ::umask(old);
  struct stat st {};
  ASSERT_EQ(::stat(data.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  ASSERT_EQ(::stat(prefs.Path().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  // The folders it had to make on the way (~/.local, ~/.local/share) are private too.
  ASSERT_EQ(::stat(dir.File("player").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);

  ::chmod(data.c_str(), 0777);  // an older run or another program opened it up
  log.Clear();
  ASSERT_TRUE(DataFolder::Prepare(data));
  ASSERT_EQ(::stat(data.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  EXPECT_TRUE(log.Contains("made private"));
}

TEST_F(StoreTest, FilesAnotherUserOwnsOrMayWriteAreNotRead) {
  const bool canChown = ::geteuid() == 0;  // CI runs as root; elsewhere the mode rows still run
  struct Case {
    const char* name;
    mode_t mode;
    bool otherOwner;
    bool trusted;
  };
  const Case cases[] = {
      {"own, private", 0600, false, true},
      {"own, readable by all", 0644, false, true},
      {"own, group may write", 0660, false, false},
      {"own, anyone may write", 0666, false, false},
      {"another user's", 0644, true, false},
  };
  for (const Case& c : cases) {
    if (c.otherOwner && !canChown) {
      ADD_FAILURE() << "cannot make a file of another user here (not root)";
      continue;
    }
    SCOPED_TRACE(c.name);
    TempDir d;
    const std::string settings = d.File("settings.ini");
    std::ofstream(settings) << "server_url=http://planted.example\n";
    ::chmod(settings.c_str(), c.mode);
    if (c.otherOwner) {
      ASSERT_EQ(::chown(settings.c_str(), 65534, 65534), 0);
    }
    log.Clear();
    EXPECT_EQ(ReadSetting(settings, "server_url").has_value(), c.trusted);
    EXPECT_EQ(ResolveServerUrl(std::nullopt, nullptr, d.Path(), "http://127.0.0.1:8787") ==
                  "http://planted.example",
              c.trusted);
    EXPECT_EQ(log.Contains("ignoring"), !c.trusted);

    // The same for the preference file: not read, and replaced by this player's own on flush.
    Preferences seed(d.Path());
    seed.SetString("username", "ann");
    ASSERT_TRUE(seed.Flush());
    ::chmod(seed.Path().c_str(), c.mode);
    if (c.otherOwner) {
      ASSERT_EQ(::chown(seed.Path().c_str(), 65534, 65534), 0);
    }
    Preferences prefs(d.Path());
    EXPECT_EQ(prefs.GetString("username"), c.trusted ? "ann" : "");
  }
}

// A real Secret Service: ctest runs these under dbus-run-session with a gnome-keyring-daemon of
// its own (tests/support/with_keyring.sh); a plain run of the suite has no session bus for them.
class SecretServiceTest : public StoreTest {
 protected:
  void SetUp() override {
    // GTEST_SKIP in SetUp also keeps the test body from running, so nothing below touches a
    // keyring that was not set up for it.
    if (!std::getenv("KELVRA_TEST_KEYRING"))
      GTEST_SKIP() << "needs the test keyring (ctest's credential_store_keyring entry runs this)";
  }
};

TEST_F(SecretServiceTest, SecretsLiveInTheKeyringAndNotInAFile) {
  CredentialStore store(dir.Path());
  ASSERT_EQ(store.backend(), CredentialStore::Backend::SecretService);
  // The process id makes the secret differ between runs, so a value left in the keyring by an
  // earlier run cannot satisfy the check.
  const std::string secret = "kr-" + std::to_string(::getpid()) + "-pa=ss\nwörd";
  ASSERT_TRUE(store.Set("password@http://a:80", secret));
  ASSERT_TRUE(store.Set("password@http://b:80", "other"));
  EXPECT_FALSE(fs::exists(store.Path()));

  CredentialStore reopened(dir.Path());
  EXPECT_EQ(reopened.Get("password@http://a:80"), secret);
  EXPECT_EQ(reopened.Get("password@http://b:80"), "other");
  // The keys differ in a single letter, so this shows that lookups match the whole key.
  EXPECT_EQ(reopened.Get("password@http://c:80"), std::nullopt);
  ASSERT_TRUE(reopened.Delete("password@http://a:80"));
  EXPECT_EQ(reopened.Get("password@http://a:80"), std::nullopt);
  EXPECT_EQ(reopened.Get("password@http://b:80"), "other");
  // The keyring outlives the temporary directory, so entries have to be removed by hand.
  reopened.Delete("password@http://b:80");
  EXPECT_FALSE(log.Contains(secret));
}

TEST_F(SecretServiceTest, AClearCopyFromTheFileMovesIntoTheKeyring) {
  CredentialStore file(dir.Path(), kFileOnly);
  ASSERT_TRUE(file.Set("password@x", "old"));
  CredentialStore store(dir.Path());
  ASSERT_EQ(store.backend(), CredentialStore::Backend::SecretService);
  EXPECT_EQ(store.Get("password@x"), "old");  // still found where an earlier run left it
  // Writing through the keyring store also removes the old copy from the file. As it was the only
  // entry there, the file itself must disappear.
  ASSERT_TRUE(store.Set("password@x", "new"));
  EXPECT_FALSE(fs::exists(store.Path())) << "the clear copy stayed";
  EXPECT_EQ(CredentialStore(dir.Path()).Get("password@x"), "new");
  store.Delete("password@x");
}

// A clear copy is read once, to move it into the keyring; one beside the keyring's entry (a run
// that had no keyring wrote it later) is stale and goes unread.
TEST_F(SecretServiceTest, AClearCopyIsNotReadAgainOnceTheKeyringHoldsThePassword) {
  CredentialStore file(dir.Path(), kFileOnly);
  ASSERT_TRUE(file.Set("password@y", "first"));
  {
    CredentialStore store(dir.Path());
    ASSERT_EQ(store.backend(), CredentialStore::Backend::SecretService);
    EXPECT_EQ(store.Get("password@y"), "first");
  }
  EXPECT_EQ(file.Get("password@y"), std::nullopt) << "the clear copy stayed after it was read";
  EXPECT_EQ(CredentialStore(dir.Path()).Get("password@y"), "first") << "it is in the keyring now";

  ASSERT_TRUE(file.Set("password@y", "stale"));
  CredentialStore store(dir.Path());
  EXPECT_EQ(store.Get("password@y"), "first");
  EXPECT_EQ(file.Get("password@y"), std::nullopt) << "the stale clear copy stayed";
  store.Delete("password@y");
}

}  // namespace
}  // namespace kelvra
