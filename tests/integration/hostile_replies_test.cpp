// Replies a broken proxy, a hostile server or bad luck can produce, each served by a real local
// HTTP server to the game's own requests, and what the player gets instead of a frozen game, lost
// progress or a wrong clock.
#include <gtest/gtest.h>
#include <zlib.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>

#include "engine/ui/Button.h"
#include "online/Connection.h"
#include "online/ConnectionErrorGUI.h"
#include "player/PlayerWorld.h"

namespace KelvraMatch::test {
namespace {

using namespace std::chrono;
using kelvra::RecordedRequest;
using kelvra::ScriptedReply;

// Starts one real request per case against a scripted local server, waits for the sign that it has
// ended and then checks game state, error window and log. The case table pairs a start function,
// which scripts the replies and returns the condition to wait for, with a check that runs one step
// after that condition holds. Failures end either in the error window or in a callback with a
// failed result, and each case pins down which. Game state is static, so the loop sets it before
// each case and cleans up afterwards.
constexpr const char* kGoodRow = "ann\n75\n1:3\n3:2\n5\n\n";

// 128 MiB of zeros as a gzip body of about 128 KiB.
std::string GzipBomb() {
  z_stream z{};
  // Adding 16 to the window bits makes zlib write a gzip header and trailer instead of its own
  // format.
  deflateInit2(&z, 9, Z_DEFLATED, 15 + 16, 9, Z_DEFAULT_STRATEGY);
  // One mebibyte is fed in 128 times, so the full size never has to be held in memory here.
  const std::string zeros(1u << 20, '\0');
  std::string out;
  char buf[64 * 1024];
  for (int i = 0; i < 128; ++i) {
    // The cast only satisfies the pointer type; deflate reads the input and does not change it.
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(zeros.data()));
    z.avail_in = static_cast<uInt>(zeros.size());
    // A completely filled buffer means more output may be waiting, so the loop goes on until some
    // room is left. By then the input has been used up as well.
    do {
      z.next_out = reinterpret_cast<Bytef*>(buf);
      z.avail_out = sizeof buf;
      // Only the last chunk finishes the stream. Finishing earlier would close it, and the later
      // chunks could not be added.
      deflate(&z, i == 127 ? Z_FINISH : Z_NO_FLUSH);
      out.append(buf, sizeof buf - z.avail_out);
    } while (z.avail_out == 0);
  }
  deflateEnd(&z);
  return out;
}

ScriptedReply WithHeaders(ScriptedReply r, std::vector<std::pair<std::string, std::string>> headers) {
  // Replaces whatever headers the reply had rather than adding to them.
  r.headers = std::move(headers);
  return r;
}

// The sign-in load's three requests, with the player row as given; the load is about to start.
void ServeSignIn(PlayerWorld& world, std::function<std::string()> row) {
  // Set before the load starts because callers wait for it to become false; otherwise that wait
  // would be over at once.
  SaveManager::isLoadingLifes = true;
  world.server.SetHandler("/Game/KelvraMatch/BasicQuery.php", [row](const RecordedRequest& r) {
    // The row function runs for each SELECT, so the answer can differ between requests. Other
    // statements get an empty reply.
    return ScriptedReply::Text(r.Field("sqlCommand").rfind("SELECT", 0) == 0 ? row() : "");
  });
  world.server.SetHandler("/Game/KelvraMatch/Tournament.php",
                          [](const RecordedRequest&) { return ScriptedReply::Text("true|"); });
}

bool LogHas(const PlayerWorld& world, const std::string& part) {
  for (const auto& line : world.te.log.Lines())
    if (line.find(part) != std::string::npos) return true;
  return false;
}

TEST(HostileReplies, EachEndsInSoundBehaviour) {
  struct Case {
    const char* name;
    // Scripts the server (and the other host), starts the operation; returns what to wait for.
    std::function<std::function<bool()>(PlayerWorld&, kelvra::ScriptedHttpServer& other)> start;
    std::function<void(PlayerWorld&, kelvra::ScriptedHttpServer& other)> check;
  };
  // Shared by all cases and reset before each one. Being static, they can be used without a
  // capture and remain valid for a callback that arrives late.
  static int calls = 0;  // callbacks of the operation that ran
  static std::optional<ConnectionResult> result;
  auto windowOpen = [] { return ConnectionErrorGUI::IsOpen(); };
  auto called = [] { return calls > 0; };

  const Case cases[] = {
      {"configuration gzip bomb",
       [&](PlayerWorld& w, auto&) {
         w.server.SetHandler("/Game/KelvraMatch/GameConfigData.json", [](const RecordedRequest&) {
           ScriptedReply r = ScriptedReply::Text(GzipBomb());
           r.contentType = "application/json";
           r.headers = {{"Content-Encoding", "gzip"}};
           return r;
         });
         Connection::LoadGameConfig([](const ConnectionResult&) { ++calls; });
         return windowOpen;
       },
       [](PlayerWorld& w, auto&) {
         // The caller's callback must not run on this failure; the error window takes its place.
         EXPECT_EQ(calls, 0);
         EXPECT_EQ(GameConfigData::config, nullptr);
         EXPECT_EQ(ConnectionErrorGUI::Message(), "Connection problem!");
         EXPECT_TRUE(LogHas(w, "larger than"));
       }},
      {"100 MB sign-in reply",
       [&](PlayerWorld& w, auto&) {
         // The beginning is a well-formed successful login, padded with 100 MiB of spaces. A
         // client that parsed what it had before giving up would sign the player in.
         w.server.Enqueue("/Game/KelvraMatch/KelvraAPI.php",
                          ScriptedReply::Text("true|Welcome|1\n\n0\n\n\nann\nAnn\n\n\n\n\nann@example.org" +
                                              std::string(100u << 20, ' ')));
         Connection::Login("ann", "pw", [](const KelvraUserData&) { ++calls; }, [](const LoginData&) { ++calls; });
         return windowOpen;
       },
       [](PlayerWorld& w, auto&) {
         EXPECT_EQ(calls, 0);
         // Neither the address nor the greeting may show up, so the contents of the rejected reply
         // stay out of the log.
         EXPECT_FALSE(LogHas(w, "ann@example.org"));
         EXPECT_FALSE(LogHas(w, "Welcome"));
       }},
      {"configuration redirected to another host",
       [&](PlayerWorld& w, kelvra::ScriptedHttpServer& other) {
         // The other host offers a configuration that would parse, so following the redirect would
         // leave visible traces.
         other.SetDefaultReply(ScriptedReply::Text(R"({"defaultSkills": []})"));
         other.SetDate("Fri, 01 Jan 2100 00:00:00 GMT");
         w.server.Enqueue("/Game/KelvraMatch/GameConfigData.json",
                          WithHeaders(ScriptedReply::Status(302), {{"Location", other.Url("/GameConfigData.json")}}));
         Connection::LoadGameConfig([](const ConnectionResult&) { ++calls; });
         return windowOpen;
       },
       [](PlayerWorld&, kelvra::ScriptedHttpServer& other) {
         // No request at all may arrive there; rejecting the reply afterwards would not be enough.
         EXPECT_EQ(other.RequestCount(), 0u);
         EXPECT_EQ(GameConfigData::config, nullptr);
       }},
      {"reply dated 2100",
       [&](PlayerWorld& w, auto&) {
         w.server.SetDate("Fri, 01 Jan 2100 00:00:00 GMT");
         w.server.Enqueue("/Game/KelvraMatch/BasicQuery.php", ScriptedReply::Text("x"));
         Connection::RunBasicQuery("SELECT 1", [](const std::string&) { ++calls; });
         return called;
       },
       [](PlayerWorld& w, auto&) {
         EXPECT_LT(PlayerWorld::Now() - At("10/06/2026 12:00:00"), minutes(1));
         EXPECT_TRUE(LogHas(w, "ignoring Date header"));
         // Gives the life timer time to act. The case starts with 2 lives, so a clock that had
         // jumped ahead would fill them up.
         w.te.RunFor(2);
         EXPECT_EQ(LifeManager::GetLife(GameType::Campaign), 2) << "lives were filled";
       }},
      {"reply dated 1970",
       [&](PlayerWorld& w, auto&) {
         w.server.SetDate("Thu, 01 Jan 1970 00:00:00 GMT");
         w.server.Enqueue("/Game/KelvraMatch/BasicQuery.php", ScriptedReply::Text("x"));
         Connection::RunBasicQuery("SELECT 1", [](const std::string&) { ++calls; });
         return called;
       },
       [](PlayerWorld& w, auto&) {
         // Half an hour and a second is enough for one life, taking 2 to 3. A clock set back would
         // put that moment out of reach.
         w.te.RunFor(30 * 60.0 + 1, 0.5);
         EXPECT_EQ(LifeManager::GetLife(GameType::Campaign), 3) << "regeneration stopped";
       }},
      {"empty player row",
       [&](PlayerWorld& w, auto&) {
         static std::string row;
         row = "";
         ServeSignIn(w, [] { return row; });
         // Stands for progress already in memory, which the failed load has to leave untouched.
         SaveManager::coin = 42;
         SaveManager::LoadData();
         return windowOpen;
       },
       [](PlayerWorld& w, auto&) {
         EXPECT_EQ(ConnectionErrorGUI::Message(), "Your player data could not be loaded.");
         EXPECT_EQ(SaveManager::coin, 42);
         // Every statement sent so far must be a read. Saving after a failed load would overwrite
         // the player's row with whatever happens to be in memory.
         for (const auto& s : w.Statements()) EXPECT_EQ(s.rfind("SELECT", 0), 0u) << "the row was written: " << s;
         // Retry reads it again; with the row there the load goes on.
         ServeSignIn(w, [] { return std::string(kGoodRow); });
         // The handler was replaced just before, so the same load, repeated by the window's
         // button, now finds a row and takes 75 coins from its second field.
         ConnectionErrorGUI::retry()->Click();
         ASSERT_TRUE(w.te.RunUntilOnline([] { return !SaveManager::isLoadingLifes; }));
         EXPECT_EQ(SaveManager::coin, 75);
         EXPECT_FALSE(LogHas(w, "1:3")) << "the player row went to the log";
       }},
      {"negative coins",
       [&](PlayerWorld& w, auto&) {
         ServeSignIn(w, [] { return std::string("ann\n-500\n\n\n5\n\n"); });
         SaveManager::LoadData();
         return [] { return !SaveManager::isLoadingLifes; };
       },
       [](PlayerWorld&, auto&) {
         EXPECT_EQ(SaveManager::coin, 0);
         // The lower bound of 0 also applies to amounts that arrive after loading.
         SaveManager::UpdateCoin(-3);  // a transaction reply
         EXPECT_EQ(SaveManager::coin, 0);
       }},
      {"unlimited play of 2^31 - 1 minutes",
       [&](PlayerWorld& w, auto&) {
         // The last field holds a start time and a length in minutes, here the largest 32-bit
         // signed value.
         ServeSignIn(w, [] { return std::string("ann\n0\n\n\n5\n\n10/06/2026 11:00:00,2147483647"); });
         SaveManager::LoadData();
         return [] { return !SaveManager::isLoadingLifes; };
       },
       [](PlayerWorld&, auto&) {
         ASSERT_TRUE(SaveManager::IsUnlimitedPlay());
         // The time left is in seconds, hence the factor of 60. Only an upper bound is checked,
         // since part of the period has already passed.
         EXPECT_LE(SaveManager::unlimitedPlay->GetTimeLeft().count(), 60.0 * UnlimitedPlay::kMaxMinutes);
         // Extending a period that is already at its limit has to leave it at exactly that limit.
         SaveManager::unlimitedPlay->Extend(1 << 30);  // no overflow either
         EXPECT_EQ(SaveManager::unlimitedPlay->duration, UnlimitedPlay::kMaxMinutes);
       }},
      {"last life used in the future",
       [&](PlayerWorld& w, auto&) {
         // The fifth field is the number of lives and the sixth the time the last one was used.
         ServeSignIn(w, [] { return std::string("ann\n0\n\n\n2\n01/01/2100 00:00:00\n"); });
         SaveManager::LoadData();
         return [] { return !SaveManager::isLoadingLifes; };
       },
       [](PlayerWorld& w, auto&) {
         EXPECT_EQ(LifeManager::GetLife(GameType::Campaign), 2);
         w.te.RunFor(30 * 60.0 + 1, 0.5);
         // Counting from the stored time would give no life for decades; the wait has to run from
         // the present instead.
         EXPECT_EQ(LifeManager::GetLife(GameType::Campaign), 3) << "stalled until 2100";
       }},
      {"HTML error page with status 200",
       [&](PlayerWorld& w, auto&) {
         // The page contains the same vertical bar that separates the fields of a genuine reply,
         // so finding a separator does not make a reply valid.
         w.server.Enqueue("/Game/KelvraMatch/Campaign.php",
                          ScriptedReply::Text("<!DOCTYPE html><html><body><h1>502 Bad Gateway | nginx</h1></body></html>"));
         Connection::Campaign("GetCampaignLeaderboard", "1", [](const ConnectionResult& r) {
           result = r;
           ++calls;
         });
         return called;
       },
       [](PlayerWorld&, auto&) {
         ASSERT_TRUE(result);
         // With status 200 the request itself succeeded, so the failure reaches the caller through
         // the normal callback and no error window is awaited.
         EXPECT_FALSE(result->Succeeded());
         EXPECT_EQ(result->description, kUnreadableReplyText);
       }},
      {"HTML error page with status 502",
       [&](PlayerWorld& w, auto&) {
         w.server.Enqueue("/Game/KelvraMatch/Transaction.php",
                          ScriptedReply::Status(502, "<html><body>502 Bad Gateway</body></html>"));
         Connection::UseCoin(5, "Bomb", [](const TransactionResult&) { ++calls; });
         return windowOpen;
       },
       [](PlayerWorld&, auto&) {
         // With an error status it is the other way round: the window opens, and the purchase is
         // reported neither as done nor as refused.
         EXPECT_EQ(calls, 0);
         EXPECT_EQ(ConnectionErrorGUI::Message(), "Connection problem!");
       }},
  };

  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PlayerWorld world("ann");
    kelvra::ScriptedHttpServer other;
    calls = 0;
    result.reset();
    SaveManager::isLoadingLifes = false;
    // The baseline for the clock cases: 2 lives, with the last one used now, so the next is due
    // after a full interval.
    LifeManager::SetLife(GameType::Campaign, 2);
    LifeManager::SetLastUsedLife(GameType::Campaign, PlayerWorld::Now());
    auto done = c.start(world, other);
    ASSERT_TRUE(world.te.RunUntilOnline(done)) << "the operation did not end";
    world.te.Step();
    c.check(world, other);
    // The window and the HTTP client outlive the case. A window left open would satisfy the next
    // case's wait at once, and a pending request could still call back into it.
    ConnectionErrorGUI::Close();
    kelvra::HttpClient::Instance().CancelAll();
  }
}

}  // namespace
}  // namespace KelvraMatch::test
