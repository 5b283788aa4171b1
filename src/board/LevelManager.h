#pragma once
#include <limits>
#include <algorithm>
#include <array>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "board/BoardRandom.h"
#include "board/LevelData.h"
#include "board/LevelTypes.h"
#include "board/PlayLog.h"
#include "engine/core/Behaviour.h"
#include "engine/core/Handle.h"
#include "engine/core/Singleton.h"
#include "engine/core/Event.h"
#include "engine/core/Math.h"
#include "board/LevelHost.h"
#include "common/BoostType.h"

namespace kelvra { class Node; class Text; }

namespace KelvraMatch {

class BombExplosion;
class GameFieldAnim;
class Item;
class Square;
class Flower;
class ExplosionEffect;
class ChainLine;
class TipsManager;

// The controller of a level scene: the level file, the board, chains, the move cycle, limits,
// goals, stars and the level's states. Published (Instance, TryInstance) while it lives.
class LevelManager : public kelvra::Behaviour, public kelvra::Singleton<LevelManager> {
 public:
  LevelManager();
  ~LevelManager() override;

  // ---- settings and wiring (set by the scene before a level is prepared)
  // The scene's settings and the values of the level file last read.
  const LevelSettings& settings() const { return settings_; }
  void SetTournament(bool tournament) { settings_.isTournament = tournament; }
  void SetInAppsEnabled(bool enabled) { settings_.enableInApps = enabled; }
  void SetPopupScores(bool shown) { settings_.showPopupScores = shown; }
  // Where level texts come from (default: packaged resources "Levels/n", "Tournament/n").
  using LevelSource = std::function<std::optional<std::string>(const std::string& resource)>;
  void SetLevelSource(LevelSource source) { levelSource_ = std::move(source); }
  // The game around the level (lives, boosts, windows); null: the level plays on its own.
  void SetHost(LevelHost* host) { host_ = host; }
  LevelHost& Host() const;

  // ---- the level being played
  int score() const { return score_; }
  int stars() const { return stars_; }
  int moveID() const { return moveID_; }   // chains accepted since the level was prepared
  int limit() const { return settings_.Limit; }   // moves or seconds left
  // Saturates: a limit already at the largest a level file holds stays there.
  void AddToLimit(int amount) {
    settings_.Limit = static_cast<int>(std::clamp<long long>(static_cast<long long>(settings_.Limit) + amount,
                                                             std::numeric_limits<int>::min(),
                                                             std::numeric_limits<int>::max()));
  }
  int currentLevel() const { return settings_.currentLevel; }
  const std::string& loadError() const { return loadError_; }   // why the last level could not be read
  int TargetBlocks() const { return settings_.targetBlocks; }
  void SetTargetBlocks(int v) { settings_.targetBlocks = v < 0 ? 0 : v; }
  int TargetCages() const { return settings_.TargetCages; }
  int TargetBombs() const { return targetBombs_; }   // bombs collected
  // The armed in-level boost (None: none), and the boost whose effect is on its way.
  BoostType armedBoost() const { return activatedBoost_; }
  BoostType waitingBoost() const { return waitingBoost_; }
  // Boosts bought before the level, applied when it starts: striped pieces to make, colour bombs.
  int PreBoostCount(BoostType boost) const;
  void SetPreBoostCount(BoostType boost, int count);
  // What one pre-level boost chosen on the start window gives: 2 striped pieces, 1 colour mix.
  static constexpr int PreBoostAmount(BoostType boost) {
    return boost == BoostType::Stripes ? 2 : boost == BoostType::Colorful_bomb ? 1 : 0;
  }

  // Put the level in a given state (tests).
  void SetScore(int score) { score_ = score; }
  void SetStars(int stars) { stars_ = stars; }
  void SetLimit(int limit) { settings_.Limit = limit; }
  void SetCurrentLevel(int level) { settings_.currentLevel = level; }
  void SetTargetCages(int v) { settings_.TargetCages = v; }
  void SetTargetBombs(int v) { targetBombs_ = v; }
  void SetCollectLeft(int entry, int count) { settings_.ingrTarget[static_cast<std::size_t>(entry)].count = count; }

  // The board's random draw for this move (the board's random source is seeded when a level is
  // prepared: from the program's fixed seed (--seed, the play bot), the level and the game type,
  // or else at random).
  int RandomRange(RandomUse use, int minInclusive, int maxExclusive) {
    boardRandom.SetMove(moveID_);
    return boardRandom.Range(use, minInclusive, maxExclusive);
  }
  // Input is taken and nothing of the last move is still moving: no cycle, no flower, every piece
  // standing on its square (a press on a piece still gliding in would miss it).
  bool Settled() const;

