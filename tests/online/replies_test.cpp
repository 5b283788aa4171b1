// Reply lines, sign-in replies, account records and transaction replies.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "engine/core/Log.h"
#include "online/Connection.h"

namespace KelvraMatch {
namespace {

struct LineCase {
  const char* name;
  std::string text;
  char separator;
  ServerResult result;
  std::string description;
  std::optional<std::string> parameter;
};

// The text is cut at the separator into status, description and parameter, and a fourth field is
// dropped. The status word may differ in letter case but is not trimmed, and another word gives
// Error with the description still kept. Without a separator the reply is unreadable, even if it
// is the bare word true.
TEST(ConnectionResult, ParsesReplyLines) {
  const LineCase cases[] = {
      {"capital True, two fields", "True|Welcome", '|', ServerResult::Success, "Welcome", std::nullopt},
      {"upper TRUE", "TRUE|x", '|', ServerResult::Success, "x", std::nullopt},
      {"false with parameter", "false|Nope|7", '|', ServerResult::Error, "Nope", "7"},
      {"empty description keeps parameter", "true||3", '|', ServerResult::Success, "", "3"},
      {"fourth field ignored", "true|a|b|c", '|', ServerResult::Success, "a", "b"},
      {"other word is a refusal", "yes|a", '|', ServerResult::Error, "a", std::nullopt},
      {"no trimming", " true|a", '|', ServerResult::Error, "a", std::nullopt},
      {"admin keeps | inside", "true#r1|x|y\nr2|z#4", '#', ServerResult::Success, "r1|x|y\nr2|z", "4"},
      {"admin true and nothing else", "true#", '#', ServerResult::Success, "", std::nullopt},
      {"script reply not split on #", "true|a#b", '|', ServerResult::Success, "a#b", std::nullopt},
      {"no separator is refused", "true", '|', ServerResult::Error, kUnreadableReplyText, std::nullopt},
      {"empty body is refused", "", '|', ServerResult::Error, kUnreadableReplyText, std::nullopt},
  };
  for (const LineCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Given '#', the admin row keeps its bars and line break inside the description and yields 4
    // as parameter; cut at '|' it would break after r1.
    ConnectionResult r(c.text, c.separator);
    EXPECT_EQ(r.result, c.result);
    EXPECT_EQ(r.description, c.description);
    EXPECT_EQ(r.parameter, c.parameter);
  }
}

// Init overwrites the result and description but leaves the parameter alone when the reply has
// only two fields. Code that reuses an object must not take the parameter for part of the latest
// reply.
TEST(ConnectionResult, InitKeepsParameterWhenReplyHasNone) {
  ConnectionResult r("true|a|first", '|');
  r.Init("false|b", '|');
  EXPECT_EQ(r.result, ServerResult::Error);
  EXPECT_EQ(r.description, "b");
  EXPECT_EQ(r.parameter, "first");
}

TEST(ConnectionResult, UnreadableReplyIsLogged) {
  // Set up before the parsing, because the constructor itself causes the log line.
  kelvra::LogCapture log;
  ConnectionResult r("<html>oops</html>", '|');
  EXPECT_TRUE(log.Contains("Unreadable server reply"));
}

struct RecordCase {
  const char* name;
  std::string record;
  std::string id, adddate, username, email;
  bool baned;
  int totalKP;
};

// The record holds one value per line, counted from 0: id at 0, adddate at 1, baned at 2, username
// at 5, email at 11 and totalKP at 13. A record that ends early leaves the rest empty, false or 0.
// For baned, "1" gives true while "0" and the word "true" give false. For totalKP the whole line
// must be a number that fits an int, so 12abc and 99999999999 both give 0.
TEST(KelvraUserData, ReadsFieldsByPosition) {
  const RecordCase cases[] = {
      {"full record", "7\n01/01/2026 10:00:00\n0\nT\nR\nalice\nAlice\nNL\nF\nB\nHP\na@x.org\nNL\n250",
       "7", "01/01/2026 10:00:00", "alice", "a@x.org", false, 250},
      {"six lines", "7\nd\n1\nt\nr\nbob", "7", "d", "bob", "", true, 0},
      {"\"true\" is not banned", "1\nd\ntrue\n\n\ncarol", "1", "d", "carol", "", false, 0},
      {"empty text", "", "", "", "", "", false, 0},
      {"line 13 not a number", "1\n\n\n\n\nu\n\n\n\n\n\n\n\n12abc", "1", "", "u", "", false, 0},
      {"line 13 overflows", "1\n\n\n\n\nu\n\n\n\n\n\n\n\n99999999999", "1", "", "u", "", false, 0},
      {"negative totalKP", "1\n\n\n\n\nu\n\n\n\n\n\n\n\n-5", "1", "", "u", "", false, -5},
      {"lines after 13 ignored", "1\n\n\n\n\nu\n\n\n\n\n\n\n\n3\nextra", "1", "", "u", "", false, 3},
  };
  for (const RecordCase& c : cases) {
    SCOPED_TRACE(c.name);
    KelvraUserData u(c.record);
    EXPECT_EQ(u.id, c.id);
    EXPECT_EQ(u.adddate, c.adddate);
    EXPECT_EQ(u.username, c.username);
    EXPECT_EQ(u.email, c.email);
    EXPECT_EQ(u.baned, c.baned);
    EXPECT_EQ(u.totalKP, c.totalKP);
  }
}

// The status word is matched exactly here, unlike in ConnectionResult: "True" is a refusal and
// leaves no user, although a record follows. A true reply needs the account record as its third
// field; without it the sign-in fails and the unreadable text replaces "Welcome".
TEST(LoginData, ParsesSignInReplies) {
  struct Case {
    const char* name;
    std::string reply;
    bool ok;
    std::string status;
    std::string username;
  } cases[] = {
      {"success", "true|Welcome|5\nd\n0\n\n\ndave", true, "Welcome", "dave"},
      {"capital True is a refusal", "True|Welcome|5\nd\n0\n\n\ndave", false, "Welcome", ""},
      {"refusal", "false|Wrong password", false, "Wrong password", ""},
      {"success without record", "true|Welcome", false, kUnreadableReplyText, ""},
      {"no separator", "true", false, kUnreadableReplyText, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LoginData d(c.reply);
    EXPECT_EQ(d.isLoginSuccessfully, c.ok);
    EXPECT_EQ(d.statusDescription, c.status);
    // The user is present exactly when the sign-in succeeded.
    EXPECT_EQ(d.user.has_value(), c.ok);
    if (d.user) {
      EXPECT_EQ(d.user->username, c.username);
    }
  }
}

TEST(LoginData, TextForm) {
  EXPECT_EQ(LoginData("false|No such user").ToString(), "No such user");
  EXPECT_EQ(LoginData("true|Hi|9\n02/03/2026 04:05:06\n0\n\n\neve").ToString(),
            "statusDescription: Hi\nuser: \n - user_id: 9\n - username: eve\n - joined: "
            "02/03/2026 04:05:06\n");
}

// A missing balance and a bad one differ: "true|ok" succeeds without a number, but "true|ok|" has
// an empty third field and turns into Error. The overflow row is 2^32, which would come out as 0
// if it were cut down to 32 bits.
TEST(TransactionResult, ReadsBalance) {
  struct Case {
    const char* name;
    std::string reply;
    ServerResult result;
    std::optional<int> coin;
  } cases[] = {
      {"success with balance", "true|ok|120", ServerResult::Success, 120},
      {"refusal still carries number", "false|short|30", ServerResult::Error, 30},
      {"success without balance", "true|ok", ServerResult::Success, std::nullopt},
      {"balance not a number is a refusal", "true|ok|12x", ServerResult::Error, std::nullopt},
      {"balance overflow is a refusal", "true|ok|4294967296", ServerResult::Error, std::nullopt},
      {"empty balance is a refusal", "true|ok|", ServerResult::Error, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TransactionResult r(c.reply);
    EXPECT_EQ(r.result, c.result);
    EXPECT_EQ(r.currentCoin, c.coin);
  }
}

}  // namespace
}  // namespace KelvraMatch
