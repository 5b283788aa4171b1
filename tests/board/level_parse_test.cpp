#include <gtest/gtest.h>

#include "board/LevelData.h"
#include "board/SquareKinds.h"

namespace KelvraMatch {
namespace {

// The position is the kind number that COLLECT ITEMS uses: 0 is Acorn, 1 is Cherry.
const std::vector<CollectedIngredients> kDefs = {{"Acorn", "ingr/0", false, 0}, {"Cherry", "ingr/1", false, 0}};

// SIZE is columns/rows. The refusal cases below address these lines by number (MODE is 1, LIMIT 3,
// STARS 5, the layout 6 and 7), so inserting a line here shifts their edits and expected messages.
const char* kBase =
    "MODE 3\n"
    "SIZE 3/2\n"
    "LIMIT 0/25\n"
    "COLOR LIMIT 5\n"
    "STARS 100/200/300\n"
    "06 13 61\n"
    "31 21 11\n";

TEST(SquareKinds, CellDigitsPlaceTheDocumentedLayers) {
  using T = SquareTypes;
  // Each pair is a kind and its number of layers; nullopt means the digit places nothing in that
  // layer. Digit 6, for example, is BLOCK with 2 layers, and digit 9 places nothing in either.
  const struct {
    int digit;
    std::optional<std::pair<T, int>> ground, obstacle;
  } cases[] = {
      {0, std::pair{T::NONE, 0}, std::nullopt},
      {1, std::pair{T::EMPTY, 0}, std::nullopt},
      {2, std::pair{T::BLOCK, 1}, std::nullopt},
      {3, std::nullopt, std::pair{T::WIREBLOCK, 1}},
      {4, std::nullopt, std::pair{T::SOLIDBLOCK, 1}},
      {5, std::nullopt, std::pair{T::SOLIDBLOCK, 2}},
      {6, std::pair{T::BLOCK, 2}, std::nullopt},
      {7, std::nullopt, std::pair{T::UNDESTROYABLE, 1}},
      {8, std::nullopt, std::pair{T::THRIVING, 1}},
      {9, std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.digit);
    const auto g = GroundOfDigit(c.digit);
    const auto o = ObstacleOfDigit(c.digit);
    // These must stop the test on a mismatch, because the comparisons below dereference the
    // expected value whenever the parsed one is present.
    ASSERT_EQ(g.has_value(), c.ground.has_value());
    ASSERT_EQ(o.has_value(), c.obstacle.has_value());
    if (g) EXPECT_EQ(std::pair(g->kind, g->layers), *c.ground);
    if (o) EXPECT_EQ(std::pair(o->kind, o->layers), *c.obstacle);
  }
  // The two-layer digits are no kinds of their own: they read as the kind they place.
  EXPECT_EQ(KindOf(T::DOUBLEBLOCK).type, T::EMPTY);
  EXPECT_TRUE(KindOf(T::WIREBLOCK).holdsPiece);
  EXPECT_FALSE(KindOf(T::UNDESTROYABLE).breakable);
}

TEST(LevelParse, ReadsEveryLineKindWithLfOrCrLf) {
  std::string crlf;
  for (char c : std::string(kBase)) {
    // Puts a CR before every LF, which gives the same level with the other line ending.
    if (c == '\n') crlf += '\r';
    crlf += c;
  }
  for (const std::string& text : {std::string(kBase), crlf}) {
    SCOPED_TRACE(text.find('\r') != std::string::npos ? "CR LF" : "LF");
    // A fresh object for each ending, so the second parse cannot pass on values left by the first.
    LevelData d;
    ASSERT_EQ(ParseLevelText(text, kDefs, d), std::nullopt);
    EXPECT_EQ(d.target, Target::BLOCKS);
    EXPECT_EQ(d.maxCols, 3);
    EXPECT_EQ(d.maxRows, 2);
    // "COLOR LIMIT " is not a limit line: the moves stay 25.
    EXPECT_EQ(d.limitType, LIMIT::MOVES);
    EXPECT_EQ(d.Limit, 25);
    EXPECT_EQ(d.colorLimit, 5);
    EXPECT_EQ(d.star3, 300);
    EXPECT_EQ(d.Cell(0, 0), (SquareBlocks{0, 6}));   // hole
    EXPECT_EQ(d.Cell(1, 0), (SquareBlocks{1, 3}));   // ordinary square with a cage
    EXPECT_EQ(d.Cell(2, 0), (SquareBlocks{6, 1}));   // two block layers
    EXPECT_EQ(d.Cell(0, 1), (SquareBlocks{3, 1}));   // ordinary square, no cage
    EXPECT_EQ(d.targetBlocks, 2 + 1);                // "61" counts 2, "21" counts 1
    EXPECT_EQ(d.TargetCages, 1);                     // only "13"; "31" is no cage
    EXPECT_TRUE(d.levelLoaded);
  }
}

TEST(LevelParse, CollectEntriesFollowTheGoalKind) {
  LevelData collect;
  // Three counts meet two definitions, so the 5 is dropped. ITEMS 1/0 then binds count 3 to kind
  // 1, Cherry, and count 4 to kind 0, Acorn.
  ASSERT_EQ(ParseLevelText("MODE 1\nSIZE 1/1\nCOLLECT COUNT 3/4/5\nCOLLECT ITEMS 1/0\n11\n", kDefs, collect), std::nullopt);
  // Only as many entries as the game script defines ingredients; ITEMS rebinds by kind.
  ASSERT_EQ(collect.ingrTarget.size(), 2u);
  EXPECT_EQ(collect.ingrTarget[0].count, 3);
  EXPECT_EQ(collect.ingrTarget[0].name, "Cherry");
  EXPECT_TRUE(collect.ingrTarget[0].check);
  EXPECT_EQ(collect.ingrTarget[1].name, "Acorn");

  LevelData items;
  // For an items goal the numbers are colours counted from 0, while the enumerators count from 1:
  // 4 becomes Item5 and 0 becomes Item1. No ingredient name is bound.
  ASSERT_EQ(ParseLevelText("MODE 2\nSIZE 1/1\nCOLLECT COUNT 7/8\nCOLLECT ITEMS 4/0\n11\n", kDefs, items), std::nullopt);
  ASSERT_EQ(items.ingrTarget.size(), 2u);
  EXPECT_EQ(items.ingrTarget[1].name, "");
  EXPECT_EQ(items.collectItems[0], CollectItems::Item5);
  EXPECT_EQ(items.collectItems[1], CollectItems::Item1);
}

TEST(LevelParse, UnmentionedFieldsKeepThePreviousLevelsValues) {
  LevelData d;
  ASSERT_EQ(ParseLevelText("MODE 4\nSIZE 1/1\nCAGE 5\nBOMBS 2/9\n13\n", kDefs, d), std::nullopt);
  // The second text has no CAGE or BOMBS line, so 5, 2 and 9 remain from the first. A caller that
  // wants no carry-over has to pass a new LevelData.
  ASSERT_EQ(ParseLevelText("MODE 4\nSIZE 1/1\n13\n", kDefs, d), std::nullopt);
  EXPECT_EQ(d.cageHP, 5);
  EXPECT_EQ(d.bombsCollect, 2);
  EXPECT_EQ(d.bombTimer, 9);
}

TEST(LevelParse, RefusesDamagedFilesAndKeepsTheLevelUnchanged) {
  const struct {
    const char* name;
    const char* text;
  } cases[] = {
      {"non-numeric value", "MODE x\nSIZE 1/1\n11\n"},
      {"short value list", "MODE 3\nSIZE 2\n11 11\n"},
      {"short limit", "MODE 3\nSIZE 1/1\nLIMIT 0\n11\n"},
      {"short row", "MODE 3\nSIZE 2/1\n11\n"},
      {"too many cells", "MODE 3\nSIZE 2/1\n11 11 11\n"},
      {"too many rows", "MODE 3\nSIZE 1/1\n11\n11\n"},
      {"missing row", "MODE 3\nSIZE 1/2\n11\n"},
      {"one-character cell", "MODE 3\nSIZE 2/1\n1 11\n"},
      {"letter in a cell", "MODE 3\nSIZE 1/1\n1a\n"},
      {"score level without GETSTARS", "MODE 0\nSIZE 1/1\n11\n"},
      {"GETSTARS out of range", "MODE 0\nSIZE 1/1\nGETSTARS 4\n11\n"},
      {"unknown goal", "MODE 9\nSIZE 1/1\n11\n"},
      {"huge board", "MODE 3\nSIZE 4000/4000\n11\n"},
      {"seven colour entries", "MODE 2\nSIZE 1/1\nCOLLECT COUNT 1/1/1/1/1/1/1\n11\n"},
      {"unknown ingredient", "MODE 1\nSIZE 1/1\nCOLLECT COUNT 1\nCOLLECT ITEMS 7\n11\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    LevelData d;
    // Loads a valid level first, so that a refusal which had already written part of the bad text
    // would show up in the comparisons below.
    ASSERT_EQ(ParseLevelText(kBase, kDefs, d), std::nullopt);
    const LevelData before = d;
    const auto err = ParseLevelText(c.text, kDefs, d);
    ASSERT_TRUE(err.has_value());
    EXPECT_FALSE(err->empty());
    EXPECT_EQ(d.target, before.target);
    EXPECT_EQ(d.maxCols, before.maxCols);
    EXPECT_EQ(d.levelSquaresFile, before.levelSquaresFile);
  }
}

// kBase with one line replaced (1-based line number) or, with an empty `with`, removed.
std::string Edit(std::string text, int line, const std::string& with) {
  // Skips line - 1 line ends, then cuts up to and including the next one. The line must exist and
  // end in a newline, because a failed find plus 1 wraps round to 0.
  std::size_t start = 0;
  for (int i = 1; i < line; ++i) start = text.find('\n', start) + 1;
  const std::size_t end = text.find('\n', start) + 1;
  return text.replace(start, end - start, with.empty() ? "" : with + "\n");
}

TEST(LevelParse, RefusesMeaninglessValuesNamingTheLine) {
  const std::string blocks = kBase;                                          // MODE 3 on line 1
  const std::string cages = Edit(blocks, 1, "MODE 4");
  const std::string items = Edit(blocks, 1, "MODE 2\nCOLLECT COUNT 5/5\nCOLLECT ITEMS 0/1");  // lines 1-3
  const struct {
    const char* name;
    std::string text;
    const char* error;  // the start of the refusal
  } cases[] = {
      {"no moves", Edit(blocks, 3, "LIMIT 0/0"), "line 3: LIMIT 0"},
      {"negative seconds", Edit(blocks, 3, "LIMIT 1/-30"), "line 3: LIMIT -30"},
      {"star score of 0", Edit(blocks, 5, "STARS 0/200/300"), "line 5: STARS scores must be above 0"},
      {"stars descending", Edit(blocks, 5, "STARS 300/200/100"), "line 5: STARS scores must ascend"},
      {"two equal stars", Edit(blocks, 5, "STARS 100/100/300"), "line 5: STARS scores must ascend"},
      {"cage of strength 0", Edit(blocks, 5, "STARS 100/200/300\nCAGE 0"), "line 6: CAGE strength 0"},
      {"no bombs to collect", Edit(Edit(blocks, 1, "MODE 5"), 5, "STARS 100/200/300\nBOMBS 0/9"), "line 6: BOMBS count 0"},
      {"bomb timer below 1", Edit(Edit(blocks, 1, "MODE 5"), 5, "STARS 100/200/300\nBOMBS 3/-1"), "line 6: BOMBS timer -1"},
      {"collect count of 0", Edit(items, 2, "COLLECT COUNT 5/0"), "line 2: COLLECT COUNT 0"},
      {"blocks goal without blocks", Edit(Edit(blocks, 6, "06 13 11"), 7, "31 11 11"),
       "line 1: a blocks goal needs block squares"},
      {"cages goal without cages", Edit(cages, 6, "06 11 61"), "line 1: a cages goal needs cages"},
      {"collect goal without entries", Edit(blocks, 1, "MODE 1"), "line 1: a collect goal needs"},
      {"items goal without entries", Edit(blocks, 1, "MODE 2"), "line 1: an items goal needs"},
      {"items entry without a colour", Edit(items, 3, "COLLECT ITEMS 0"), "line 3: every \"COLLECT COUNT \" entry"},
      {"items colour outside the colour limit", Edit(Edit(items, 3, "COLLECT ITEMS 0/3"), 6, "COLOR LIMIT 3"),
       "line 3: COLLECT ITEMS colour 3 is not in play"},
      // A cage counted toward the goal but never placed: the level could not be won.
      {"cage on a hole", Edit(cages, 6, "03 13 61"), "line 6: layout cell \"03\" puts a cage where no cage can stand"},
      {"cage on a wire ground", Edit(cages, 6, "33 13 61"), "line 6: layout cell \"33\" puts a cage"},
      {"cage on a ground without layers", Edit(cages, 7, "31 21 93"), "line 7: layout cell \"93\" puts a cage"},
      {"no square to play on", Edit(Edit(blocks, 6, "01 00 09"), 7, "05 02 00"), "line 6: the layout has no square"},
      {"file over the size cap", blocks + std::string(kMaxLevelFileBytes, '\n'), "the file has"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    LevelData d;
    ASSERT_EQ(ParseLevelText(kBase, kDefs, d), std::nullopt);
    const LevelData before = d;
    const auto err = ParseLevelText(c.text, kDefs, d);
    ASSERT_TRUE(err.has_value()) << c.text;
    EXPECT_EQ(err->rfind(c.error, 0), 0u) << *err;
    EXPECT_EQ(d.levelSquaresFile, before.levelSquaresFile);
    EXPECT_EQ(d.Limit, before.Limit);
  }
}

TEST(LevelParse, CagesOnBlockGroundsKeepTheirBlocksAndCount) {
  LevelData d;
  ASSERT_EQ(ParseLevelText(Edit(Edit(kBase, 1, "MODE 4"), 6, "23 13 63"), kDefs, d), std::nullopt);
  EXPECT_EQ(d.TargetCages, 3);
  EXPECT_EQ(d.targetBlocks, 1 + 2 + 1);  // "23", "63" and the "21" of the next row
}

TEST(LevelParse, AcceptsAUtf8ByteOrderMark) {
  LevelData d;
  // The three bytes stand directly before MODE, so the first line is read correctly only if they
  // are skipped.
  ASSERT_EQ(ParseLevelText("\xEF\xBB\xBF" + std::string(kBase), kDefs, d), std::nullopt);
  EXPECT_EQ(d.target, Target::BLOCKS);
  // A mark anywhere else is still an unreadable line.
  EXPECT_TRUE(ParseLevelText(std::string(kBase) + "\xEF\xBB\xBF\n", kDefs, d).has_value());
}

TEST(LevelParse, ShippedLevelsAllParse) {
  EXPECT_GE(CountLevels(false), 60);
  EXPECT_GE(CountLevels(true), 20);
  for (bool tournament : {false, true}) {
    // Has no upper bound: the first number without a resource ends the loop, so levels after a gap
    // in the numbering are not parsed here. If even level 1 is missing, the check on n fails.
    for (int n = 1;; ++n) {
      auto text = ReadTextResource(LevelResourceName(tournament, n));
      if (!text) {
        EXPECT_GT(n, 1) << "no levels found";
        break;
      }
      SCOPED_TRACE(LevelResourceName(tournament, n));
      LevelData d;
      // Four definitions make kinds 0 to 3 known. With fewer, a level naming a higher kind would
      // be refused, as kind 7 is above with kDefs.
      EXPECT_EQ(ParseLevelText(*text, {{"a", "", false, 0}, {"b", "", false, 0}, {"c", "", false, 0}, {"d", "", false, 0}}, d),
                std::nullopt);
    }
  }
}

}  // namespace
}  // namespace KelvraMatch
