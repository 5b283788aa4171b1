#include "BotBoard.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <string>

namespace KelvraMatch {

namespace {

std::vector<std::string> Split(std::string_view text, char sep) {
  std::vector<std::string> out;
  std::string cur;
  for (char ch : text) {
    if (ch == sep) {
      out.push_back(cur);
      cur.clear();
    } else {
      cur.push_back(ch);
    }
  }
  out.push_back(cur);
  return out;
}

std::vector<std::string> Tokens(const std::string& row) {
  std::vector<std::string> out;
  std::string cur;
  for (char ch : row) {
    if (std::isspace(static_cast<unsigned char>(ch))) {
      if (!cur.empty()) out.push_back(cur);
      cur.clear();
    } else {
      cur.push_back(ch);
    }
  }
  if (!cur.empty()) out.push_back(cur);
  return out;
}

int NumberAt(const std::string& t, std::size_t& i) {
  int v = 0;
  while (i < t.size() && std::isdigit(static_cast<unsigned char>(t[i]))) v = v * 10 + (t[i++] - '0');
  return v;
}

BotCell ParseToken(const std::string& t) {
  BotCell c;
  c.ground = SquareTypes::EMPTY;
  std::size_t i = 1;
  switch (t[0]) {
    case '#': c.ground = SquareTypes::NONE; return c;
    case '.': return c;
    case 'S': c.ground = SquareTypes::SOLIDBLOCK; c.layers = 1; return c;
    case 'U': c.ground = SquareTypes::UNDESTROYABLE; c.layers = 1; return c;
    case 'G': c.ground = SquareTypes::THRIVING; c.layers = 1; return c;
    case 'I':
      c.hasPiece = true;
      c.kind = ItemsTypes::INGREDIENT;
      c.colour = 1000 + NumberAt(t, i);
      break;
    default:
      if (t[0] >= 'a' && t[0] <= 'f') {
        c.hasPiece = true;
        c.colour = t[0] - 'a';
      }
      break;
  }
  while (i < t.size()) {
    const char m = t[i++];
    switch (m) {
      case 'b': c.ground = SquareTypes::BLOCK; c.layers = 1; break;
      case 'B': c.ground = SquareTypes::BLOCK; c.layers = 2; break;
      case 'c': c.ground = SquareTypes::WIREBLOCK; c.layers = 1; c.cageHp = NumberAt(t, i); break;
      case 'v': c.kind = ItemsTypes::VERTICAL_STRIPPED; break;
      case 'h': c.kind = ItemsTypes::HORIZONTAL_STRIPPED; break;
      case 'x': c.kind = ItemsTypes::BOMB; c.bombTimer = NumberAt(t, i); break;
      default: break;
    }
  }
  return c;
}

}  // namespace

BotBoard ParseBotBoard(std::string_view text) {
  BotBoard b;
  std::vector<std::vector<std::string>> rows;
  for (const std::string& r : Split(text, '/')) {
    auto tokens = Tokens(r);
    if (!tokens.empty()) rows.push_back(std::move(tokens));
  }
  int cols = 0;
  for (auto& r : rows) cols = std::max<int>(cols, static_cast<int>(r.size()));
  b.Resize(cols, static_cast<int>(rows.size()));
  for (int row = 0; row < b.rows; ++row)
    for (int col = 0; col < static_cast<int>(rows[static_cast<std::size_t>(row)].size()); ++col)
      b.At(col, row) = ParseToken(rows[static_cast<std::size_t>(row)][static_cast<std::size_t>(col)]);
  return b;
}

}  // namespace KelvraMatch
