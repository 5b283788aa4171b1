// Sign-in with the session cookie alone and sign-out, as the browser build uses them: script in
// a page can neither read nor clear the HttpOnly cookie, and the page keeps no password.
#include <gmock/gmock.h>

#include "tests/server/ServerFixture.h"

namespace kelvra::server::testing {
namespace {

using ::testing::StartsWith;

constexpr const char* kClearedCookie =
    "kelvra_session=; Path=/Game/KelvraMatch/; Max-Age=0; HttpOnly; SameSite=Strict";

class Sessions : public ServerTest {
 protected:
  std::string Resume(GameClient& c) {
    c.setCookie.clear();
    return c.Post("KelvraAPI.php", {{"action", "session"}});
  }
  std::string Logout(GameClient& c) {
    c.setCookie.clear();
    return c.Post("KelvraAPI.php", {{"action", "logout"}});
  }
};

TEST_F(Sessions, TheCookieSignsInLikeAPasswordAndEachUseRenewsItsLifetime) {
  GameClient ann = Client();
  ASSERT_THAT(ann.Register("ann"), StartsWith("true|"));
  const std::string login = ann.Login("ann");
  ASSERT_THAT(login, StartsWith("true|Login successful!|"));
  const std::string token = ann.cookie;

  EXPECT_EQ(Resume(ann), login);
  EXPECT_EQ(ann.setCookie, token + "; Path=/Game/KelvraMatch/; Max-Age=604800; HttpOnly; SameSite=Strict");
  // Used every six days, the session outlives the seven days it started with.
  for (int i = 0; i < 3; ++i) {
    clock_->AdvanceSec(6 * 24 * 3600);
    EXPECT_EQ(Resume(ann), login) << "after " << (i + 1) * 6 << " days";
    EXPECT_EQ(ann.cookie, token);
  }
  EXPECT_EQ(ann.Query("SELECT * FROM playerData WHERE username = 'ann'").rfind("ann\n", 0), 0u);
  // Left alone for longer than its lifetime, it ends, and the page is told to sign in.
  clock_->AdvanceSec(7 * 24 * 3600);
  EXPECT_EQ(Resume(ann), "false|Please sign in again.");
  EXPECT_EQ(ann.setCookie, kClearedCookie);
}

TEST_F(Sessions, NoUnknownOrBannedSessionSignsIn) {
  GameClient none = Client();
  EXPECT_EQ(Resume(none), "false|Please sign in again.");
  EXPECT_EQ(none.setCookie, "");  // nothing to clear

  for (std::string forged : {std::string(64, 'a'), std::string("short"), std::string()}) {
    GameClient c = Client();
    c.cookie = "kelvra_session=" + forged;
    EXPECT_EQ(Resume(c), "false|Please sign in again.") << forged;
  }

  GameClient bob = Player("bob");
  server_->Service().WriterForTests().Run(
      [](Db& db) { return store::SetBanned(db, "bob", true) ? "ok" : "no"; }, "fail");
  EXPECT_EQ(Resume(bob), "false|Please sign in again.");
  EXPECT_EQ(bob.setCookie, kClearedCookie);
}

TEST_F(Sessions, SignOutEndsThisSessionInEveryProcessAndIsIdempotent) {
  GameClient ann = Player("ann", 20);
  GameClient annOnPhone = Client();  // a second sign-in of the same player stays signed in
  ASSERT_THAT(annOnPhone.Login("ann"), StartsWith("true|"));
  KelvraServer other(MakeOptions());  // another process on the same database
  std::string error;
  ASSERT_TRUE(other.Start(&error)) << error;
  GameClient annElsewhere(other.Port());
  annElsewhere.cookie = ann.cookie;
  ASSERT_EQ(annElsewhere.UseCoin("ann,1,BuyLife"), "true|Transaction successful|19");

  const std::string ended = ann.cookie;
  EXPECT_EQ(Logout(ann), "true|Signed out.");
  EXPECT_EQ(ann.setCookie, kClearedCookie);
  EXPECT_EQ(annElsewhere.UseCoin("ann,1,BuyLife"), "false|Please sign in first.");
  EXPECT_EQ(Resume(annElsewhere), "false|Please sign in again.");
  EXPECT_EQ(annOnPhone.UseCoin("ann,1,BuyLife"), "true|Transaction successful|18");

  // Again with the ended cookie, and with none at all: the same answer.
  EXPECT_EQ(ann.cookie, "kelvra_session=");
  annElsewhere.cookie = ended;
  EXPECT_EQ(Logout(annElsewhere), "true|Signed out.");
  EXPECT_EQ(annElsewhere.setCookie, kClearedCookie);
  GameClient none = Client();
  EXPECT_EQ(Logout(none), "true|Signed out.");
  EXPECT_EQ(none.setCookie, kClearedCookie);
  other.Stop();
}

}  // namespace
}  // namespace kelvra::server::testing
