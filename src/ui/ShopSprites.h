#pragma once
#include <string>

#include "common/BoostType.h"

namespace KelvraMatch {

// Generated icons of the shops and boosts, registered on first use: a coin, a heart, a plus
// sign, a check mark and one picture per boost type (each with its own shape, so they read
// without colour).
namespace ShopSprites {
std::string Coin();
std::string Heart();
std::string Plus();
std::string Check();
std::string Boost(BoostType type);
}  // namespace ShopSprites

}  // namespace KelvraMatch
