#include "scenes/BoardScriptCommands.h"

#include <cstdlib>
#include <optional>
#include <stdexcept>
#include <string>

#include "board/Item.h"
#include "board/LevelManager.h"
#include "board/Square.h"
#include "engine/app/ScriptPlayer.h"
#include "engine/core/Input.h"
#include "engine/core/Node.h"
#include "engine/ui/Text.h"
#include "scenes/PlayScriptCommands.h"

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
  ctx.WaitUntil([] { return LevelManager::TryInstance() && LevelManager::Instance().Settled(); }, 60.0, [] {
    auto* lm = LevelManager::TryInstance();
    return lm ? std::string("the board is in state ") + GameStateName(lm->gameStatus()) +
                    (lm->DragBlocked() ? ", moves blocked" : "")
              : std::string("no board in this scene");
  });
  ctx.Then([cells, hold](kelvra::ScriptContext& c) {
    auto* lm = LevelManager::TryInstance();
    if (!lm) return c.Fail("no board in this scene");
    std::vector<Vec2> pts;
    for (auto [col, row] : cells) {
      if (col < 0 || row < 0 || col >= lm->settings().maxCols || row >= lm->settings().maxRows)
        return c.Fail("square " + std::to_string(col) + "," + std::to_string(row) + " is off the board");
      pts.push_back(lm->SquareCanvasCenter(col, row));
    }
    if (!hold) return c.Drag(pts);
    c.PointerDown(pts[0]);
    for (std::size_t i = 1; i < pts.size(); ++i) c.PointerMove(pts[i]);
    c.WaitFrames(2);
  });
}

bool LevelOver(const LevelManager& lm) {
  switch (lm.gameStatus()) {
    case GameState::PreWinAnimations:
    case GameState::Win:
    case GameState::GameOver:
    case GameState::PreFailed:
      return true;
    default:
      return false;
  }
}

