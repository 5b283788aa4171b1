#pragma once

namespace KelvraMatch {

// Scripted sessions draw "long-move" and "moves-until" chains with the play bot's planner.
void InstallScriptBot(unsigned seed);

}  // namespace KelvraMatch
