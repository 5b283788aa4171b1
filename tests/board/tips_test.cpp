#include <gtest/gtest.h>

#include <cmath>

#include "board/TipsManager.h"

namespace KelvraMatch {
namespace {

// Rows of digits (a colour), '.' an empty square, 'c' a cage holding colour 0, '#' a solid block.
TipGrid Grid(const std::vector<std::string>& rows) {
  TipGrid g;
  g.rows = static_cast<int>(rows.size());
  g.cols = static_cast<int>(rows[0].size());
  g.colors = 6;
  for (const auto& row : rows)
    for (char ch : row) {
      g.color.push_back(ch >= '0' && ch <= '9' ? ch - '0' : (ch == 'c' ? 0 : -1));
      g.cage.push_back(ch == 'c');
      g.type.push_back(ch == '#' ? SquareTypes::SOLIDBLOCK : (ch == 'c' ? SquareTypes::WIREBLOCK : SquareTypes::EMPTY));
    }
  return g;
}

// A hint must be a chain the player can draw: one colour, each cell next to the one before.
void ExpectDrawable(const TipGrid& g, const std::array<TipCell, 3>& cells) {
  const int k = g.Color(cells[0].col, cells[0].row);
  EXPECT_GE(k, 0);
  EXPECT_FALSE(g.cage[cells[0].col + g.cols * cells[0].row]);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(g.Color(cells[i].col, cells[i].row), k);
  // Some order of the three cells links them as neighbours in the eight directions.
  auto near = [](TipCell a, TipCell b) { return std::abs(a.col - b.col) <= 1 && std::abs(a.row - b.row) <= 1 && !(a == b); };
  const bool linked = (near(cells[0], cells[1]) && near(cells[1], cells[2])) ||
                      (near(cells[0], cells[2]) && near(cells[2], cells[1])) ||
                      (near(cells[1], cells[0]) && near(cells[0], cells[2]));
  EXPECT_TRUE(linked);
}

TEST(HintSearch, FindsDrawableMovesAndNothingOnDeadBoards) {
  const struct {
    const char* name;
    std::vector<std::string> rows;
    bool found;
  } cases[] = {
      // The base board has no two equal neighbours in any direction: colour (col + 2 row) mod 5.
      {"dead board", {"01234", "23401", "40123", "12340", "34012"}, false},
      {"dead board with solid blocks", {"01#34", "2340#", "40123", "#2340", "34012"}, false},
      {"row of three", {"01234", "23401", "40003", "12340", "34012"}, true},
      {"column of three", {"01234", "25401", "45123", "15340", "34012"}, true},
      {"diagonal", {"51234", "25401", "40523", "12340", "34012"}, true},
      {"bent", {"05234", "23551", "40123", "12340", "34012"}, true},
      {"three around a square", {"01234", "23501", "45153", "12340", "34012"}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const TipGrid g = Grid(c.rows);
    const auto move = FindPossibleMove(g);
    EXPECT_EQ(move.has_value(), c.found);
    if (move) ExpectDrawable(g, *move);
  }
}

TEST(HintSearch, TriesColoursInOrder) {
  // A colour-5 line and a colour-1 line: colour 1 is searched first.
  const TipGrid g = Grid({"55534", "23401", "40123", "12340", "11112"});
  const auto move = FindPossibleMove(g);
  ASSERT_TRUE(move.has_value());
  EXPECT_EQ(g.Color((*move)[0].col, (*move)[0].row), 1);
}

}  // namespace
}  // namespace KelvraMatch
