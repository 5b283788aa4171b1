#include "board/LevelManager.h"
#include "board/PieceEffects.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "board/BoardEffects.h"
#include "board/BoardSprites.h"
#include "board/Item.h"
#include "board/LevelCalls.h"
#include "board/Square.h"
#include "board/TipsManager.h"
#include "common/LaunchOptions.h"
#include "engine/audio/MusicBase.h"
#include "engine/audio/SoundBase.h"
#include "engine/core/Engine.h"
#include "engine/core/Input.h"
#include "engine/core/Log.h"
#include "engine/core/Node.h"
#include "engine/core/Random.h"
#include "engine/core/Time.h"
#include "engine/gfx/Renderer.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"

namespace KelvraMatch {

using kelvra::Node;
using kelvra::Vec2;

// The table is indexed by the enum's value, so its order and the count 18 must follow GameState; a
// value outside 0 to 17 gives "?".
const char* GameStateName(GameState s) {
  static const char* names[] = {"Map", "PrepareGame", "PrepareBoosts", "Playing", "Highscore", "GameOver",
                                "Pause", "PreWinAnimations", "Win", "WaitForPopup", "WaitAfterClose",
                                "BlockedGame", "Tutorial", "PreTutorial", "WaitForPotion", "PreFailed",
                                "PreFailedBomb", "RegenLevel"};
  const int i = static_cast<int>(s);
  return i >= 0 && i < 18 ? names[i] : "?";
}

LevelManager::LevelManager() {
  levelSource_ = [](const std::string& resource) { return ReadTextResource(resource); };
}

LevelHost& LevelManager::Host() const {
  static LevelHost standalone;
  return host_ ? *host_ : standalone;
}

LevelManager::~LevelManager() = default;

namespace {
// The board sits in the middle of a canvas taller than the 1280 it is laid out for.
float ExtraHeight() { return kelvra::Renderer::CanvasHeight() - kelvra::Renderer::kCanvasHeight; }
}  // namespace

void LevelManager::OnCreate() {
  EnsureBoardSprites();
  Node* scene = node().parent() ? node().parent() : &node();
  level_ = scene->Find("Level");
  if (!level_) level_ = &scene->AddChild("Level");
  level_->SetLocalPosition({kelvra::Renderer::kCanvasWidth * 0.5f, 690 + ExtraHeight() / 2});
  level_->SetLocalScale(Vec2{60, -60});
  gameField_ = level_->Find("GameField");
  if (!gameField_) gameField_ = &level_->AddChild("GameField");
  fieldAnim_ = &gameField_->AddComponent<GameFieldAnim>(*this);
  effects_ = &level_->AddChild("Effects");
  effects_->SetSortingOrder(6);
  Node& lineNode = level_->AddChild("ChainLine");
  lineNode.SetSortingOrder(5);
  line_ = &lineNode.AddComponent<ChainLine>(*this);
  fly_ = scene->Find("CanvasFly");
  if (!fly_) fly_ = &scene->AddChild("CanvasFly");
  fly_->SetSortingOrder(40);
  tips_ = node().GetComponent<TipsManager>();
  if (!tips_) tips_ = &node().AddComponent<TipsManager>(*this);
  level_->SetActive(false);
  BuildPools();
  node().AddComponent<BoardJuice>(*this);
  passLevelCounter = 0;
}

void LevelManager::OnEnable() {
  // Scene start: the map (or the level opened directly). Here rather than in OnCreate so that the
  // states' routines can start.
  if (started_) return;
  // Enabling the node again later must not throw a running level back to the map.
  started_ = true;
  SetGameStatus(GameState::Map);
}

// Creates the effect nodes once, inactive. Each Image is added before its effect component, so
// that BombExplosion::OnCreate finds it rather than adding a second one.
void LevelManager::BuildPools() {
  for (int i = 0; i < 20; ++i) {
    Node& e = effects_->AddChild("ItemExpl");
    e.SetSize({1.8f, 1.8f});
    e.AddComponent<kelvra::Image>("fx/ring");
    explosions_.push_back(&e.AddComponent<ExplosionEffect>());
    e.SetActive(false);
    Node& f = effects_->AddChild("Flower");
    f.SetSize({1.2f, 1.2f});
    f.AddComponent<kelvra::Image>("fx/flower");
    flowers_.push_back(&f.AddComponent<Flower>(*this));
    f.SetActive(false);
  }
  for (int i = 0; i < 4; ++i) {
    Node& b = effects_->AddChild("BombExplosion");
    b.SetSize({0.3f, 0.3f});
    b.AddComponent<kelvra::Image>("fx/blast");
    blasts_.push_back(&b.AddComponent<BombExplosion>());
    b.SetActive(false);
  }
}

// ---- state machine

void LevelManager::SetGameStatus(GameState state) {
  GameStatus = state;
  // A chain being drawn when play stops (time out, a bomb, pause) is let go without a move.
  if (state != GameState::Playing && !chain_.empty()) SleepChain();
  switch (state) {
    case GameState::Map: EnterMapState(); break;
    case GameState::PrepareGame:
      kelvra::MusicBase::Instance().Play(1, true);
      PrepareGame();
      break;
    case GameState::PrepareBoosts: SetPreBoosts(); break;
    case GameState::Playing:
      kelvra::Time::SetScale(1);
      StartHintSearch();
      break;
    case GameState::GameOver:
      kelvra::MusicBase::Instance().Stop();
      kelvra::SoundBase::Instance().PlaySound(kelvra::SoundBase::gameOver[0]);
      Host().OpenWindow("MenuFailed");
      OnLose.Invoke();
      break;
    case GameState::Pause: kelvra::Time::SetScale(0); break;
    case GameState::PreWinAnimations:
      kelvra::MusicBase::Instance().Stop();
      StartRoutine(PreWinAnimationsCor());
      break;
    case GameState::Win:
      ++passLevelCounter;
      OnMenuComplete.Invoke();
      Host().OpenWindow(settings_.isTournament ? "MenuTourComplete" : "MenuComplete");
      OnWin.Invoke();
      break;
    case GameState::WaitForPopup:
      InitLevel();
      OnLevelLoaded.Invoke();
      break;
    case GameState::PreFailed: Host().OpenWindow("PreFailed"); break;
    default: break;
  }
  Host().CheckAdsEvents(state);
}

void LevelManager::EnterMapState() {
  const std::string testKey = Host().GameTypeName() + "_OpenLevelTest";
  if (LevelCalls::PrefInt(testKey) >= 1) {
    // The key is cleared first: a level that cannot start comes back to the map, once.
    LevelCalls::SetPrefInt(testKey, 0);
    LevelCalls::FlushPrefs();
    if (!Host().BeginLevel()) SetGameStatus(GameState::PrepareGame);
  } else {
    kelvra::MusicBase::Instance().Play(0, true);
    EnableMap(true);
    OnMapState.Invoke();
  }
  if (passLevelCounter > 0 && Host().RateEvery() > 0 && passLevelCounter % Host().RateEvery() == 0 &&
      LevelCalls::PrefInt("Rated") == 0)
    Host().ShowRate();
}

void LevelManager::EnableMap(bool enable) {
  if (!enable) Host().StoreExitDate();
  if (Node* map = node().parent() ? node().parent()->Find("LevelsMap") : nullptr) map->SetActive(enable);
  if (level_) level_->SetActive(!enable);
  // Everything under the board container goes, and with it the board's routines (the move cycle,
  // the finale, boosts on their way, the timer): none of them outlives the board it works on.
  StopAllRoutines();
  if (fieldAnim_) fieldAnim_->Stop();
  for (Flower* f : flowers_) f->node().SetActive(false);   // a flight of the last level ends here
  flowersInFlight_ = 0;
  // So do the collected things still on their way to a goal icon (a bomb would count for the next).
  if (fly_)
    for (const auto& child : fly_->children())
      if (child->GetComponent<FlyToIcon>()) {
        child->SetActive(false);
        child->Destroy();
      }
  flyingCopies_ = 0;
  ingredientFly = false;
  chain_.clear();
  destroyAnyway.clear();
  for (Item* it : std::vector<Item*>(live_)) it->Remove(false);
  if (gameField_)
    for (const auto& child : gameField_->children()) child->Destroy();
  squaresArray.clear();
  cycleRunning_ = false;
  if (tips_) tips_->StopSearch();
}

void LevelManager::PrepareGame() {
  kelvra::Log::Trace("LevelManager.PrepareGame");
  Host().UseLife();
  activatedBoost_ = BoostType::None;
  waitingBoost_ = BoostType::None;
  score_ = 0;
  stars_ = 0;
  starShown_ = {};
  moveID_ = 0;
  // Nothing of a chain the last level ended in carries over (its colour would refuse the first
  // touch of this one).
  selectedColor = -1;
  stopSliding = false;
  offset = 0;
  extraCageAddItem = 0;
  gatheredTypes.clear();
  heldLastFrame_ = false;
  playLog_.Clear();
  boardBuiltAtSec_ = kelvra::Time::Now();
  flowersSent_ = 0;
  highlightedItems.clear();
  UpdateBar();
  settings_.ingrTarget.clear();
  settings_.collectItems.fill(CollectItems::None);
  SetTargetBlocks(0);
  settings_.TargetCages = 0;
  targetBombs_ = 0;
  dragBlocked_ = false;
  EnableMap(false);
  gameField_->SetLocalPosition({0, 0});
  firstSquarePosition = gameField_->localPosition();
  squaresArray.clear();
  if (!LoadLevel()) {
    // A level that cannot be read does not start: say why and go back to the map.
    kelvra::Log::Write("Level " + std::to_string(settings_.currentLevel) + " cannot start: " + loadError_);
    Host().GiveBackLife();
    OnLevelError.Invoke("Level " + std::to_string(settings_.currentLevel) + " could not be loaded. " + loadError_);
    Host().ShowMessage("Level " + std::to_string(settings_.currentLevel) + " could not be loaded.\n" + loadError_);
    GameStatus = GameState::Map;
    SetGameStatus(GameState::Map);
    return;
  }
  SeedBoard();
  Host().OpenWindow("PrePlay");
  OnEnterGame.Invoke();
}

void LevelManager::SeedBoard() {
  // An attempt's seed deals the board as it is: the server replays the level from the same one.
  if (dealSeed_) {
    boardRandom.Seed(*std::exchange(dealSeed_, std::nullopt));
    return;
  }
  if (const auto board = LaunchOptions::Current().boardSeed) {
    boardRandom.Seed(*board);
    return;
  }
  // A fixed program seed makes every level's boards repeatable: the same chains give the same
  // boards in the window, in a script and in the play bot.
  const auto fixed = LaunchOptions::Current().seed;
  const std::uint64_t base = fixed ? *fixed : kelvra::Random::Engine()();
  boardRandom.Seed(BoardSeed(base, settings_.currentLevel, settings_.isTournament));
}

namespace {
double FixedFrameSec() {
  const kelvra::Engine* engine = kelvra::Engine::TryInstance();
  return engine ? engine->fixedFrameSec() : 0.0;
}
}  // namespace

std::int64_t LevelManager::LevelFrame() const {
  return static_cast<std::int64_t>(kelvra::Time::Frame() - boardBuiltAtFrame_);
}

std::int64_t LevelManager::LevelClockMs() const {
  // Paused frames run too, but move no game time: the clock follows the game time, and on fixed
  // frames it is a whole number of frames, exact.
  const double fixed = FixedFrameSec();
  const double sec = kelvra::Time::Now() - boardBuiltAtSec_;
  if (fixed > 0) return std::max<std::int64_t>(0, std::llround(std::round(sec / fixed) * fixed * 1000.0));
  return std::max<std::int64_t>(0, std::llround(sec * 1000.0));
}

int LevelManager::PreBoostCount(BoostType boost) const {
  switch (boost) {
    case BoostType::Stripes: return preBoostStriped_;
    case BoostType::Colorful_bomb: return preBoostColorBomb_;
    default: return 0;
  }
}

void LevelManager::SetPreBoostCount(BoostType boost, int count) {
  if (boost == BoostType::Stripes) preBoostStriped_ = count;
  if (boost == BoostType::Colorful_bomb) preBoostColorBomb_ = count;
}

bool LevelManager::Settled() const {
  if (!AcceptsInput() || cycleRunning_) return false;
  constexpr float kRest = 0.55f;   // board units: a shorter drop is not animated at all
  for (const Item* it : live_) {
    // Pieces on their way out or without a square have no place to come to rest, so they do not
    // hold up the answer.
    if (it->destroying || !it->square) continue;
    if (it->NextType != ItemsTypes::NONE) return false;   // still taking its new kind
    const Vec2 d = it->node().localPosition() - it->square->Position();
    // Compares squared lengths, with a limit of 0.3025: a piece off by (0.3, 0.4) gives 0.25 and
    // counts as standing, one off by (0.4, 0.4) gives 0.32 and does not.
    if (d.x * d.x + d.y * d.y > kRest * kRest) return false;
  }
  return true;
}

void LevelManager::InitLevel() {
  // The play log's clock starts here, and the physics steps with it: they then fall at the same
  // times in every run of this board, which a replay relies on.
  boardBuiltAtSec_ = kelvra::Time::Now();
  boardBuiltAtFrame_ = kelvra::Time::Frame();
  if (kelvra::Engine* engine = kelvra::Engine::TryInstance()) engine->AlignFixedSteps();
  const double fixed = FixedFrameSec();
  playLog_.Start(fixed > 0 ? static_cast<int>(std::lround(1.0 / fixed)) : 0);
  LayoutBoard();
  GenerateLevel();
  GenerateOutline();
  GenerateNewItems(false);
  RestartTimer();
  InitTargets();
  gameField_->SetActive(true);
  AnimateField();
}

void LevelManager::LayoutBoard() {
  // The board's world units map to canvas pixels: as large as fits, centred under the HUD.
  const float widthUnits = settings_.maxCols * settings_.squareWidth;
  const float heightUnits = settings_.maxRows * settings_.squareHeight;
  const float s = std::min(680.0f / widthUnits, 840.0f / heightUnits);
  level_->SetLocalScale(Vec2{s, -s});
  level_->SetLocalPosition({kelvra::Renderer::kCanvasWidth * 0.5f, 700 + ExtraHeight() / 2});
}

void LevelManager::SetPreBoosts() { StartRoutine(PreSetBoostsCor()); }

kelvra::Routine LevelManager::PreSetBoostsCor() {
  co_await kelvra::NextFrame();
  bool mixing = false;
  if (preBoostColorBomb_ >= 1) {
    Host().SpendBoost(BoostType::Colorful_bomb);
    playLog_.AddPreLevelBoost(BoostType::Colorful_bomb);
    preBoostColorBomb_ = 0;
    mixing = true;
    StartRoutine(ColorMixCor());
  }
  if (preBoostStriped_ >= 1) {
    Host().SpendBoost(BoostType::Stripes);
    playLog_.AddPreLevelBoost(BoostType::Stripes);
    for (Item* it : GetRandomItems(preBoostStriped_, RandomUse::Boost)) {
      it->NextType = RandomRange(RandomUse::Boost, 0, 2) == 0 ? ItemsTypes::VERTICAL_STRIPPED : ItemsTypes::HORIZONTAL_STRIPPED;
      it->ChangeType();
    }
    preBoostStriped_ = 0;
  }
  // With the colour mix, play starts when it has recoloured its pieces: a chain drawn meanwhile
  // would meet colours that depend on the frame rate, which no replay could follow.
  if (!mixing) SetGameStatus(GameState::Playing);
}

kelvra::Routine LevelManager::ColorMixCor() {
  const int p = RandomRange(RandomUse::Boost, 0, settings_.colorLimit);
  const auto picked = GetRandomItems(static_cast<int>(GetItems().size()) / 3, RandomUse::Boost);
  const std::vector<kelvra::Ref<Item>> items(picked.begin(), picked.end());
  for (const auto& ref : items) {
    Item* it = ref.Get();
    if (!it) continue;
    it->SetColor(p);
    it->PlayAppear();
    co_await kelvra::WaitSeconds(0.01);
  }
  co_await kelvra::WaitSeconds(0.5);
  if (GameStatus == GameState::PrepareBoosts) SetGameStatus(GameState::Playing);
}

void LevelManager::RestartTimer() {
  if (timer_ && IsRoutineRunning(timer_)) StopRoutine(timer_);
  timer_ = {};
  if (settings_.limitType == LIMIT::TIME) timer_ = StartRoutine(TimerCor());
}

kelvra::Routine LevelManager::TimerCor() {
  // Each second is counted from the timer's start, not from the frame in which the last one
  // ended: the seconds fall at the same game times at any frame rate, so a replay meets them
  // where the game did.
  const double start = kelvra::Time::Now();
  for (int second = 1;; ++second) {
    if (GameStatus == GameState::Playing) {
      settings_.Limit -= 1;
      CheckWinLose();
    }
    if (GameStatus == GameState::Map || GameStatus == GameState::GameOver || settings_.Limit <= 0) co_return;
    co_await kelvra::WaitSeconds(start + second - kelvra::Time::Now());
  }
}

bool LevelManager::IsGoalMet() const {
  switch (settings_.target) {
    case Target::SCORE: return score_ >= GetScoresOfTargetStars();
    case Target::COLLECT:
    case Target::ITEMS: {
      int sum = 0;
      for (const auto& e : settings_.ingrTarget) sum += std::max(0, e.count);
      return sum == 0;
    }
    case Target::BLOCKS: return TargetBlocks() < 1;
    case Target::CAGES: return settings_.TargetCages < 1;
    case Target::BOMBS: return targetBombs_ >= settings_.bombsCollect;
  }
  return false;
}

int LevelManager::GoalRemaining() const {
  switch (settings_.target) {
    case Target::SCORE: return std::max(0, GetScoresOfTargetStars() - score_);
    case Target::COLLECT:
    case Target::ITEMS: {
      int sum = 0;
      for (const auto& e : settings_.ingrTarget) sum += std::max(0, e.count);
      return sum;
    }
    case Target::BLOCKS: return TargetBlocks();
    case Target::CAGES: return std::max(0, settings_.TargetCages);
    case Target::BOMBS: return std::max(0, settings_.bombsCollect - targetBombs_);
  }
  return 0;
}

void LevelManager::CheckWinLose() {
  const bool won = IsGoalMet() && (score_ >= settings_.star1 || settings_.target == Target::SCORE);
  if (settings_.Limit >= 1) {
    if (won) SetGameStatus(GameState::PreWinAnimations);
    return;
  }
  settings_.Limit = 0;
  SetGameStatus(won ? GameState::PreWinAnimations : GameState::GameOver);
}

int LevelManager::GetScoresOfTargetStars() const {
  switch (settings_.starsTargetCount) {
    case 1: return settings_.star1;
    case 2: return settings_.star2;
    case 3: return settings_.star3;
    default: return settings_.star1;
  }
}

void LevelManager::CheckStars() {
  int k = 0;
  if (score_ >= settings_.star1) k = 1;
  if (score_ >= settings_.star2) k = 2;
  if (score_ >= settings_.star3) k = 3;
  stars_ = std::max(stars_, k);
  for (int i = 0; i < 3; ++i) {
    if (score_ >= (i == 0 ? settings_.star1 : i == 1 ? settings_.star2 : settings_.star3) && !starShown_[i]) {
      starShown_[i] = true;
      kelvra::SoundBase::Instance().PlaySound(kelvra::SoundBase::star[i]);
    }
  }
}

void LevelManager::UpdateBar() {
  // The HUD reads the score and the star scores every frame; nothing more to push here.
}

// ---- level files

bool LevelManager::LoadLevel() {
  int number = 0;
  if (settings_.isTournament) {
    number = Host().TournamentLevel();
  } else {
    number = LevelCalls::PrefInt(Host().GameTypeName() + "_OpenLevel");
  }
  if (number == 0) number = 1;
  settings_.currentLevel = number;
  settings_.levelLoaded = false;
  const bool ok = settings_.isTournament ? LoadTournamentDataFromLocal(settings_.currentLevel) : LoadDataFromLocal(settings_.currentLevel);
  if (ok && settings_.isTournament) OnTournamentLevelUpdated.Invoke();
  settings_.NumIngredients = static_cast<int>(settings_.ingrTarget.size());
  kelvra::Log::Trace("LoadLevel");
  return ok;
}

bool LevelManager::LoadDataFromLocal(int level) {
  auto text = levelSource_(LevelResourceName(false, level));
  if (!text) {
    loadError_ = "The level file \"" + LevelResourceName(false, level) + "\" is missing.";
    return false;
  }
  return ProcessGameDataFromString(*text);
}

bool LevelManager::LoadTournamentDataFromLocal(int level) {
  auto text = levelSource_(LevelResourceName(true, level));
  if (!text) {
    loadError_ = "The level file \"" + LevelResourceName(true, level) + "\" is missing.";
    return false;
  }
  return ProcessGameDataFromString(*text);
}

bool LevelManager::ProcessGameDataFromString(const std::string& mapText) {
  if (auto err = ParseLevelText(mapText, Host().IngredientDefinitions(), settings_)) {
    loadError_ = "The level file is damaged (" + *err + ").";
    return false;
  }
  loadError_.clear();
  squaresArray.clear();
  settings_.NumIngredients = static_cast<int>(settings_.ingrTarget.size());
  return true;
}

// ---- per frame

void LevelManager::Update() {
  if (inputSource_) inputSource_();
  if (GameStatus == GameState::Playing) {
    if (pointerInput_) HandlePointer();
    // (The back key, which pauses, is the level scene's: it closes the window on top first.)
    // Development shortcut: Space reshuffles the board.
    if (kelvra::Input::KeyDown(kelvra::Key::Space) && !dragBlocked_) NoMatches();
  } else if (GameStatus == GameState::Map) {
    heldLastFrame_ = false;
  }
  if (!chain_.empty()) kelvra::Engine::RequestRedraw();   // the chain line follows the pieces
}

void LevelManager::HandlePointer() {
  const bool held = kelvra::Input::PointerHeld();
  if (held) ChainPointerHeld(kelvra::Input::PointerPosition());
  // A release is also recognised by the pointer no longer being held since the last frame, in case
  // no up event is seen. Joining both tests keeps it to one call per frame.
  if (kelvra::Input::PointerUp() || (!held && heldLastFrame_)) ChainPointerReleased(kelvra::Input::PointerPosition());
  heldLastFrame_ = held;
}

// ---- queries

Vec2 LevelManager::BoardToCanvas(Vec2 boardPos) const {
  return gameField_ ? gameField_->LocalToWorld(boardPos) : boardPos;
}

Vec2 LevelManager::SquareCanvasCenter(int col, int row) const {
  if (!gameField_ || !level_) return {};
  // Where the square will stand once the board has slid in.
  const Vec2 P{-settings_.maxCols * 1.6f * 0.5f + 0.8f, settings_.maxRows / 1.4f + (settings_.target == Target::COLLECT ? 0.3f : 0.0f)};
  const Vec2 fieldPos = GameStatus == GameState::WaitForPopup ? P : gameField_->localPosition();
  const Vec2 local = fieldPos + firstSquarePosition + Vec2{settings_.squareWidth * col, -settings_.squareHeight * row};
  return level_->LocalToWorld(local);
}

void LevelManager::ForgetItem(Item* item) {
  std::erase(live_, item);
  std::erase(chain_, item);
  std::erase(destroyAnyway, item);
  std::erase(highlightedItems, item);
  std::erase(chainStripes_, item);
  if (tips_) std::erase(tips_->nextMoveItems, item);
}

}  // namespace KelvraMatch
