#include "scenes/BoardScriptCommands.h"

#include "board/LevelManager.h"
#include "engine/app/ScriptPlayer.h"
#include "engine/core/Input.h"

#include <cstdlib>

namespace KelvraMatch {

using kelvra::Vec2;

namespace {

// "chain C,R C,R ...": waits until the board takes input, then presses on the first square's
// piece, moves through the next squares' centres and releases (or, with hold, keeps pressing).
void ChainCommand(kelvra::ScriptContext& ctx, const kelvra::ScriptLine& line, bool hold) {
  std::vector<std::pair<int, int>> cells;
  for (const auto& arg : line.args) {
    auto p = kelvra::ScriptPlayer::ParsePoint(arg);
    if (!p) return ctx.Fail("\"" + arg + "\" is not a square C,R");
    cells.emplace_back(static_cast<int>(p->x), static_cast<int>(p->y));
  }
  if (cells.empty()) return ctx.Fail("no squares given");
  ctx.WaitUntil([] { return LevelManager::THIS && LevelManager::THIS->AcceptsInput(); }, 60.0, [] {
    auto* lm = LevelManager::THIS;
    return lm ? std::string("the board is in state ") + GameStateName(lm->gameStatus()) +
                    (lm->DragBlocked() ? ", moves blocked" : "")
              : std::string("no board in this scene");
  });
  ctx.Then([cells, hold](kelvra::ScriptContext& c) {
    auto* lm = LevelManager::THIS;
    if (!lm) return c.Fail("no board in this scene");
    std::vector<Vec2> pts;
    for (auto [col, row] : cells) {
      if (col < 0 || row < 0 || col >= lm->maxCols || row >= lm->maxRows)
        return c.Fail("square " + std::to_string(col) + "," + std::to_string(row) + " is off the board");
      pts.push_back(lm->SquareCanvasCenter(col, row));
    }
    if (!hold) return c.Drag(pts);
    c.PointerDown(pts[0]);
    for (std::size_t i = 1; i < pts.size(); ++i) c.PointerMove(pts[i]);
    c.WaitFrames(2);
  });
}

}  // namespace

void RegisterBoardScriptCommands() {
  if (kelvra::ScriptPlayer::HasCommand("chain")) return;
  kelvra::ScriptPlayer::RegisterCommand(
      "chain", [](kelvra::ScriptContext& ctx, const kelvra::ScriptLine& line) { ChainCommand(ctx, line, false); });
  // "chain-hold C,R ...": the same without releasing (to look at a chain being drawn);
  // "chain-release" lets go where the pointer is.
  kelvra::ScriptPlayer::RegisterCommand(
      "chain-hold", [](kelvra::ScriptContext& ctx, const kelvra::ScriptLine& line) { ChainCommand(ctx, line, true); });
  kelvra::ScriptPlayer::RegisterCommand("chain-release", [](kelvra::ScriptContext& ctx, const kelvra::ScriptLine&) {
    ctx.PointerUp(kelvra::Input::PointerPosition());
  });
  // "until-playing SECONDS": waits until the level is being played and takes moves.
  kelvra::ScriptPlayer::RegisterCommand("until-playing", [](kelvra::ScriptContext& ctx, const kelvra::ScriptLine& line) {
    const double seconds = line.args.empty() ? 30.0 : std::atof(line.args[0].c_str());
    ctx.WaitUntil([] { return LevelManager::THIS && LevelManager::THIS->AcceptsInput(); }, seconds, [] {
      auto* lm = LevelManager::THIS;
      return lm ? std::string("the board is in state ") + GameStateName(lm->gameStatus()) : std::string("no board");
    });
  });
}

}  // namespace KelvraMatch
