// The row of boost icons in the level scene: what arming, disarming and pre-level choices do to
// the level, and when a boost is taken from the inventory.
#include <gtest/gtest.h>

#include <vector>

#include "board/BoardFixture.h"
#include "engine/audio/SoundBase.h"
#include "player/SaveManager.h"
#include "ui/BoostIcon.h"
#include "ui/BoostShop.h"

namespace KelvraMatch::test {
namespace {

const std::vector<std::string> kPlain(5, "11 11 11 11 11");

// The scene's host, except that the boosts the level takes from the inventory are recorded.
struct SpendSpy : LevelHost {
  // The level's real host, not owned. It must be set before the spy is installed, since every call
  // but SpendBoost goes through it.
  LevelHost* inner = nullptr;
  std::vector<BoostType> spent;
  // Recorded in call order and not passed on, so the real host never sees the spending.
  void SpendBoost(BoostType type) override { spent.push_back(type); }
  std::string GameTypeName() const override { return inner->GameTypeName(); }
  void UseLife() override { inner->UseLife(); }
  void GiveBackLife() override { inner->GiveBackLife(); }
  bool LosingLifeEveryGame() const override { return inner->LosingLifeEveryGame(); }
  int RateEvery() const override { return inner->RateEvery(); }
  void ShowRate() override { inner->ShowRate(); }
  void CheckAdsEvents(GameState s) override { inner->CheckAdsEvents(s); }
  void StoreExitDate() override { inner->StoreExitDate(); }
  int TournamentLevel() const override { return inner->TournamentLevel(); }
  const std::vector<CollectedIngredients>& IngredientDefinitions() const override {
    return inner->IngredientDefinitions();
  }
  void OpenWindow(const std::string& n) override { inner->OpenWindow(n); }
  void ShowMessage(const std::string& t) override { inner->ShowMessage(t); }
  void ShowBanner(const std::string& n, double s) override { inner->ShowBanner(n, s); }
};

class BoostRowTest : public BoardTest {
 protected:
  void SetUp() override {
    BoardTest::SetUp();
    SaveManager::skills = std::vector<SkillItem>{{BoostType::ExtraMoves, 2}, {BoostType::ExtraTime, 2},
                                                 {BoostType::Bomb, 1}, {BoostType::Stripes, 1}};
    row = BoostRow::TryInstance();
    ASSERT_NE(row, nullptr);
    spy.inner = &lm->Host();
    lm->SetHost(&spy);
  }
  void TearDown() override {
    lm->SetHost(spy.inner);
    SaveManager::skills.reset();
    BoardTest::TearDown();
  }
  void Play(const char* limit) {
    Start(LevelText(std::string("MODE 0\nSIZE 5/5\nLIMIT ") + limit + "\nCOLOR LIMIT 5\nSTARS 10000/20000/30000\nGETSTARS 3\n", kPlain));
  }
  BoostIcon& Icon(BoostType type) {
    for (BoostIcon* icon : row->InGameBoosts)
      if (icon->type == type) return *icon;
    ADD_FAILURE() << "no icon for " << BoostTypeName(type);
    return *row->InGameBoosts.front();
  }
  bool AnyLocked() const {
    for (BoostIcon* icon : row->InGameBoosts)
      if (icon->locked()) return true;
    return false;
  }
  BoostRow* row = nullptr;
  SpendSpy spy;
};

TEST_F(BoostRowTest, ExtraMovesAndExtraTimeAddByTheLimitTypeAndAreTakenAtOnce) {
  struct Case {
    const char* limit;
    BoostType type;
    int added;
  } cases[] = {{"1/60", BoostType::ExtraMoves, 30}, {"0/20", BoostType::ExtraTime, 5}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.limit);
    spy.spent.clear();
    Play(c.limit);
    const int before = lm->limit();
    Icon(c.type).ActivateBoost();
    EXPECT_EQ(lm->limit(), before + c.added);
    EXPECT_EQ(spy.spent, std::vector<BoostType>{c.type});
    EXPECT_EQ(row->ActivatedBoost(), nullptr);
    EXPECT_FALSE(AnyLocked());
  }
}

// A level whose limit is the largest the file may hold: the extra moves or seconds stop at it
// (they wrapped to a negative limit, and the level was lost on the spot).
TEST_F(BoostRowTest, ExtrasOnALimitAtItsLargestStopThere) {
  for (const char* limit : {"0/2147483647", "1/2147483647"}) {
    SCOPED_TRACE(limit);
    Play(limit);
    Icon(BoostType::ExtraMoves).ActivateBoost();
    EXPECT_EQ(lm->limit(), 2147483647);
    lm->CheckWinLose();
    EXPECT_EQ(lm->gameStatus(), GameState::Playing);
  }
}

TEST_F(BoostRowTest, ABoardBoostArmsLocksTheOthersAndASecondTapDisarmsFreely) {
  Play("0/20");
  BoostIcon& bomb = Icon(BoostType::Bomb);
  bomb.ActivateBoost();
  EXPECT_EQ(row->ActivatedBoost(), &bomb);
  EXPECT_EQ(lm->armedBoost(), BoostType::Bomb);
  EXPECT_FALSE(bomb.locked());
  EXPECT_TRUE(Icon(BoostType::ExtraMoves).locked());
  // A locked icon still answers: it takes the armed one's place, and nothing is spent.
  SaveManager::skills->push_back({BoostType::Shovel, 1});
  Icon(BoostType::Shovel).ActivateBoost();
  EXPECT_EQ(row->ActivatedBoost(), &Icon(BoostType::Shovel));
  EXPECT_EQ(lm->armedBoost(), BoostType::Shovel);
  EXPECT_FALSE(Icon(BoostType::Shovel).locked());
  EXPECT_TRUE(bomb.locked());
  bomb.ActivateBoost();
  EXPECT_EQ(row->ActivatedBoost(), &bomb);
  EXPECT_FALSE(bomb.locked());
  bomb.ActivateBoost();
  EXPECT_EQ(row->ActivatedBoost(), nullptr);
  EXPECT_EQ(lm->armedBoost(), BoostType::None);
  EXPECT_FALSE(AnyLocked());
  EXPECT_TRUE(spy.spent.empty());
}

// Tapping a locked icon while a board boost is armed: extra moves act at once (the armed boost
// is put down unspent), a boost none of which is owned opens its shop.
TEST_F(BoostRowTest, ALockedIconAnswersTapsInsteadOfTheArmedBoost) {
  Play("0/20");
  Icon(BoostType::Bomb).ActivateBoost();
  ASSERT_TRUE(Icon(BoostType::ExtraMoves).locked());
  const int before = lm->limit();
  Icon(BoostType::ExtraMoves).ActivateBoost();
  EXPECT_EQ(lm->limit(), before + 5);
  EXPECT_EQ(spy.spent, std::vector<BoostType>{BoostType::ExtraMoves});
  EXPECT_EQ(row->ActivatedBoost(), nullptr);
  EXPECT_EQ(lm->armedBoost(), BoostType::None);
  EXPECT_FALSE(AnyLocked());

  Icon(BoostType::Bomb).ActivateBoost();
  ASSERT_TRUE(Icon(BoostType::SameColor).locked());
  Icon(BoostType::SameColor).ActivateBoost();  // none owned
  ASSERT_NE(BoostShop::TryInstance(), nullptr);
  EXPECT_TRUE(BoostShop::TryInstance()->IsOpen());
  EXPECT_EQ(BoostShop::TryInstance()->boostType, BoostType::SameColor);
}

TEST_F(BoostRowTest, OnTheMapExtraMovesTakesNothingAndPreLevelChoicesWaitForTheStart) {
  ASSERT_EQ(lm->gameStatus(), GameState::Map);
  Icon(BoostType::ExtraMoves).ActivateBoost();
  EXPECT_TRUE(spy.spent.empty());
  BoostIcon& stripes = Icon(BoostType::Stripes);
  stripes.ActivateBoost();
  EXPECT_TRUE(stripes.check);
  EXPECT_EQ(lm->PreBoostCount(BoostType::Stripes), 2);
  stripes.ActivateBoost();  // already chosen: nothing more
  EXPECT_EQ(lm->PreBoostCount(BoostType::Stripes), 2);
  // The start applies the choice, takes one Stripes and clears the check mark.
  Start(LevelText("MODE 0\nSIZE 5/5\nLIMIT 0/20\nCOLOR LIMIT 5\nSTARS 10000/20000/30000\nGETSTARS 3\n", kPlain));
  EXPECT_EQ(spy.spent, std::vector<BoostType>{BoostType::Stripes});
  EXPECT_FALSE(stripes.check);
}

TEST_F(BoostRowTest, ABoostNoneOfWhichIsOwnedOpensTheShopForItsType) {
  Play("0/20");
  SaveManager::skills = std::vector<SkillItem>{};
  Icon(BoostType::Shovel).ActivateBoost();
  EXPECT_EQ(row->ActivatedBoost(), nullptr);
  ASSERT_NE(BoostShop::TryInstance(), nullptr);
  EXPECT_TRUE(BoostShop::TryInstance()->IsOpen());
  EXPECT_EQ(BoostShop::TryInstance()->boostType, BoostType::Shovel);
}

}  // namespace
}  // namespace KelvraMatch::test

