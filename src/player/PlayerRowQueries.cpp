/*
 * Builds the SQL text for reading and updating one player's row. Text values pass through
 * SqlLiteral, so a quote inside a name or a saved value stays part of the value instead of ending
 * it.
 */
#include "player/PlayerRowQueries.h"

namespace KelvraMatch::PlayerRowQueries {

std::string SqlLiteral(const std::string& text) {
  std::string out = "'";
  for (char c : text) {
    // Adds a second quote before the original one: O'Neil becomes 'O''Neil'.
    if (c == '\'') out += '\'';
    out += c;
  }
  out += '\'';
  return out;
}

std::string SelectRow(const std::string& userName) {
  return "SELECT * FROM playerData WHERE username = " + SqlLiteral(userName);
}

std::string UpdateBoost(const std::string& boostText, const std::string& userName) {
  return "UPDATE playerData SET boost = " + SqlLiteral(boostText) +
         " WHERE username = " + SqlLiteral(userName);
}

std::string UpdateLifes(int lifes, const std::string& lastChangedLife, const std::string& userName) {
  // std::to_string yields bare digits, perhaps with a minus sign, so the count needs no quoting.
  return "UPDATE playerData SET lifes = " + std::to_string(lifes) +
         ", lastChangedLife = " + SqlLiteral(lastChangedLife) +
         " WHERE username = " + SqlLiteral(userName);
}

std::string UpdateUnlimitedTime(const std::string& grantText, const std::string& userName) {
  return "UPDATE playerData SET unlimitedTime = " + SqlLiteral(grantText) +
         " WHERE username = " + SqlLiteral(userName);
}

}  // namespace KelvraMatch::PlayerRowQueries
