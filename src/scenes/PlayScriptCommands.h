#pragma once
#include <functional>
#include <utility>
#include <vector>

namespace KelvraMatch {

// Script commands for whole play sessions:
//   hint-move            drags the move the hint search found (the tutorial's move)
//   long-move            drags the longest chain on the board
//   moves-until PATH S   long chains, one after another, until the node shows (at most S seconds)
//   short-moves-until PATH S   the same with chains of three pieces
//   until-state STATE S  waits up to S seconds for the level state (Map, Playing, Win, GameOver, ...)
//   expect-state STATE   the level is in that state now
//   expect-usable PATH / expect-unusable PATH   a button can (cannot) be pressed
//   expect-audio SOUND MUSIC   the players' volumes, 0 or 1
//   expect-color PATH R,G,B    a text's colour
//   until-text PATH S TEXT     waits up to S seconds until the text there reads TEXT
void RegisterPlayScriptCommands();

// What "long-move" and "moves-until" draw: the squares (col, row) of a chain on the live board.
// The program may install a smarter player than the longest chain (the play bot's planner).
using ScriptMovePicker = std::function<std::vector<std::pair<int, int>>()>;
void SetScriptMovePicker(ScriptMovePicker picker);

class LevelManager;
// The squares of the chain those commands would draw now: the installed player's, or the longest.
std::vector<std::pair<int, int>> ScriptMoveCells(LevelManager& lm);

}  // namespace KelvraMatch
