// The configuration document, boost settings and the version gate.
#include <gtest/gtest.h>

#include "engine/core/Log.h"
#include "online/GameConfigData.h"

namespace KelvraMatch {
namespace {

// FromJson returns the parsed configuration and also stores it in the static
// GameConfigData::config, which the version gate reads. The fixture clears that static after each
// test, so a document loaded by one test cannot decide the result of the next.
class GameConfigTest : public ::testing::Test {
 protected:
  void TearDown() override { GameConfigData::config.reset(); }
  kelvra::LogCapture log;
};

// Numbers in the text become enum values: type 3 is Bomb, type 15 is UnlimitedPlay1440 and
// boostType 0 is ExtraMoves.
TEST_F(GameConfigTest, FromJsonFillsEveryField) {
  auto c = GameConfigData::FromJson(R"({
    "versionSettings": [{"version": 40, "needUpdate": true}],
    "iapSettings": [{"id": "coins_100", "coinAmount": 100}],
    "shopItems": [{"type": 3, "count": 2, "price": 50, "description": "Two bombs"}],
    "skillSettings": [{"name": "Bomb", "type": 3, "category": 1, "description": "Boom"},
                      {"name": "Unlimited", "type": 15, "category": 0, "description": "Day"}],
    "defaultSkills": [{"boostType": 0, "count": 3}],
    "maxLeaderboardItemPerPage": 20,
    "unknownKey": {"ignored": true}
  })");
  ASSERT_EQ(GameConfigData::config, c);
  ASSERT_EQ(c->versionSettings.size(), 1u);
  EXPECT_TRUE(c->versionSettings[0].needUpdate);
  ASSERT_EQ(c->iapSettings.size(), 1u);
  EXPECT_EQ(c->iapSettings[0].id, "coins_100");
  EXPECT_EQ(c->iapSettings[0].coinAmount, 100);
  ASSERT_EQ(c->shopItems.size(), 1u);
  EXPECT_EQ(c->shopItems[0].type, BoostType::Bomb);
  EXPECT_EQ(c->shopItems[0].price, 50);
  ASSERT_NE(c->shopItems[0].GetSkillSetting(), nullptr);
  // "Boom" is the skill's own text, not the shop entry's "Two bombs": the item finds its skill
  // through the type 3 they share.
  EXPECT_EQ(c->shopItems[0].GetSkillSetting()->description, "Boom");
  EXPECT_EQ(c->GetSkillSetting(BoostType::UnlimitedPlay1440)->category, SkillCategory::Premium);
  EXPECT_EQ(c->GetSkillSetting(BoostType::Shovel), nullptr);
  ASSERT_EQ(c->defaultSkills.size(), 1u);
  EXPECT_EQ(c->defaultSkills[0].boostType, BoostType::ExtraMoves);
  EXPECT_EQ(c->defaultSkills[0].count, 3);
  EXPECT_EQ(c->maxLeaderboardItemPerPage, 20);
  // The document holds an unknown key, so this also proves that such keys are passed over without
  // a log line.
  EXPECT_TRUE(log.Lines().empty());
}

// Bad input costs just the part it touches, and FromJson still returns an object. In the mixed
// array, entry 0 has a string as its type and entry 1 is a bare 7; both are dropped and the third
// is kept, giving one item.
TEST_F(GameConfigTest, MalformedDocumentsGiveEmptyFieldsAndLogLines) {
  struct Case {
    const char* name;
    const char* text;
    std::size_t shopItems;
    const char* logged;
  } cases[] = {
      {"not JSON", "{oops", 0, "not a JSON object"},
      {"JSON array", "[1,2]", 0, "not a JSON object"},
      {"missing keys", "{}", 0, "missing \"shopItems\""},
      {"key of wrong type", R"({"shopItems": 5})", 0, "\"shopItems\" is not an array"},
      {"entry of wrong shape skipped",
       R"({"shopItems": [{"type": "Bomb"}, 7, {"type": 3, "count": 1}]})", 1,
       "skipped malformed \"shopItems\" entry 0"},
      {"number out of range skipped", R"({"shopItems": [{"price": 1e40}]})", 0,
       "skipped malformed"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Two cases expect the same message, so a line left over from the first would satisfy the
    // second.
    log.Clear();
    auto config = GameConfigData::FromJson(c.text);
    ASSERT_NE(config, nullptr);
    EXPECT_EQ(config->shopItems.size(), c.shopItems);
    EXPECT_TRUE(log.Contains(c.logged));
  }
}

// The type is the one field set here, so both answers must follow from it alone; a type that is
// not unlimited play gives 0 minutes.
TEST(SkillSetting, UnlimitedPlayAndParameter) {
  struct Case {
    BoostType type;
    bool unlimited;
    int minutes;
  } cases[] = {
      {BoostType::UnlimitedPlay15, true, 15},   {BoostType::UnlimitedPlay30, true, 30},
      {BoostType::UnlimitedPlay60, true, 60},   {BoostType::UnlimitedPlay180, true, 180},
      {BoostType::UnlimitedPlay360, true, 360}, {BoostType::UnlimitedPlay1440, true, 1440},
      {BoostType::Bomb, false, 0},              {BoostType::SameColor, false, 0},
      {BoostType::None, false, 0},              {static_cast<BoostType>(8), false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.type));
    SkillSetting s;
    s.type = c.type;
    EXPECT_EQ(s.IsUnlimitedPlay(), c.unlimited);
    EXPECT_EQ(s.GetParameter(), c.minutes);
  }
}

// Of the entries with a version not below the build, the lowest one decides, whatever the order of
// the list. For build 39 with entries 41 (false) and 40 (true), both qualify and 40 wins, so an
// update is needed. A build above every entry needs none.
TEST(GameVersion, LowestEntryAtOrAboveTheBuildDecides) {
  using V = std::vector<VersionSetting>;
  struct Case {
    const char* name;
    V settings;
    int build;
    bool needUpdate;
  } cases[] = {
      {"own entry decides", {{38, true}, {40, true}, {41, false}}, 40, true},
      {"own entry says no", {{38, true}, {40, false}, {41, true}}, 40, false},
      {"last of equal entries wins", {{40, true}, {40, false}}, 40, false},
      {"last of equal entries wins (other order)", {{40, false}, {40, true}}, 40, true},
      {"older build uses next entry", {{41, false}, {40, true}}, 39, true},
      {"newer than every entry", {{38, true}, {39, true}}, 40, false},
      {"no entries", {}, 40, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(GameVersion::IsGameNeedUpdate(c.settings, c.build), c.needUpdate);
  }
}

TEST_F(GameConfigTest, VersionGateLogsItsAnswer) {
  GameConfigData::FromJson(R"({"versionSettings": [{"version": 40, "needUpdate": true}]})");
  log.Clear();
  EXPECT_TRUE(GameVersion::IsGameNeedUpdate());
  EXPECT_TRUE(log.Contains("Need update: True, current version: 40"));
  // Without a configuration the gate answers no. The log is not cleared in between, but the
  // expected text differs in "False", so the earlier line cannot match.
  GameConfigData::config.reset();
  EXPECT_FALSE(GameVersion::IsGameNeedUpdate());
  EXPECT_TRUE(log.Contains("Need update: False, current version: 40"));
}

}  // namespace
}  // namespace KelvraMatch
