#pragma once
#include <string>

namespace KelvraMatch {

// The four statements on the player's row of table playerData. Text values are written as SQL
// string literals with every single quote doubled; the life count is a plain decimal integer.
// These are the only shapes the server's statement endpoint accepts.
namespace PlayerRowQueries {

// 'text' with each ' doubled.
std::string SqlLiteral(const std::string& text);

// SELECT * FROM playerData WHERE username = '...'
std::string SelectRow(const std::string& userName);
// UPDATE playerData SET boost = '...' WHERE username = '...'
std::string UpdateBoost(const std::string& boostText, const std::string& userName);
// UPDATE playerData SET lifes = N, lastChangedLife = '...' WHERE username = '...'
std::string UpdateLifes(int lifes, const std::string& lastChangedLife, const std::string& userName);
// UPDATE playerData SET unlimitedTime = '...' WHERE username = '...'
std::string UpdateUnlimitedTime(const std::string& grantText, const std::string& userName);

}  // namespace PlayerRowQueries
}  // namespace KelvraMatch
