#pragma once
#include <string>

#include "board/LevelTypes.h"
#include "engine/core/Math.h"

namespace KelvraMatch {

// Generated pictures of the board: squares, pieces (each colour with its own shape), striped
// pieces, bombs, ingredients, block, cage, solid and growing layers, and the effects.
void EnsureBoardSprites();

kelvra::Color PieceColor(int color);
std::string PieceSprite(int color, ItemsTypes type, bool selected = false);
std::string IngredientSprite(int kind);
std::string LayerSprite(SquareTypes kind, bool second);

}  // namespace KelvraMatch
