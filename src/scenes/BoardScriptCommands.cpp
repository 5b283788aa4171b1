#include "scenes/BoardScriptCommands.h"

#include <stdexcept>
#include <string>

#include "board/LevelManager.h"
#include "engine/app/ScriptPlayer.h"
#include "engine/core/Input.h"

namespace KelvraMatch {

using kelvra::Vec2;

namespace {

// "chain C,R C,R ...": waits until the board takes input and the last move has settled, then
// presses on the first square's piece, moves through the next squares' centres and releases (or,
// with hold, keeps pressing).
void ChainCommand(kelvra::ScriptContext& ctx, const kelvra::ScriptLine& line, bool hold) {
  std::vector<std::pair<int, int>> cells;
  for (const auto& arg : line.args) {
    auto p = kelvra::ScriptPlayer::ParsePoint(arg);
    if (!p) return ctx.Fail("\"" + arg + "\" is not a square C,R");
    cells.emplace_back(static_cast<int>(p->x), static_cast<int>(p->y));
  }
  if (cells.empty()) return ctx.Fail("no squares given");
  ctx.WaitUntil([] { return LevelManager::THIS && LevelManager::THIS->Settled(); }, 60.0, [] {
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

// "expect-level-end SCORE STARS": waits until the level is won or lost, then checks its score and
// stars (a replay of recorded chains must end where the recording did).
void ExpectLevelEnd(kelvra::ScriptContext& ctx, const kelvra::ScriptLine& line) {
  if (line.args.size() != 2) return ctx.Fail("expect-level-end needs a score and a number of stars");
  int score = 0, stars = 0;
  try {
    score = std::stoi(line.args[0]);
    stars = std::stoi(line.args[1]);
  } catch (const std::exception&) {
    return ctx.Fail("\"" + line.args[0] + " " + line.args[1] + "\" are not a score and stars");
  }
  auto ended = [] {
    auto* lm = LevelManager::THIS;
    return lm && (lm->gameStatus() == GameState::Win || lm->gameStatus() == GameState::GameOver);
  };
  ctx.WaitUntil(ended, 300.0, [] {
    auto* lm = LevelManager::THIS;
    return lm ? std::string("the level is in state ") + GameStateName(lm->gameStatus()) : std::string("no board");
  });
  ctx.Then([score, stars](kelvra::ScriptContext& c) {
    auto* lm = LevelManager::THIS;
    if (!lm) return c.Fail("no board in this scene");
    if (LevelManager::Score != score || lm->stars != stars)
      c.Fail("the level ended with score " + std::to_string(LevelManager::Score) + " and " + std::to_string(lm->stars) +
             " stars");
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
  kelvra::ScriptPlayer::RegisterCommand("expect-level-end", ExpectLevelEnd);
  kelvra::ScriptPlayer::RegisterCommand("chain-release", [](kelvra::ScriptContext& ctx, const kelvra::ScriptLine&) {
    ctx.PointerUp(kelvra::Input::PointerPosition());
  });
}

}  // namespace KelvraMatch
