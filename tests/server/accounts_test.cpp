// Registration, sign-in, sessions and the limits on them.
#include <gmock/gmock.h>
#include <sodium.h>
#include <signal.h>
#include <sys/stat.h>

#include <cerrno>
#include <fstream>
#include <future>
#include <thread>

#include "server/core/Text.h"
#include "server/service/Security.h"
#include "tests/server/ServerFixture.h"

namespace kelvra::server::testing {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

// Keeps the fixture's budget of 1000 sign-ins and registrations, so the repeated attempts in these
// tests do not run into the per-address limits.
class Accounts : public ServerTest {};

TEST_F(Accounts, RegistrationRulesAreCheckedAgain) {
  GameClient c = Client();
  struct Case {
    std::string field, reply;
  } cases[] = {
      {",a@example.com,secret1", "false|Username is empty!"},
      {"ann,,secret1", "false|Email is empty!"},
      {"ann,a@example.com,", "false|Password is empty!"},
      {"an,a@example.com,secret1", "false|Username is too short!"},
      {"ann,a@example.com,1234", "false|Password must contain at least 5 char"},
      {"a|n,a@example.com,secret1", "false|Username or password contain prohibited character!"},
      {"a#n,a@example.com,secret1", "false|Username or password contain prohibited character!"},
      {"a\nn,a@example.com,secret1", "false|Username or password contain prohibited character!"},
      {"ann,not-an-address,secret1", "false|Email address is not valid!"},
      {"ann,a|b@example.com,secret1", "false|Email address is not valid!"},
      {"ann,a@example.com", "false|Username, email and password are required!"},
      {"ann,a@example.com,12345", "true|Registration successful! You can sign in now."},
      {"ANN,b@example.com,12345", "false|Username is already taken!"},
      {"o'brien,c@example.com,12345", "true|Registration successful! You can sign in now."},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.field);
    EXPECT_EQ(c.Post("KelvraAPI.php", {{"field", k.field}, {"action", "register"}}), k.reply);
  }
}

TEST_F(Accounts, ARetriedRegistrationGetsItsFirstReply) {
  GameClient c = Client();
  auto reg = [&](const std::string& key) {
    return c.Post("KelvraAPI.php", {{"field", "ann,ann@example.com,secret1"}, {"action", "register"}}, key);
  };
  EXPECT_EQ(reg("r-1"), "true|Registration successful! You can sign in now.");
  EXPECT_EQ(reg("r-1"), "true|Registration successful! You can sign in now.");
  EXPECT_EQ(reg("r-2"), "false|Username is already taken!");
}

TEST_F(Accounts, LoginAnswersTheAccountRecordAndSetsASessionCookie) {
  GameClient c = Client();
  ASSERT_THAT(c.Register("Ann", "secret1", "ann@example.com"), StartsWith("true|"));
  EXPECT_EQ(c.Login("Ann", "wrong-one"), "false|Wrong username or password!");
  EXPECT_EQ(c.Login("Nobody", "secret1"), "false|Wrong username or password!");
  EXPECT_TRUE(c.cookie.empty());

  std::string reply = c.Login("ann", "secret1");  // the name is matched ignoring case
  auto fields = Split(reply, '|');
  ASSERT_EQ(fields.size(), 3u) << reply;
  EXPECT_EQ(fields[0], "true");
  auto lines = Split(fields[2], '\n');
  ASSERT_EQ(lines.size(), 14u);
  EXPECT_EQ(lines[0], "1");
  EXPECT_EQ(lines[1], FormatTimeText(NowSec()));
  EXPECT_EQ(lines[2], "0");
  EXPECT_EQ(lines[5], "Ann");  // the stored spelling
  EXPECT_EQ(lines[11], "ann@example.com");
  EXPECT_EQ(lines[13], "0");

  EXPECT_THAT(c.setCookie, HasSubstr("HttpOnly"));
  EXPECT_THAT(c.setCookie, HasSubstr("Max-Age="));
  std::string token = c.cookie.substr(c.cookie.find('=') + 1);
  EXPECT_EQ(token.size(), 64u);  // 256 random bits in hex
  EXPECT_EQ(c.Query("SELECT * FROM playerData WHERE username = 'Ann'"), "Ann\n0\n\n\n5\n\n");
}