  // No chain may be drawn: a move, a boost or a finale step is being resolved, a flower is still
  // on its way, or a collected thing is still flying to its goal icon (which may end the level):
  // a move's effects all end before the next move.
  bool DragBlocked() const { return dragBlocked_ || flowersInFlight_ > 0 || flyingCopies_ > 0; }
  // A move, boost or finale step is being resolved (flowers not counted).
  bool MoveResolving() const { return dragBlocked_; }
  void SetDragBlocked(bool v) { dragBlocked_ = v; }
  int flowersInFlight() const { return flowersInFlight_; }
  void FlowerLaunched() { ++flowersInFlight_; }
  void FlowerLanded() {
    if (flowersInFlight_ > 0) --flowersInFlight_;
  }

  // ---- the level's clock and the play log
  // Game time since the board was built, in milliseconds: the clock of the play log. Scaled time,
  // so it stands while the level is paused. On an engine of fixed frames (the game's, the bot's,
  // a replay's) it counts the frames since the board was built; LevelFrame() is that count.
  std::int64_t LevelClockMs() const;
  std::int64_t LevelFrame() const;
  // Called at the start of every frame's update, before the pointer is read: a replay gives its
  // inputs here, where the game takes the player's.
  void SetInputSource(std::function<void()> source) { inputSource_ = std::move(source); }
  // Whether the pointer draws chains and sets off boosts (not while a recorded run is shown).
  void SetPointerInput(bool taken) { pointerInput_ = taken; }
  // The inputs that changed the board since the level was prepared (a replay plays them again).
  const PlayLog& playLog() const { return playLog_; }
  // The next level prepared is dealt from this seed as it is (an attempt's seed from the server);
  // used once. Without one the board is dealt from BoardSeed(the program's --seed), or at random.
  void SetDealSeed(std::optional<std::uint64_t> seed) { dealSeed_ = seed; }
  std::uint64_t dealtSeed() const { return boardRandom.seed(); }

  // ---- input by square (the pointer path ends here; a replay starts here)
  // The pointer touches the piece on a square while drawing a chain. True when it joined the chain.
  bool TouchSquare(int col, int row);
  // The pointer is let go over `target` (may be null): a chain of three or more is played, an
  // armed square boost goes off on the target. True when a move or a boost was taken.
  bool ReleaseOn(Square* target);
  // A boost used on the level as a whole (extra moves, extra time): 5 more moves, or 30 more
  // seconds on a timed level. Only while the level is played and no move is resolving.
  bool UseLimitBoost(BoostType boost);
  // The failed level's paid continue: more moves or seconds, and play goes on. Only after a loss.
  bool ContinueAfterLoss();

  // ---- events
  // Per thread, as the level they speak of (a level replayed on a worker thread reaches nobody
  // on the main thread).
  // A level's board and goals are in place (the HUD builds its goal icons).
  static inline thread_local kelvra::Event<LevelManager&> OnBoardBuilt;
  kelvra::Event<> OnTournamentLevelUpdated;
  // Raised every frame while the pointer is held on the board during play (the tutorial hides).
  static inline thread_local kelvra::Event<> OnStartPlay;
  // The level's moments: the map shown, a level being prepared, its board built (or dealt anew),
  // a level picked on the map (MenuPlayEvent), the complete window about to open, won, lost.
  static inline thread_local kelvra::Event<> OnMapState, OnEnterGame, OnLevelLoaded, OnMenuPlay, OnMenuComplete, OnWin, OnLose;
  static void MenuPlayEvent() { OnMenuPlay.Invoke(); }
  // Why a level could not start (the message shown to the player).
  static inline thread_local kelvra::Event<const std::string&> OnLevelError;

  // ---- state machine
  GameState gameStatus() const { return GameStatus; }
  void SetGameStatus(GameState state);
  void PrepareGame();
  void InitLevel();
  void SetPreBoosts();
  void RestartTimer();
  void CheckWinLose();
  void CheckStars();
  void UpdateBar();
  int GetScoresOfTargetStars() const;
  bool IsGoalMet() const;
  void EnableMap(bool enable);
  void RestartGame() { destroyAnyway.clear(); }

