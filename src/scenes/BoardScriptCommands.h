#pragma once

namespace KelvraMatch {

// Adds the script commands that drive the board: "chain C,R C,R ..." presses on the piece of
// square (C, R), drags through the centres of the next squares and releases; "chain-hold" keeps
// pressing; "chain-release" lets go; "play-chains N" draws the longest chain on the board up to N
// times, until the level is won or lost.
void RegisterBoardScriptCommands();

}  // namespace KelvraMatch
