#pragma once
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "board/Item.h"
#include "board/TipsManager.h"
#include "board/LevelManager.h"
#include "board/Square.h"
#include "engine/core/Input.h"
#include "engine/core/Scenes.h"
#include "engine/io/Preferences.h"
#include "play/InitScript.h"
#include "scenes/SceneRegistry.h"
#include "support/TestEngine.h"

namespace KelvraMatch::test {

// A level file: header lines, then the grid rows.
inline std::string LevelText(const std::string& header, const std::vector<std::string>& rows) {
  std::string s = header;
  if (!s.empty() && s.back() != '\n') s += "\n";
  for (const auto& r : rows) s += r + "\n";
  return s;
}

// The "game" scene on a virtual clock, with a level fed from text.
class BoardTest : public ::testing::Test {
 protected:
  kelvra::test::TestEngine te{7};
  LevelManager* lm = nullptr;

  void SetUp() override {
    kelvra::Preferences::Instance().DeleteAll();
    kelvra::Input::Reset();
    kelvra::Time::SetScale(1);
    InitScript::SetGameType(GameType::Campaign);
    kelvra::Scenes::Register("game", BuildGameScene);
    kelvra::Scenes::Load("game");
    te.Frames(2);
    lm = LevelManager::TryInstance();
    ASSERT_NE(lm, nullptr);
  }
  void TearDown() override {
    kelvra::Input::Reset();
    kelvra::Time::SetScale(1);
  }

  // Prepares the level and runs until it is Playing.
  void Start(const std::string& text) {
    lm->SetLevelSource([text](const std::string&) { return std::optional<std::string>(text); });
    lm->SetGameStatus(GameState::PrepareGame);
    ASSERT_TRUE(te.RunUntil([&] { return lm->gameStatus() == GameState::Playing; }, 10)) << GameStateName(lm->gameStatus());
    te.Frames(2);
  }

  // Recolours the pieces: one string per row, a digit per square (a colour), other characters keep.
  void Paint(const std::vector<std::string>& rows) {
    for (int r = 0; r < static_cast<int>(rows.size()); ++r)
      for (int c = 0; c < static_cast<int>(rows[r].size()); ++c) {
        const char ch = rows[r][c];
        Square* s = lm->GetSquare(c, r);
        if (ch >= '0' && ch <= '9' && s && s->item) s->item->SetColor(ch - '0');
      }
  }

  Item* At(int c, int r) const {
    Square* s = lm->GetSquare(c, r);
    return s ? s->item : nullptr;
  }

  // Press, drag through the squares' centres one frame each, and optionally release.
  void Drag(const std::vector<std::pair<int, int>>& cells, bool release = true) {
    kelvra::Input::PushPointerDown(lm->SquareCanvasCenter(cells[0].first, cells[0].second));
    te.Step();
    for (std::size_t i = 1; i < cells.size(); ++i) {
      kelvra::Input::PushPointerMove(lm->SquareCanvasCenter(cells[i].first, cells[i].second));
      te.Step();
    }
    if (release) {
      kelvra::Input::PushPointerUp(lm->SquareCanvasCenter(cells.back().first, cells.back().second));
      te.Step();
      te.Step();
    }
  }

  // Runs until the move cycle and any flower are done.
  bool Settle(double maxSec = 30) {
    te.Frames(2);
    const bool ok =
        te.RunUntil([&] { return !lm->CycleRunning() && !lm->DragBlocked() && !lm->FlowersFlying(); }, maxSec);
    if (!ok)
      ADD_FAILURE() << "board did not settle: state " << GameStateName(lm->gameStatus()) << ", cycle "
                    << lm->CycleRunning() << ", blocked " << lm->DragBlocked() << ", flowers " << lm->FlowersFlying();
    return ok;
  }

  int CountPieces(ItemsTypes t) {
    int n = 0;
    for (Item* it : lm->GetItems()) n += it->CurrentType == t ? 1 : 0;
    return n;
  }
};

}  // namespace KelvraMatch::test
