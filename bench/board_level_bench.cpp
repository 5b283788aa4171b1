// Level parsing, the hint search on a full board, and one chain with its move cycle, headless.
#include <benchmark/benchmark.h>

#include "board/Item.h"
#include "board/LevelData.h"
#include "board/LevelManager.h"
#include "board/Square.h"
#include "board/TipsManager.h"
#include "engine/core/Input.h"
#include "engine/core/Scenes.h"
#include "engine/io/Preferences.h"
#include "scenes/SceneRegistry.h"
#include "support/TestEngine.h"

namespace {

using namespace KelvraMatch;

std::string FullLevel() {
  std::string s = "MODE 3\nSIZE 9/9\nLIMIT 0/30\nCOLOR LIMIT 6\nSTARS 1000/2000/3000\nCAGE 3\nBOMBS 3/12\n";
  for (int r = 0; r < 9; ++r) {
    for (int c = 0; c < 9; ++c) s += (c ? " " : "") + std::string(r == 4 && c == 4 ? "13" : (c + r) % 3 ? "11" : "21");
    s += "\n";
  }
  return s;
}

void BM_LevelParse(benchmark::State& state) {
  const std::string text = FullLevel();
  const std::vector<CollectedIngredients> defs(4);
  for (auto _ : state) {
    LevelData d;
    auto err = ParseLevelText(text, defs, d);
    benchmark::DoNotOptimize(err);
    benchmark::DoNotOptimize(d.targetBlocks);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_LevelParse);

// The worst case: a full 9 x 9 board of 6 colours with no move, so every colour, square and
// pattern is tried.
void BM_HintSearchFull9x9(benchmark::State& state) {
  TipGrid g;
  g.cols = g.rows = 9;
  g.colors = 6;
  for (int r = 0; r < 9; ++r)
    for (int c = 0; c < 9; ++c) {
      g.color.push_back((c + 2 * r) % 5);
      g.cage.push_back(false);
      g.type.push_back(SquareTypes::EMPTY);
    }
  for (auto _ : state) benchmark::DoNotOptimize(FindPossibleMove(g));
}
BENCHMARK(BM_HintSearchFull9x9);

// One released chain of three and the whole move cycle that follows, on the virtual clock.
void BM_ChainAndMoveCycle(benchmark::State& state) {
  kelvra::test::TestEngine te(3);
  kelvra::Preferences::Instance().DeleteAll();
  kelvra::Scenes::Register("game", BuildGameScene);
  kelvra::Scenes::Load("game");
  te.Frames(2);
  LevelManager* lm = LevelManager::TryInstance();
  std::string text = "MODE 0\nGETSTARS 3\nSIZE 9/9\nLIMIT 0/100000\nCOLOR LIMIT 6\nSTARS 100000000/200000000/300000000\n";
  for (int r = 0; r < 9; ++r) text += "11 11 11 11 11 11 11 11 11\n";
  lm->SetLevelSource([text](const std::string&) { return std::optional<std::string>(text); });
  lm->SetGameStatus(GameState::PrepareGame);
  te.RunUntil([&] { return lm->gameStatus() == GameState::Playing; }, 10);
  int frames = 0;
  for (auto _ : state) {
    // Three squares of the bottom row made one colour, chained and released.
    for (int c = 0; c < 3; ++c) lm->GetSquare(c, 8)->item->SetColor(0);
    kelvra::Input::PushPointerDown(lm->SquareCanvasCenter(0, 8));
    te.Step();
    kelvra::Input::PushPointerMove(lm->SquareCanvasCenter(1, 8));
    te.Step();
    kelvra::Input::PushPointerMove(lm->SquareCanvasCenter(2, 8));
    te.Step();
    kelvra::Input::PushPointerUp(lm->SquareCanvasCenter(2, 8));
    te.Step();
    te.Step();
    int n = 0;
    while ((lm->CycleRunning() || lm->DragBlocked() || lm->gameStatus() != GameState::Playing) && n < 5000) {
      te.Step();
      ++n;
    }
    frames += n + 5;
  }
  state.counters["frames"] = benchmark::Counter(frames, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_ChainAndMoveCycle)->Unit(benchmark::kMillisecond);

}  // namespace