TEST_F(Accounts, EndpointsThatActForAPlayerNeedTheSessionOfThatPlayer) {
  GameClient ann = Player("ann", 100);
  GameClient bob = Player("bob", 100);
  GameClient stranger = Client();
  EXPECT_EQ(stranger.Query("SELECT * FROM playerData WHERE username = 'ann'"), "error");
  EXPECT_EQ(bob.Query("SELECT * FROM playerData WHERE username = 'ann'"), "error");
  EXPECT_EQ(bob.UseCoin("ann,10,BuyLife"), "false|Please sign in first.");
  EXPECT_EQ(stranger.UseCoin("ann,10,BuyLife"), "false|Please sign in first.");
  EXPECT_EQ(bob.Tournament("GetTournamentData", "ann"), "false|Please sign in first.");
  EXPECT_EQ(bob.Campaign("SaveCampaignLevel", "ann,1,3"), "false|Please sign in first.");
  GameClient forged = Client();
  forged.cookie = "kelvra_session=" + std::string(64, 'a');
  EXPECT_EQ(forged.UseCoin("ann,10,BuyLife"), "false|Please sign in first.");
  EXPECT_EQ(ann.UseCoin("ann,10,BuyLife"), "true|Transaction successful|90");
  // Public: the configuration document and the tournament list.
  auto config = stranger.Get("/Game/KelvraMatch/GameConfigData.json");
  ASSERT_TRUE(config);
  EXPECT_EQ(config->status, 200);
  EXPECT_THAT(config->body, HasSubstr("\"iapSettings\""));
  EXPECT_EQ(stranger.Admin("GetTournamentList", ""), "true#");
}

TEST_F(Accounts, SessionsExpireAndBannedPlayersAreLockedOut) {
  GameClient ann = Player("ann", 50);
  clock_->AdvanceSec(7 * 24 * 3600 - 1);
  EXPECT_EQ(ann.UseCoin("ann,1,BuyLife"), "true|Transaction successful|49");
  clock_->AdvanceSec(1);
  EXPECT_EQ(ann.UseCoin("ann,1,BuyLife"), "false|Please sign in first.");
  EXPECT_THAT(ann.Login("ann"), StartsWith("true|"));
  EXPECT_EQ(ann.UseCoin("ann,1,BuyLife"), "true|Transaction successful|48");

  server_->Service().WriterForTests().Run(
      [](Db& db) { return store::SetBanned(db, "ann", true) ? "ok" : "no"; }, "fail");
  EXPECT_EQ(ann.UseCoin("ann,1,BuyLife"), "false|Please sign in first.");
  EXPECT_EQ(ann.Login("ann"), "false|This account is banned.");
}

class AccountLimits : public ServerTest {
 protected:
  void SetUp() override {
    authLimit_ = 3;
    ServerTest::SetUp();
  }
};

// Behind a reverse proxy every request comes from the proxy's address. With --trusted-proxy the
// per-address limits count the client that the proxy names last in X-Forwarded-For (entries
// before it are the client's own writing); from any other address the header changes nothing.
TEST_F(AccountLimits, PerAddressLimitsCountTheClientThatOnlyTheTrustedProxyNames) {
  auto signIn = [&](const std::string& forwardedFor) {
    httplib::Client http("127.0.0.1", server_->Port());
    auto r = http.Post("/Game/KelvraMatch/KelvraAPI.php", {{"X-Forwarded-For", forwardedFor}},
                       "action=login&field=ann%2Cwrong-pass", "application/x-www-form-urlencoded");
    return r ? r->body : std::string("<no response>");
  };
  const std::string refused = "false|Too many attempts. Please wait a minute and try again.";
  for (std::string proxy : {"192.0.2.1", "127.0.0.1"}) {
    trustedProxy_ = proxy;
    Restart();
    bool trusted = proxy == "127.0.0.1";
    for (int i = 0; i < 3; ++i) EXPECT_THAT(signIn("203.0.113.7"), StartsWith("false|Wrong")) << proxy;
    EXPECT_EQ(signIn("203.0.113.7"), refused) << proxy;
    // Another client behind the proxy, also when it claims to be the one refused.
    EXPECT_EQ(signIn("203.0.113.7, 203.0.113.8") == refused, !trusted) << proxy;
    EXPECT_EQ(signIn(" 2001:db8::5 ") == refused, !trusted) << proxy;
    // A name that is no address counts as the proxy itself.
    for (int i = 0; i < 3; ++i) signIn("not-an-address");
    EXPECT_EQ(signIn("127.0.0.1"), refused) << proxy;
  }
}