  // ---- level files
  bool LoadLevel();
  bool LoadDataFromLocal(int level);
  bool LoadTournamentDataFromLocal(int level);
  bool ProcessGameDataFromString(const std::string& mapText);

  // ---- board
  void GenerateLevel();
  void GenerateNewItems(bool falling);
  // The cell's obstacle layers on a square, or one layer of the given kind instead.
  void CreateObstacles(Square& sq, int col, int row, std::optional<SquareTypes> obstacle = std::nullopt);
  Square* GetSquare(int col, int row, bool safe = false) const;
  std::vector<Item*> GetItems() const;
  const std::vector<Square*>& GetSquares() const { return squaresArray; }
  std::vector<Square*> GetSquaresAround(const Square& sq) const;
  std::vector<Item*> GetItemsAround(const Square& sq) const;
  std::vector<Item*> GetItemsCross(const Square& sq, const std::vector<Item*>& exceptList, int COLOR) const;
  std::vector<Square*> GetRowSquare(int row) const;
  std::vector<Square*> GetColumnSquare(int col) const;
  std::vector<Item*> GetRow(int row) const;
  std::vector<Item*> GetColumn(int col) const;
  std::vector<Square*> GetBottomRow() const;
  // Up to count ordinary, uncaged pieces, drawn from the given stream.
  std::vector<Item*> GetRandomItems(int count, RandomUse use = RandomUse::Flower);
  std::vector<Item*> GetAllExtraItems() const;
  std::vector<Item*> GetIngredients(int i) const;
  int CountBoardIngredients(int kind) const;

  // ---- chains and effects
  void PopupScore(int value, kelvra::Vec2 pos, int color);
  void CheckCollectedTarget(kelvra::Node& obj, Item* item, bool isBlockLayer);
  void DestroyGatheredExtraItems(Item& item);
  void DestroyStrippedLine(Item& from, bool boost, bool horizontal);
  void DestroySameColor(Square& target);
  void ApplyBoostOnSquare(BoostType boost, Square& target);
  void ArmBoost(BoostType boost);
  void SetColorToRandomItems();
  void SendFlower(kelvra::Vec2 from, bool directly, bool onInterface);
  // A collected thing has reached its goal icon.
  void OnCopyArrived(bool bomb);
  void PlayExplosion(kelvra::Vec2 pos, int color);
  // The burst of a special piece going off, at a board position (a piece's or square's local one).
  void PlayBombExplosion(kelvra::Vec2 pos, int color);
  const std::vector<BombExplosion*>& bombExplosions() const { return blasts_; }
  void FindMatchDelay();
  void StartFalling();               // runs the move cycle
  bool FlowersFlying() const;
  int flowersSent() const { return flowersSent_; }   // since the level was prepared

  // ---- move cycle, hints, reshuffle
  void CheckIngredient();
  void NoMatches();
  void ReGenLevel();
  void StartHintSearch();

  // ---- queries (tests, the play bot, the HUD)
  bool AcceptsInput() const { return GameStatus == GameState::Playing && !DragBlocked(); }
  kelvra::Vec2 SquareCanvasCenter(int col, int row) const;
  kelvra::Node* GameField() const { return gameField_; }
  kelvra::Node* LevelRoot() const { return level_; }
  kelvra::Vec2 BoardToCanvas(kelvra::Vec2 boardPos) const;
  bool CycleRunning() const { return cycleRunning_; }
  int GoalRemaining() const;        // what is left to do for the goal (score: points to go)
  int chainLength() const { return static_cast<int>(chain_.size()); }
  // Pieces in the chain being drawn, or in the chain being resolved.
  int CurrentChainCount() const { return resolvingCount_ > 0 ? resolvingCount_ : chainLength(); }
  const std::vector<Item*>& chain() const { return chain_; }
  std::vector<Item*>& liveItems() { return live_; }
  const std::vector<Item*>& liveItems() const { return live_; }
  std::vector<Flower*>& flowers() { return flowers_; }
  TipsManager* tips() const { return tips_; }

  // Items keep the manager's lists free of dead pieces.
  void ForgetItem(Item* item);

 protected:
  void OnCreate() override;
  void OnEnable() override;
  void Update() override;

