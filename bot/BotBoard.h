#pragma once
#include <cstdint>
#include <string_view>
#include <vector>

#include "board/LevelTypes.h"

namespace KelvraMatch {

// What the bot knows about one square: read from the live board before each move, or written by
// hand in a test. Plain data, so the planner does not depend on the board's scene objects.
struct BotCell {
  SquareTypes ground = SquareTypes::NONE;  // current kind of the square (NONE: a hole)
  int layers = 0;                          // obstacle layers left (block, solid, cage, growth)
  int cageHp = 0;                          // hit points of a cage (WIREBLOCK)
  bool hasPiece = false;
  int colour = -1;                         // the piece's colour; ingredients 1000 + kind
  ItemsTypes kind = ItemsTypes::NONE;
  int bombTimer = 0;                       // moves a bomb may still survive
  bool pendingKind = false;                // the piece is about to change kind

  bool Chainable() const {
    return hasPiece && kind != ItemsTypes::INGREDIENT && kind != ItemsTypes::CHOCOBOMB && colour >= 0 &&
           colour < 1000;
  }
};

struct BotPos {
  int col = 0, row = 0;
  bool operator==(const BotPos&) const = default;
};

// The board and the level's goal as the bot sees them.
struct BotBoard {
  int cols = 0, rows = 0;
  std::vector<BotCell> cells;  // row-major, index col + cols * row, row 0 on top

  Target target = Target::SCORE;
  std::vector<int> collectLeft;     // COLLECT and ITEMS: count still needed per entry
  std::vector<int> collectColour;   // ITEMS: piece colour each entry asks for (-1: none)
  int blocksLeft = 0;
  int cagesLeft = 0;
  int bombsLeft = 0;
  int score = 0;
  int scoreNeeded = 0;              // the score the goal asks for (SCORE) or star 1
  int movesLeft = 0;
  int extraItemEvery = 6;           // a striped piece is earned every this many chained pieces

  bool Inside(int col, int row) const { return col >= 0 && row >= 0 && col < cols && row < rows; }
  BotCell& At(int col, int row) { return cells[static_cast<std::size_t>(col + cols * row)]; }
  const BotCell& At(int col, int row) const { return cells[static_cast<std::size_t>(col + cols * row)]; }
  const BotCell& At(BotPos p) const { return At(p.col, p.row); }
  void Resize(int c, int r) {
    cols = c;
    rows = r;
    cells.assign(static_cast<std::size_t>(c * r), BotCell{});
  }
};

// A small text form of a board for tests: rows top to bottom separated by '/', one cell a
// token separated by blanks. A token is a piece letter, optionally followed by markers:
//   a..f      a piece of colour 0..5        .   an empty square          #  a hole
//   S         a solid block (no piece)      U   an undestroyable block   G  a growing block
//   I0..I3    an ingredient of that kind
// markers after a piece letter: b / B one or two block layers, c<n> a cage of n hit points,
// v / h a vertical or horizontal striped piece, x<n> a bomb with n moves left.
// Example: "a ab b / ac2 a bv / . # S"
BotBoard ParseBotBoard(std::string_view text);

}  // namespace KelvraMatch