TEST_F(AccountLimits, SignInsAndRegistrationsPerAddressHaveBudgetsOfTheirOwn) {
  GameClient c = Client();
  ASSERT_THAT(c.Register("ann"), StartsWith("true|"));
  for (int i = 0; i < 3; ++i) EXPECT_THAT(c.Login("ann", "bad-pass"), StartsWith("false|Wrong"));
  EXPECT_EQ(c.Login("ann"), "false|Too many attempts. Please wait a minute and try again.");
  // Sign-in spam does not use up registrations, nor the other way round.
  EXPECT_THAT(c.Register("bob"), StartsWith("true|"));
  EXPECT_THAT(c.Register("cid"), StartsWith("true|"));
  EXPECT_THAT(c.Register("dan"), StartsWith("false|Too many registrations"));
  clock_->AdvanceSec(60);
  EXPECT_THAT(c.Login("ann"), StartsWith("true|"));
  EXPECT_THAT(c.Register("dan"), StartsWith("false|Too many registrations"));
  clock_->AdvanceSec(3600);
  EXPECT_THAT(c.Register("dan"), StartsWith("true|"));
}

TEST_F(Accounts, TooManyFailedSignInsLockTheAccountAndSayForHowLong) {
  GameClient c = Player("ann");
  GameClient other = Player("bob");
  for (int i = 0; i < 9; ++i) EXPECT_EQ(c.Login("ann", "bad-pass"), "false|Wrong username or password!") << i;
  const std::string locked =
      "false|This account is locked after too many failed sign-ins. Please try again in ";
  EXPECT_EQ(c.Login("ann", "bad-pass"), locked + "15 minutes.");
  clock_->AdvanceSec(14 * 60 + 30);
  EXPECT_EQ(c.Login("ann"), locked + "1 minute.");       // even with the right password
  EXPECT_THAT(other.Login("bob"), StartsWith("true|"));  // other accounts are not touched
  // The lock lives in the database: a restarted server keeps it.
  Restart();
  GameClient after = Client();
  EXPECT_EQ(after.Login("ann"), locked + "1 minute.");
  clock_->AdvanceSec(30);
  EXPECT_THAT(after.Login("ann"), StartsWith("true|"));
  EXPECT_EQ(after.Login("ann", "bad-pass"), "false|Wrong username or password!");  // counting starts anew
}

TEST_F(Accounts, OversizedInputIsRefusedWithoutHarm) {
  GameClient c = Client();
  std::string big(70 * 1024, 'x');
  auto r = c.Raw("KelvraAPI.php", "action=login&field=" + big, "application/x-www-form-urlencoded");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 413);
  // Long values come as multipart form data; a field beyond 8 KiB is refused.
  EXPECT_EQ(
      c.PostMultipart("KelvraAPI.php", {{"field", "ann," + std::string(9000, 'p')}, {"action", "login"}}),
      "false|Request too large");
  EXPECT_EQ(c.Register("ann", std::string(129, 'p')), "false|Password is too long!");
  EXPECT_EQ(c.Register(std::string(25, 'n')), "false|Username is too long!");
  auto bad = c.Raw("KelvraAPI.php", "action=login&field=%zz", "application/x-www-form-urlencoded");
  ASSERT_TRUE(bad);
  EXPECT_EQ(bad->status, 200);
  EXPECT_EQ(bad->body, "false|Malformed request");
}

