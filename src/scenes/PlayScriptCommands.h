#pragma once

namespace KelvraMatch {

// Script commands for whole play sessions:
//   hint-move            drags the move the hint search found (the tutorial's move)
//   long-move            drags the longest chain on the board
//   moves-until PATH S   long chains, one after another, until the node shows (at most S seconds)
//   short-moves-until PATH S   the same with chains of three pieces
//   until-state STATE S  waits up to S seconds for the level state (Map, Playing, Win, GameOver, ...)
//   expect-state STATE   the level is in that state now
void RegisterPlayScriptCommands();

}  // namespace KelvraMatch
