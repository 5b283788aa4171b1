#include "scenes/PlayScriptCommands.h"

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "board/Item.h"
#include "board/LevelManager.h"
#include "board/Square.h"
#include "board/TipsManager.h"
#include "engine/app/ScriptPlayer.h"
#include "engine/audio/MusicBase.h"
#include "engine/audio/SoundBase.h"
#include "engine/core/Engine.h"
#include "engine/core/Node.h"
#include "engine/ui/Button.h"
#include "engine/ui/Text.h"
#include "ui/LeaderboardItem.h"
#include "engine/core/Input.h"
#include "engine/core/Time.h"

namespace KelvraMatch {

using kelvra::ScriptContext;
using kelvra::ScriptLine;
using kelvra::Vec2;

namespace {

// The check for a square matters to the search below, which reads the square of every piece it
// accepts without testing it again.
bool Chainable(const Item* it) {
  return it && !it->destroying && !it->IsIngredient() && it->CurrentType != ItemsTypes::CHOCOBOMB &&
         it->square != nullptr;
}

// The longest chain of one colour through neighbours in the eight directions (depth-first, with a
// step budget so a big board stays quick).
std::vector<Item*> LongestChain(const LevelManager& lm) {
  std::vector<Item*> best, path;
  // One budget for the whole search, not one per starting piece. Once it is spent, the search goes
  // no deeper and returns the best chain found so far, which may not be the longest.
  int budget = 400000;
  std::function<void(Item*)> walk = [&](Item* at) {
    path.push_back(at);
    // Strictly greater, so the first of several equally long chains wins and the same board gives
    // the same move.
    if (path.size() > best.size()) best = path;
    // Chains stop growing at 20 pieces. The size is tested first, so a full path costs no budget.
    if (path.size() < 20 && --budget > 0) {
      for (int dc = -1; dc <= 1; ++dc)
        for (int dr = -1; dr <= 1; ++dr) {
          if (!dc && !dr) continue;
          Square* s = lm.GetSquare(at->square->col + dc, at->square->row + dr, true);
          Item* next = s ? s->item : nullptr;
          if (!Chainable(next) || next->COLOR != at->COLOR) continue;
          // A piece can be in a chain once. Without this test two neighbours would lead to each
          // other again and again.
          if (std::find(path.begin(), path.end(), next) != path.end()) continue;
          walk(next);
        }
    }
    // Takes the piece off again so that the shared path is right for the caller's next neighbour.
    path.pop_back();
  };
  for (Item* it : const_cast<LevelManager&>(lm).GetItems())
    if (Chainable(it)) walk(it);
  // Fewer than three pieces do not make a move, so the result is then empty.
  return best.size() >= 3 ? best : std::vector<Item*>{};
}

// Created on first use and returned by reference, which lets SetScriptMovePicker assign to it.
ScriptMovePicker& Picker() {
  static ScriptMovePicker picker;
  return picker;
}

// The installed player's chain, or the longest one.
std::vector<Item*> PickMove(LevelManager& lm) {
  if (!Picker()) return LongestChain(lm);
  std::vector<Item*> out;
  // The first call gets the installed picker, the second one runs it.
  for (auto [col, row] : Picker()()) {
    Square* s = lm.GetSquare(col, row, true);
    if (s && s->item) out.push_back(s->item);
  }
  // Squares without a piece were dropped above. If four squares were picked and two are empty, two
  // pieces remain, and the longest chain is used instead.
  return out.size() >= 3 ? out : LongestChain(lm);
}

void DragItems(ScriptContext& ctx, const std::vector<Item*>& items) {
  auto* lm = LevelManager::TryInstance();
  std::vector<Vec2> pts;
  for (Item* it : items)
    if (lm && it->square) pts.push_back(lm->SquareCanvasCenter(it->square->col, it->square->row));
  if (pts.size() < 3) return ctx.Fail("no move of three pieces on the board");
  ctx.Drag(pts);
  ctx.WaitFrames(2);
}

// The board takes a move and nothing on it is still moving (as the play bot waits).
bool ReadyForMove(LevelManager& lm) {
  // A held pointer means a drag is still under way.
  if (!lm.AcceptsInput() || lm.CycleRunning() || lm.FlowersFlying() || kelvra::Input::PointerHeld()) return false;
  for (const Item* it : lm.liveItems()) {
    if (it->destroying || !it->square) continue;
    const Vec2 d = it->node().localPosition() - it->square->Position();
    // Compares squared lengths, which avoids a square root. An offset of (0.4, 0.3) gives 0.25,
    // below 0.3025, and counts as settled; (0.4, 0.4) gives 0.32 and makes the script wait.
    if (d.x * d.x + d.y * d.y > 0.55f * 0.55f) return false;
  }
  return true;
}

std::string Describe() {
  auto* lm = LevelManager::TryInstance();
  return lm ? std::string("the board is in state ") + GameStateName(lm->gameStatus()) + (lm->DragBlocked() ? ", moves blocked" : "")
            : std::string("no board in this scene");
}

// Waits until the board takes a move and the pieces have settled, then drags what pick returns.
void MoveCommand(ScriptContext& ctx, std::function<std::vector<Item*>(LevelManager&)> pick, bool needHint) {
  ctx.WaitUntil(
      [needHint] {
        auto* lm = LevelManager::TryInstance();
        if (!lm || !ReadyForMove(*lm)) return false;
        return !needHint || (lm->tips() && !lm->tips()->nextMoveItems.empty());
      },
      60.0, Describe);
  ctx.Then([pick](ScriptContext& c) {
    auto* lm = LevelManager::TryInstance();
    if (!lm) return c.Fail("no board in this scene");
    DragItems(c, pick(*lm));
  });
}

// Long moves, one after another, until the node at path shows (the complete or failed window).
void MovesUntilShown(ScriptContext& ctx, std::string path, double deadline, bool shortMoves) {
  ctx.WaitUntil(
      [path] {
        auto* lm = LevelManager::TryInstance();
        if (ScriptContext::IsShown(ScriptContext::FindNode(path))) return true;
        return lm && ReadyForMove(*lm);
      },
      deadline - kelvra::Time::Unscaled(), Describe);
  ctx.Then([path, deadline, shortMoves](ScriptContext& c) {
    if (ScriptContext::IsShown(ScriptContext::FindNode(path))) return;
    auto* lm = LevelManager::TryInstance();
    if (!lm) return c.Fail("no board in this scene");
    auto chain = shortMoves ? LongestChain(*lm) : PickMove(*lm);
    if (shortMoves && chain.size() > 3) chain.resize(3);
    DragItems(c, chain);
    c.WaitFrames(3);
    c.Then([path, deadline, shortMoves](ScriptContext& c2) { MovesUntilShown(c2, path, deadline, shortMoves); });
  });
}

std::optional<GameState> ParseState(const std::string& name) {
  // The range must cover every state a script may name. A state numbered above 17 is not
  // recognised until this bound is raised.
  for (int s = 0; s <= 17; ++s)
    if (name == GameStateName(static_cast<GameState>(s))) return static_cast<GameState>(s);
  return std::nullopt;
}

}  // namespace

// Replaces the earlier picker. An empty one brings back the search for the longest chain.
void SetScriptMovePicker(ScriptMovePicker picker) { Picker() = std::move(picker); }

std::vector<std::pair<int, int>> ScriptMoveCells(LevelManager& lm) {
  std::vector<std::pair<int, int>> cells;
  for (const Item* it : PickMove(lm))
    if (it->square) cells.emplace_back(it->square->col, it->square->row);
  return cells;
}

void RegisterPlayScriptCommands() {
  if (kelvra::ScriptPlayer::HasCommand("hint-move")) return;
  kelvra::ScriptPlayer::RegisterCommand("hint-move", [](ScriptContext& ctx, const ScriptLine&) {
    MoveCommand(ctx, [](LevelManager& lm) { return lm.tips()->nextMoveItems; }, true);
  });
  kelvra::ScriptPlayer::RegisterCommand("long-move", [](ScriptContext& ctx, const ScriptLine&) {
    MoveCommand(ctx, [](LevelManager& lm) { return PickMove(lm); }, false);
  });
  // "moves-until PATH SECONDS" / "short-moves-until PATH SECONDS": plays long (or three-piece)
  // chains until the node shows.
  for (const bool shortMoves : {false, true}) {
    kelvra::ScriptPlayer::RegisterCommand(shortMoves ? "short-moves-until" : "moves-until",
                                          [shortMoves](ScriptContext& ctx, const ScriptLine& line) {
                                            if (line.args.size() != 2) return ctx.Fail("usage: moves-until PATH SECONDS");
                                            MovesUntilShown(ctx, line.args[0],
                                                            kelvra::Time::Unscaled() + std::atof(line.args[1].c_str()),
                                                            shortMoves);
                                          });
  }
  // "tap-row NAME": taps the leaderboard row of that player, once it is shown (scroll the list to
  // it first).
  kelvra::ScriptPlayer::RegisterCommand("tap-row", [](ScriptContext& ctx, const ScriptLine& line) {
    if (line.args.size() != 1) return ctx.Fail("usage: tap-row NAME");
    const std::string name = line.args[0];
    auto row = [name]() -> kelvra::Node* {
      kelvra::Node* content = kelvra::Engine::Find("**/Scroll View/Viewport/Content");
      if (!content) return nullptr;
      for (const auto& child : content->children())
        if (auto* item = child->GetComponent<LeaderboardItem>(); item && child->ActiveInHierarchy() && item->name == name)
          return child.get();
      return nullptr;
    };
    ctx.WaitUntil([row] { return row() != nullptr; }, 10.0, [name] { return "no leaderboard row of " + name; });
    ctx.Then([row](ScriptContext& c) { c.Tap(row()->WorldRect().Center()); });
  });
  kelvra::ScriptPlayer::RegisterCommand("until-state", [](ScriptContext& ctx, const ScriptLine& line) {
    if (line.args.size() != 2) return ctx.Fail("usage: until-state STATE SECONDS");
    auto state = ParseState(line.args[0]);
    if (!state) return ctx.Fail("\"" + line.args[0] + "\" is not a level state");
    const double seconds = std::atof(line.args[1].c_str());
    const GameState want = *state;
    ctx.WaitUntil([want] { return LevelManager::TryInstance() && LevelManager::Instance().gameStatus() == want; }, seconds, Describe);
  });
  // "expect-usable PATH" / "expect-unusable PATH": the button there can (cannot) be pressed.
  for (const bool usable : {true, false}) {
    kelvra::ScriptPlayer::RegisterCommand(usable ? "expect-usable" : "expect-unusable",
                                          [usable](ScriptContext& ctx, const ScriptLine& line) {
                                            if (line.args.size() != 1) return ctx.Fail("usage: expect-usable PATH");
                                            kelvra::Node* n = ScriptContext::FindNode(line.args[0]);
                                            auto* b = n ? n->GetComponent<kelvra::Button>() : nullptr;
                                            if (!b) return ctx.Fail("no button there");
                                            if (b->interactable != usable)
                                              ctx.Fail(b->interactable ? "the button is usable" : "the button is not usable");
                                          });
  }
  // "expect-audio SOUND MUSIC": the volumes of the sound and music players (0 or 1).
  kelvra::ScriptPlayer::RegisterCommand("expect-audio", [](ScriptContext& ctx, const ScriptLine& line) {
    if (line.args.size() != 2) return ctx.Fail("usage: expect-audio SOUND MUSIC");
    const float sound = kelvra::SoundBase::Instance().volume(), music = kelvra::MusicBase::Instance().volume();
    if (sound != std::stof(line.args[0]) || music != std::stof(line.args[1]))
      ctx.Fail("sound " + std::to_string(sound) + ", music " + std::to_string(music));
  });
  // "until-text PATH SECONDS TEXT": waits until the text there reads TEXT.
  kelvra::ScriptPlayer::RegisterCommand("until-text", [](ScriptContext& ctx, const ScriptLine& line) {
    if (line.args.size() < 3) return ctx.Fail("usage: until-text PATH SECONDS TEXT");
    const std::string path = line.args[0], want = line.RestAfter(2);
    ctx.WaitUntil(
        [path, want] {
          kelvra::Node* n = ScriptContext::FindNode(path);
          return n && ScriptContext::ReadText(*n) == want;
        },
        std::atof(line.args[1].c_str()),
        [path] {
          kelvra::Node* n = ScriptContext::FindNode(path);
          return n ? "found \"" + ScriptContext::ReadText(*n).value_or("") + "\"" : std::string("no node there");
        });
  });
  // "expect-color PATH R,G,B": the colour of the text there.
  kelvra::ScriptPlayer::RegisterCommand("expect-color", [](ScriptContext& ctx, const ScriptLine& line) {
    kelvra::Node* n = line.args.size() == 2 ? ScriptContext::FindNode(line.args[0]) : nullptr;
    auto* t = n ? n->GetComponent<kelvra::Text>() : nullptr;
    if (!t) return ctx.Fail("usage: expect-color PATH R,G,B (a text)");
    const kelvra::Color c = t->color();
    const std::string found = std::to_string(c.r) + "," + std::to_string(c.g) + "," + std::to_string(c.b);
    if (found != line.args[1]) ctx.Fail("colour " + found);
  });
  kelvra::ScriptPlayer::RegisterCommand("expect-state", [](ScriptContext& ctx, const ScriptLine& line) {
    auto state = line.args.size() == 1 ? ParseState(line.args[0]) : std::nullopt;
    if (!state) return ctx.Fail("usage: expect-state STATE");
    auto* lm = LevelManager::TryInstance();
    if (!lm || lm->gameStatus() != *state) ctx.Fail(Describe());
  });
}

}  // namespace KelvraMatch