class AccountLog : public ServerTest {
 protected:
  void SetUp() override {
    log_ = std::tmpfile();
    ServerTest::SetUp();
  }
  void TearDown() override {
    ServerTest::TearDown();
    std::fclose(log_);
  }
  std::string LogText() {
    server_->Stop();  // a request's line is written after its reply has gone out
    server_->RequestLog().Flush();
    std::rewind(log_);
    std::string text;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, log_)) > 0) text.append(buf, n);
    return text;
  }
};

TEST_F(AccountLog, OneLinePerRequestWithoutPasswordsOrTokens) {
  GameClient c = Client();
  c.Register("ann", "hunter22");
  c.Login("ann", "hunter22");
  c.Query("SELECT * FROM playerData WHERE username = 'ann'");
  std::string log = LogText();
  EXPECT_THAT(log, HasSubstr("POST /Game/KelvraMatch/KelvraAPI.php action=login 200"));
  EXPECT_THAT(log, Not(HasSubstr("hunter22")));
  EXPECT_THAT(log, Not(HasSubstr(c.cookie.substr(c.cookie.find('=') + 1))));
  EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 3);
}

TEST_F(Accounts, ASignOutOrBanWrittenByAnotherProcessEndsTheSessionAtOnce) {
  GameClient ann = Player("ann", 5);
  GameClient bob = Player("bob", 5);
  auto other = OpenDb(MakeOptions().dbPath, true);  // as `user signout` / `user ban` open it
  other->Begin();
  store::DeleteSessionsOf(*other, "ANN");
  store::SetBanned(*other, "bob", true);
  other->Exec("COMMIT");
  EXPECT_EQ(ann.UseCoin("ann,1,BuyLife"), "false|Please sign in first.");
  EXPECT_EQ(bob.UseCoin("bob,1,BuyLife"), "false|Please sign in first.");
  EXPECT_THAT(ann.Login("ann"), StartsWith("true|"));
  EXPECT_EQ(ann.UseCoin("ann,1,BuyLife"), "true|Transaction successful|4");
}

TEST_F(Accounts, OlderHashesAreReplacedAtTheNextSignIn) {
  GameClient c = Player("ann");
  auto hashOf = [&] { return store::FindUser(*OpenStore(), "ann")->passwordHash; };
  std::string before = hashOf();
  EXPECT_THAT(before, HasSubstr("$m=8,t=1,p=1$"));
  hashSetting_ = "1:2";  // the operator raises the cost
  Restart();
  GameClient again = Client();
  EXPECT_THAT(again.Login("ann"), StartsWith("true|"));
  EXPECT_THAT(hashOf(), HasSubstr("$m=1024,t=2,p=1$"));
  EXPECT_EQ(again.Login("ann", "wrong-pass"), "false|Wrong username or password!");
  EXPECT_THAT(again.Login("ann"), StartsWith("true|"));
}

// The server's hashes are libsodium's, both ways: what it makes libsodium verifies (and finds
// current), what libsodium made the server verifies, other algorithms included; a wrong
// password or a changed hash is refused.
TEST(PasswordHashes, AreLibsodiumsHashesBothWays) {
  ASSERT_GE(sodium_init(), 0);
  const std::string password = "correct horse", wrong = "correct house";
  struct Case {
    const char* setting;
    int libsodiumAlgorithm;
  } cases[] = {{"min", crypto_pwhash_ALG_ARGON2ID13},
               {"7:5", crypto_pwhash_ALG_ARGON2ID13},
               {"1:3", crypto_pwhash_ALG_ARGON2I13}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.setting);
    HashSetting setting = *HashSetting::Parse(c.setting);
    Passwords passwords(setting, 2);
    std::string ours = passwords.Hash(password).value_or("");
    ASSERT_THAT(ours, ::testing::StartsWith("$argon2id$v=19$m=" + std::to_string(setting.memoryBytes >> 10) +
                                            ",t=" + std::to_string(setting.passes) + ",p=1$"));
    EXPECT_EQ(crypto_pwhash_str_verify(ours.c_str(), password.data(), password.size()), 0);
    EXPECT_NE(crypto_pwhash_str_verify(ours.c_str(), wrong.data(), wrong.size()), 0);
    EXPECT_EQ(crypto_pwhash_str_needs_rehash(ours.c_str(), setting.passes, setting.memoryBytes), 0);
    EXPECT_NE(passwords.Hash(password), ours);  // a salt of its own each time

    char theirs[crypto_pwhash_STRBYTES];
    ASSERT_EQ(crypto_pwhash_str_alg(theirs, password.data(), password.size(), setting.passes,
                                    setting.memoryBytes, c.libsodiumAlgorithm),
              0);
    EXPECT_TRUE(passwords.Verify(theirs, password));
    EXPECT_FALSE(passwords.Verify(theirs, wrong));
    EXPECT_TRUE(passwords.Verify(ours, password));
    EXPECT_FALSE(passwords.Verify(ours, wrong));
    std::string changed = ours;
    changed[changed.size() - 3] = changed[changed.size() - 3] == 'A' ? 'B' : 'A';
    EXPECT_FALSE(passwords.Verify(changed, password));
    EXPECT_FALSE(passwords.Verify("", password));
    EXPECT_FALSE(passwords.Verify("$argon2id$v=19$m=8,t=1,p=1$", password));
  }
}

