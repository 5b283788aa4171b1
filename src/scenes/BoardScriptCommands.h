#pragma once

namespace KelvraMatch {

// Adds the script commands that drive the board: "chain C,R C,R ..." presses on the piece of
// square (C, R), drags through the centres of the next squares and releases; "chain-hold" keeps
// pressing; "chain-release" lets go.
void RegisterBoardScriptCommands();

}  // namespace KelvraMatch