// "play-chains N": draws the chain the script's player picks (the play bot's planner in the
// program, else the longest chain), up to N times, through the input path; stops when the level
// has been won or lost.
void PlayChains(kelvra::ScriptContext& ctx, int left) {
  if (left <= 0) return;
  ctx.WaitUntil(
      [] {
        auto* lm = LevelManager::TryInstance();
        return lm && (lm->Settled() || LevelOver(*lm));
      },
      60.0, [] { return std::string("the board never took input"); });
  ctx.Then([left](kelvra::ScriptContext& c) {
    auto* lm = LevelManager::TryInstance();
    if (!lm) return c.Fail("no board in this scene");
    if (LevelOver(*lm)) return;
    const auto cells = ScriptMoveCells(*lm);
    if (cells.empty()) return c.Fail("no chain of three on the board");
    std::vector<Vec2> pts;
    for (auto [col, row] : cells) pts.push_back(lm->SquareCanvasCenter(col, row));
    c.Drag(pts);
    c.WaitFrames(3);
    c.Then([left](kelvra::ScriptContext& next) { PlayChains(next, left - 1); });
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
    auto* lm = LevelManager::TryInstance();
    return lm && (lm->gameStatus() == GameState::Win || lm->gameStatus() == GameState::GameOver);
  };
  ctx.WaitUntil(ended, 300.0, [] {
    auto* lm = LevelManager::TryInstance();
    return lm ? std::string("the level is in state ") + GameStateName(lm->gameStatus()) : std::string("no board");
  });
  ctx.Then([score, stars](kelvra::ScriptContext& c) {
    auto* lm = LevelManager::TryInstance();
    if (!lm) return c.Fail("no board in this scene");
    if (lm->score() != score || lm->stars() != stars)
      c.Fail("the level ended with score " + std::to_string(lm->score()) + " and " + std::to_string(lm->stars()) +
             " stars");
  });
}

// What "note-level-end" saw: the score and stars a later level must end with.
std::optional<std::pair<int, int>> g_notedEnd;

bool LevelEnded() {
  auto* lm = LevelManager::TryInstance();
  return lm && (lm->gameStatus() == GameState::Win || lm->gameStatus() == GameState::GameOver);
}

// A text on or below `node` that holds `want`.
bool HoldsText(const kelvra::Node& node, const std::string& want) {
  if (const auto* t = node.GetComponent<kelvra::Text>(); t && t->text().find(want) != std::string::npos) return true;
  for (const auto& child : node.children())
    if (HoldsText(*child, want)) return true;
  return false;
}

std::string LevelStateNow() {
  auto* lm = LevelManager::TryInstance();
  return lm ? std::string("the level is in state ") + GameStateName(lm->gameStatus()) : std::string("no board");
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
  kelvra::ScriptPlayer::RegisterCommand("play-chains", [](kelvra::ScriptContext& ctx, const kelvra::ScriptLine& line) {
    const int count = line.args.empty() ? 0 : std::atoi(line.args[0].c_str());
    if (count <= 0) return ctx.Fail("play-chains needs a number of chains");
    PlayChains(ctx, count);
  });
  kelvra::ScriptPlayer::RegisterCommand("expect-level-end", ExpectLevelEnd);
  // "note-level-end": waits until the level is won or lost and remembers its score and stars;
  // "expect-noted-level-end": waits until the level of this scene ends, and checks it ended with
  // those (a recorded run shown again must end where it did).
  kelvra::ScriptPlayer::RegisterCommand("note-level-end", [](kelvra::ScriptContext& ctx, const kelvra::ScriptLine&) {
    ctx.WaitUntil(LevelEnded, 300.0, LevelStateNow);
    ctx.Then([](kelvra::ScriptContext&) {
      g_notedEnd = std::pair{LevelManager::Instance().score(), LevelManager::Instance().stars()};
    });
  });
  kelvra::ScriptPlayer::RegisterCommand("expect-noted-level-end", [](kelvra::ScriptContext& ctx, const kelvra::ScriptLine&) {
    if (!g_notedEnd) return ctx.Fail("no level end was noted");
    ctx.WaitUntil(LevelEnded, 300.0, LevelStateNow);
    ctx.Then([](kelvra::ScriptContext& c) {
      const auto* lm = LevelManager::TryInstance();
      if (lm->score() != g_notedEnd->first || lm->stars() != g_notedEnd->second)
        c.Fail("the level ended with score " + std::to_string(lm->score()) + " and " + std::to_string(lm->stars()) +
               " stars, not " + std::to_string(g_notedEnd->first) + " and " + std::to_string(g_notedEnd->second));
    });
  });
  // "expect-noted-score PATH TEXT": a text on or below PATH holds TEXT, a space and the noted
  // level end's score (where a screen shows the score the level ended with).
  kelvra::ScriptPlayer::RegisterCommand("expect-noted-score", [](kelvra::ScriptContext& ctx, const kelvra::ScriptLine& line) {
    if (line.args.size() < 2) return ctx.Fail("expect-noted-score needs a path and a text");
    if (!g_notedEnd) return ctx.Fail("no level end was noted");
    const kelvra::Node* n = kelvra::ScriptContext::FindNode(line.args[0]);
    if (!n) return ctx.Fail("no node " + line.args[0]);
    const std::string want = line.RestAfter(1) + " " + std::to_string(g_notedEnd->first);
    if (!HoldsText(*n, want)) ctx.Fail("no text below " + line.args[0] + " holds \"" + want + "\"");
  });
  kelvra::ScriptPlayer::RegisterCommand("chain-release", [](kelvra::ScriptContext& ctx, const kelvra::ScriptLine&) {
    ctx.PointerUp(kelvra::Input::PointerPosition());
  });
  // "piece-kind C,R KIND" (development aid, like the piece's debugType): once the board has settled,
  // turns the piece on that square into a kind: "vertical", "horizontal", "bomb" or "package".
  kelvra::ScriptPlayer::RegisterCommand("piece-kind", [](kelvra::ScriptContext& ctx, const kelvra::ScriptLine& line) {
    static const std::pair<const char*, ItemsTypes> kinds[] = {{"vertical", ItemsTypes::VERTICAL_STRIPPED},
                                                               {"horizontal", ItemsTypes::HORIZONTAL_STRIPPED},
                                                               {"bomb", ItemsTypes::BOMB},
                                                               {"package", ItemsTypes::PACKAGE}};
    auto p = line.args.size() == 2 ? kelvra::ScriptPlayer::ParsePoint(line.args[0]) : std::nullopt;
    if (!p) return ctx.Fail("piece-kind needs a square C,R and a kind");
    std::optional<ItemsTypes> kind;
    for (const auto& [name, type] : kinds)
      if (line.args[1] == name) kind = type;
    if (!kind) return ctx.Fail("\"" + line.args[1] + "\" is not vertical, horizontal, bomb or package");
    ctx.WaitUntil([] { return LevelManager::TryInstance() && LevelManager::Instance().Settled(); }, 60.0,
                  [] { return std::string("the board did not settle"); });
    const int col = static_cast<int>(p->x), row = static_cast<int>(p->y);
    ctx.Then([col, row, kind](kelvra::ScriptContext& c) {
      Square* sq = LevelManager::TryInstance() ? LevelManager::Instance().GetSquare(col, row) : nullptr;
      if (!sq || !sq->item) return c.Fail("no piece on square " + std::to_string(col) + "," + std::to_string(row));
      sq->item->debugType = *kind;
      sq->item->WakeDisplay();
    });
  });
  // "until-playing SECONDS": waits until the level is being played and takes moves.
  kelvra::ScriptPlayer::RegisterCommand("until-playing", [](kelvra::ScriptContext& ctx, const kelvra::ScriptLine& line) {
    const double seconds = line.args.empty() ? 30.0 : std::atof(line.args[0].c_str());
    ctx.WaitUntil([] { return LevelManager::TryInstance() && LevelManager::Instance().AcceptsInput(); }, seconds, [] {
      auto* lm = LevelManager::TryInstance();
      return lm ? std::string("the board is in state ") + GameStateName(lm->gameStatus()) : std::string("no board");
    });
  });
}

}  // namespace KelvraMatch