namespace KelvraMatch::test {
namespace {

// A board boost released on a square: what it hits and what it sounds like. The piece and the
// obstacle of a square are hit each on its own (a square may hold both).
TEST_F(BoostRowTest, BoardBoostsHitPieceAndObstacleAndSoundAsTheyShould) {
  using kelvra::Sound;
  const struct {
    BoostType boost;
    std::vector<Sound> sounds;  // the boost's own sounds, in order
  } cases[] = {{BoostType::Shovel, {Sound::Shovel}},
               {BoostType::Bomb, {Sound::BoostBomb, Sound::Explosion}},
               {BoostType::SameColor, {Sound::BoostBomb, Sound::Explosion}}};
  const std::vector<std::string> rows = {"11 11 11 11 11", "11 11 11 11 11", "11 11 14 11 11", "11 11 11 11 11",
                                         "11 11 11 11 11"};
  for (const auto& c : cases) {
    SCOPED_TRACE(BoostTypeName(c.boost));
    Start(LevelText("MODE 0\nSIZE 5/5\nLIMIT 0/20\nCOLOR LIMIT 5\nSTARS 10000/20000/30000\nGETSTARS 3\n", rows));
    Square* solid = lm->GetSquare(2, 2);
    ASSERT_TRUE(solid && solid->IsHaveDestroybleObstacle());
    if (!solid->item) solid->GenItem(false);  // a piece standing on the block
    ASSERT_NE(solid->item, nullptr);
    const kelvra::Ref<Item> piece(solid->item);
    std::vector<Sound> heard;
    auto listen = kelvra::SoundBase::Instance().player().played().Connect([&](Sound s) {
      if (s == Sound::Shovel || s == Sound::BoostBomb || s == Sound::Explosion || s == Sound::Destroy ||
          s == Sound::SameColor)
        heard.push_back(s);
    });
    lm->ArmBoost(c.boost);
    const kelvra::Vec2 at = lm->SquareCanvasCenter(2, 2);
    kelvra::Input::PushPointerDown(at);
    te.Step();
    kelvra::Input::PushPointerUp(at);
    te.RunFor(1.5);
    EXPECT_FALSE(solid->IsHaveDestroybleObstacle()) << "the block under the piece stays";
    if (c.boost != BoostType::SameColor) EXPECT_TRUE(!piece || piece->destroying) << "the piece stays";
    ASSERT_GE(heard.size(), c.sounds.size());
    EXPECT_EQ(std::vector<Sound>(heard.begin(), heard.begin() + static_cast<long>(c.sounds.size())), c.sounds);
    lm->SetGameStatus(GameState::Map);
    te.Frames(2);
  }
}

// Only the limit type's extra shows in the row: extra moves on a moves level, extra time on a
// timed one.
TEST_F(BoostRowTest, OnlyTheLimitTypesExtraShows) {
  const struct {
    const char* limit;
    bool moves, time;
  } cases[] = {{"0/20", true, false}, {"1/60", false, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.limit);
    Play(c.limit);
    te.Frames(2);
    EXPECT_EQ(Icon(BoostType::ExtraMoves).node().ActiveInHierarchy(), c.moves);
    EXPECT_EQ(Icon(BoostType::ExtraTime).node().ActiveInHierarchy(), c.time);
    EXPECT_TRUE(Icon(BoostType::Bomb).node().ActiveInHierarchy());
    lm->SetGameStatus(GameState::Map);
    te.Frames(2);
  }
}

}  // namespace
}  // namespace KelvraMatch::test
