// A campaign level of a signed-in player starts with the server's attempt at it and is saved with
// that attempt, its score and its play log; the server's refusals reach the player.
#include <gtest/gtest.h>

#include "board/LevelData.h"
#include "board/LevelManager.h"
#include "common/Sha256.h"
#include "play/GameSceneFixture.h"
#include "play/LevelStart.h"
#include "player/MapProgressManager.h"

namespace KelvraMatch::test {
namespace {

using LevelAttempts = GameScene;

std::vector<kelvra::RecordedRequest> CampaignRequests(const PlayerWorld& world, const std::string& action) {
  std::vector<kelvra::RecordedRequest> out;
  for (const auto& r : world.server.Requests())
    if (r.path == kCampaign && r.Field("action") == action) out.push_back(r);
  return out;
}

TEST(Sha256, DigestsOfKnownTexts) {
  const std::pair<std::string, const char*> cases[] = {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",   // 56 bytes: the length in a second block
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
  };
  for (const auto& [text, digest] : cases) {
    SCOPED_TRACE(text.substr(0, 20));
    EXPECT_EQ(Sha256Hex(text), digest);
  }
}

TEST(LevelAttemptReply, IsAnIdOfLettersAndDigitsAndA64BitSeed) {
  const struct {
    const char* reply;
    bool read;
    std::uint64_t seed;
  } cases[] = {
      {"true|a1B2|18446744073709551615", true, 18446744073709551615ull},
      {"true|x|0", true, 0},
      {"false|This level has changed, please update the game", false, 0},
      {"true|a1", false, 0},                       // no seed
      {"true||12", false, 0},                      // no id
      {"true|a-1|12", false, 0},                   // not letters and digits
      {"true|a1|18446744073709551616", false, 0},  // past 64 bits
      {"true|a1|-3", false, 0},
      {"true|a1|12x", false, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reply);
    const auto attempt = ReadLevelAttempt(ConnectionResult(c.reply, '|'));
    ASSERT_EQ(attempt.has_value(), c.read);
    if (attempt) EXPECT_EQ(attempt->seed, c.seed);
  }
}

TEST(RecordedRunReply, IsALogALevelAndASeed) {
  const struct {
    const char* reply;
    bool read;
  } cases[] = {
      {"true|K1;f64;c1400:000102|9,77", true},
      {"false|No recorded run for this player", false},
      {"true|K1;f64|9", false},      // no seed
      {"true|K1;f64|0,77", false},   // no level 0
      {"true|K1;f64|9,", false},
      {"true|K1;f64|9,7x", false},
      {"true||9,77", false},         // no log
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reply);
    const auto run = ReadRecordedRun(ConnectionResult(c.reply, '|'));
    ASSERT_EQ(run.has_value(), c.read);
    if (run) {
      EXPECT_EQ(run->playLog, "K1;f64;c1400:000102");
      EXPECT_EQ(run->level, 9);
      EXPECT_EQ(run->seed, 77u);
    }
  }
}

TEST_F(LevelAttempts, TheBoardIsDealtFromTheAttemptsSeedAndTheWinIsSavedWithItsLog) {
  world->te.engine.SetFixedFrame(1.0 / kGameFramesPerSecond);   // the game's clock
  StartLevel(1);
  const auto opened = CampaignRequests(*world, "StartCampaignLevel");
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(opened[0].Field("data"), "ann,1," + Sha256Hex(*ReadTextResource("Levels/1")));
  EXPECT_EQ(lm().dealtSeed(), 4242u);
  ASSERT_TRUE(LevelStart::Current());
  EXPECT_EQ(LevelStart::Current()->id, "a1");

  lm().SetStars(2);
  lm().SetScore(1234);
  lm().SetGameStatus(GameState::Win);
  ASSERT_TRUE(world->te.RunUntilOnline([&] { return !CampaignRequests(*world, "SaveCampaignLevel").empty(); }, 10));
  const auto saved = CampaignRequests(*world, "SaveCampaignLevel");
  ASSERT_EQ(saved[0].fields.size(), 3u);
  EXPECT_EQ(saved[0].fields[0].name, "data");
  EXPECT_EQ(saved[0].Field("data"), "ann,1,2,a1,1234");
  EXPECT_EQ(saved[0].fields[2].name, "log");
  EXPECT_EQ(saved[0].Field("log"), lm().playLog().Text());
  EXPECT_EQ(saved[0].Field("log").substr(0, 6), "K1;f64");   // the game's clock
}

TEST_F(LevelAttempts, TheServersRefusalsAreShownAndNeitherLevelNorStarsGoOn) {
  // The attempt refused: the level does not start.
  world->server.SetHandler(kCampaign, [](const kelvra::RecordedRequest&) {
    return ScriptedReply::Text("false|This level has changed, please update the game");
  });
  LevelMapEvents::LevelSelected.Invoke(2);
  world->te.Frames(2);
  Window("MenuPlay").Play();
  ASSERT_TRUE(world->te.RunUntilOnline([&] { return Shown("MessageBox"); }, 10));
  EXPECT_EQ(TextAt("MessageBox/Image/Text"), "This level has changed, please update the game");
  EXPECT_EQ(state(), GameState::Map);
  AnimationManager::Close("MessageBox");

  // The result refused: the player is told, and the level's record keeps the stars it had.
  world->server.SetHandler(kCampaign, [](const kelvra::RecordedRequest& r) {
    return ScriptedReply::Text(r.Field("action") == "StartCampaignLevel" ? "true|a2|99"
                                                                         : "false|This result could not be verified");
  });
  StartLevel(2);
  lm().SetStars(3);
  lm().SetScore(5000);
  lm().SetGameStatus(GameState::Win);
  ASSERT_TRUE(world->te.RunUntilOnline([&] { return Shown("MessageBox"); }, 10));
  EXPECT_EQ(TextAt("MessageBox/Image/Text"), "This result could not be verified");
  EXPECT_EQ(MapProgressManager().LoadLevelStarsCount(2), 0);
}

}  // namespace
}  // namespace KelvraMatch::test