// The state letter of /proc/PID/stat: 'R' while it computes, 'S' while it waits for work.
char ProcessState(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  size_t close = text.rfind(')');
  return close == std::string::npos || close + 2 >= text.size() ? '?' : text[close + 2];
}

bool Gone(pid_t pid) { return kill(pid, 0) != 0 && errno == ESRCH; }

// A hashing process killed while it works on a verification, or while it waits, is replaced,
// and the verification is answered (rightly) by the new one; the pool's end ends its processes.
TEST(PasswordHashes, AHashingProcessThatDiesIsReplacedAndItsWorkAnswered) {
  ASSERT_GE(sodium_init(), 0);
  const std::string password = "correct horse";
  HashSetting setting = *HashSetting::Parse("64:4");  // long enough to be caught at work
  char theirs[crypto_pwhash_STRBYTES];
  ASSERT_EQ(crypto_pwhash_str(theirs, password.data(), password.size(), setting.passes, setting.memoryBytes), 0);
  for (bool busy : {true, false}) {
    SCOPED_TRACE(busy ? "killed while it hashes" : "killed while it waits");
    std::vector<pid_t> before;
    {
      Passwords passwords(setting, 1);
      before = passwords.Processes();
      ASSERT_EQ(before.size(), 1u);
      ASSERT_GT(before[0], 0);
      std::future<bool> verified;
      if (busy) {
        verified = std::async(std::launch::async, [&] { return passwords.Verify(theirs, password); });
        for (int i = 0; i < 20000 && ProcessState(before[0]) != 'R'; ++i)
          std::this_thread::sleep_for(std::chrono::microseconds(500));
        ASSERT_EQ(ProcessState(before[0]), 'R');
        kill(before[0], SIGKILL);
      } else {
        for (int i = 0; i < 20000 && ProcessState(before[0]) != 'S'; ++i)
          std::this_thread::sleep_for(std::chrono::microseconds(500));
        kill(before[0], SIGKILL);
        verified = std::async(std::launch::async, [&] { return passwords.Verify(theirs, password); });
      }
      EXPECT_TRUE(verified.get());
      EXPECT_EQ(passwords.Restarts(), 1);
      std::vector<pid_t> after = passwords.Processes();
      ASSERT_EQ(after.size(), 1u);
      EXPECT_NE(after[0], before[0]);
      EXPECT_TRUE(Gone(before[0]));
      EXPECT_FALSE(passwords.Verify(theirs, "correct house"));
      before = after;
    }
    EXPECT_TRUE(Gone(before[0])) << "a hashing process outlived its pool";
  }
}

TEST_F(Accounts, TheDatabaseFilesAreReadableByTheServersUserOnly) {
  if (TestStore::OnPostgres()) GTEST_SKIP() << "PostgreSQL keeps its own files";
  Player("ann");
  for (const char* suffix : {"", "-wal", "-shm"}) {
    struct stat st {};
    std::string path = MakeOptions().dbPath + suffix;
    ASSERT_EQ(stat(path.c_str(), &st), 0) << path;
    EXPECT_EQ(st.st_mode & 0777, 0600u) << path;
  }
}

}  // namespace
}  // namespace kelvra::server::testing
