#include <gtest/gtest.h>

#include <algorithm>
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

TEST(HintSearch, FindsEveryShapeOfThree) {
  // Every shape a chain of three can take: a middle square and two of its eight neighbours. As
  // sets of squares these are twenty (the four triangles of a 2 x 2 square have three middles each).
  std::vector<std::vector<TipCell>> shapes;
  const int d[8][2] = {{-1, -1}, {0, -1}, {1, -1}, {-1, 0}, {1, 0}, {-1, 1}, {0, 1}, {1, 1}};
  for (int i = 0; i < 8; ++i)
    for (int j = i + 1; j < 8; ++j) {
      std::vector<TipCell> cells = {{d[i][0], d[i][1]}, {0, 0}, {d[j][0], d[j][1]}};
      std::sort(cells.begin(), cells.end(), [](TipCell a, TipCell b) { return std::pair{a.row, a.col} < std::pair{b.row, b.col}; });
      const TipCell origin = cells[0];
      for (TipCell& c : cells) c = {c.col - origin.col, c.row - origin.row};
      if (std::find(shapes.begin(), shapes.end(), cells) == shapes.end()) shapes.push_back(cells);
    }
  ASSERT_EQ(shapes.size(), 20u);
  for (const auto& shape : shapes) {
    for (TipCell at : {TipCell{2, 2}, TipCell{0, 0}, TipCell{4, 4}}) {   // inside and at both corners
      std::vector<std::string> rows = {"0123401", "2340123", "4012340", "1234012", "3401234", "0123401", "2340123"};
      bool fits = true;
      for (TipCell c : shape) {
        const int col = at.col + c.col, row = at.row + c.row;
        if (col < 0 || row < 0 || col >= 7 || row >= 7) fits = false;
        else rows[row][col] = '5';
      }
      if (!fits) continue;
      SCOPED_TRACE(rows[0] + "/" + rows[1] + "/" + rows[2] + "/" + rows[3] + "/" + rows[4] + "/" + rows[5] + "/" + rows[6]);
      const TipGrid g = Grid(rows);
      const auto move = FindPossibleMove(g);
      ASSERT_TRUE(move.has_value());
      ExpectDrawable(g, *move);
      EXPECT_EQ(g.Color((*move)[0].col, (*move)[0].row), 5);
    }
  }
}

TEST(HintSearch, CagedPiecesCountButNotPiecesOnBlockers) {
  // A line of three caged pieces is a move (the chain damages the cages); three pieces on a
  // solid or growing square are not.
  TipGrid caged = Grid({"01234", "23401", "4ccc3", "12340", "34012"});
  EXPECT_TRUE(FindPossibleMove(caged).has_value());
  TipGrid blocked = Grid({"01234", "23401", "45553", "12340", "34012"});
  blocked.type[2 + 5 * 2] = SquareTypes::THRIVING;
  EXPECT_FALSE(FindPossibleMove(blocked).has_value());
  // A hint that may start on a free piece does.
  TipGrid oneCage = Grid({"01234", "23401", "4c003", "12340", "34012"});
  const auto move = FindPossibleMove(oneCage);
  ASSERT_TRUE(move.has_value());
  EXPECT_FALSE(oneCage.cage[(*move)[0].col + 5 * (*move)[0].row]);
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