 private:
  friend class Item;
  friend class Square;
  friend class HighlightManager;
  friend class BoardJuice;   // the chain sweep follows the chain being resolved
  void HandlePointer();
  void ChainPointerHeld(kelvra::Vec2 canvasPos);
  bool TouchItem(Item* item);
  void ChainPointerReleased(kelvra::Vec2 canvasPos);
  Item* ItemAtCanvas(kelvra::Vec2 canvasPos) const;
  Square* SquareAtCanvas(kelvra::Vec2 canvasPos) const;
  void SleepChain();
  void InitTargets();
  void AnimateField();
  void GenerateOutline();
  void EnterMapState();
  void BuildPools();
  void LayoutBoard();

  kelvra::Routine FallingDown();
  kelvra::Routine ClearAndRefill(bool afterSlide);
  bool SlidePiecesAside();
  void RemoveStrayPieces();
  void GrowOneBlock();
  void EndMove(int combo);
  kelvra::Routine ResolveChain();
  kelvra::Routine TimerCor();
  kelvra::Routine PreWinAnimationsCor();
  kelvra::Routine NoMatchesCor();
  kelvra::Routine InitBombsCor();
  kelvra::Routine BoostEffectCor(BoostType boost, int col, int row);
  kelvra::Routine FindMatchDelayCor();
  kelvra::Routine ColorMixCor();
  kelvra::Routine BombFailCor(kelvra::Ref<Item> bomb);
  kelvra::Routine PreSetBoostsCor();

  void FlyCopy(kelvra::Node& obj, const std::string& sprite, kelvra::Vec2 to, float scale, bool bomb);
  void BombTick();
  void SeedBoard();

  LevelSettings settings_;
  LevelSource levelSource_;
  LevelHost* host_ = nullptr;
  std::string loadError_;

  int score_ = 0;
  int stars_ = 0;
  int passLevelCounter = 0;
  int moveID_ = 0;
  kelvra::Vec2 firstSquarePosition{};
  std::vector<Square*> squaresArray;
  std::vector<Item*> destroyAnyway;   // the chain being resolved, and pieces to go with it
  int selectedColor = -1;
  float offset = 0;
  bool stopSliding = false;
  int extraCageAddItem = 0;
  std::vector<ItemsTypes> gatheredTypes;
  std::vector<Item*> highlightedItems;
  std::vector<Item*> chainStripes_;   // striped pieces in the chain being drawn (the preview)
  std::vector<kelvra::Vec2> startPosFlowers;
  bool ingredientFly = false;
  int targetBombs_ = 0;
  int lastRandColor = 0;
  bool itemsHided = false;
  int preBoostColorBomb_ = 0, preBoostStriped_ = 0;
  BoostType activatedBoost_ = BoostType::None;
  BoostType waitingBoost_ = BoostType::None;
  BoardRandom boardRandom;
  std::uint64_t pieceSerial_ = 0;   // the last serial given to a piece
  std::optional<std::uint64_t> dealSeed_;
  PlayLog playLog_;
  double boardBuiltAtSec_ = 0;   // game time at which the level's board was built
  std::uint64_t boardBuiltAtFrame_ = 0;
  std::function<void()> inputSource_;
  bool pointerInput_ = true;

  GameState GameStatus = GameState::Map;
  bool dragBlocked_ = false;
  bool cycleRunning_ = false;
  bool cycleRequested_ = false;
  std::vector<Item*> chain_;       // the chain being drawn (destroyAnyway's drawing phase)
  std::vector<Item*> live_;        // every live piece
  std::vector<Flower*> flowers_;
  std::vector<ExplosionEffect*> explosions_;
  std::size_t nextExplosion_ = 0;
  std::vector<BombExplosion*> blasts_;
  std::size_t nextBlast_ = 0;
  GameFieldAnim* fieldAnim_ = nullptr;
  kelvra::Node* level_ = nullptr;      // world root of the board (world units to canvas pixels)
  kelvra::Node* gameField_ = nullptr;  // board container
  kelvra::Node* effects_ = nullptr;    // pooled effects, drawn above the board
  kelvra::Node* fly_ = nullptr;        // interface layer for things flying to goal icons
  ChainLine* line_ = nullptr;
  TipsManager* tips_ = nullptr;
  kelvra::RoutineHandle timer_;
  int comboLast_ = 0;
  int resolvingCount_ = 0;
  int flyingCopies_ = 0;
  int flowersSent_ = 0;
  int flowersInFlight_ = 0;
  std::array<bool, 3> starShown_{};
  bool heldLastFrame_ = false;
  bool started_ = false;
};

}  // namespace KelvraMatch
