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

namespace kelvra { class Node; class Text; }

namespace KelvraMatch {

// A text label on a board object: its node cancels the board's world scale, so the label keeps
// its pixel size (boxPx, sizePx) while it moves with its parent; offset is in the parent's units.
kelvra::Text& WorldLabel(kelvra::Node& parent, const std::string& name, const std::string& text, int sizePx,
                         kelvra::Vec2 offset, kelvra::Vec2 boxPx, kelvra::Color color);

}  // namespace KelvraMatch
