#include "ui/BoardHud.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>

#include "board/BoardSprites.h"
#include "board/LevelManager.h"
#include "common/Backgrounds.h"
#include "common/LevelKeys.h"
#include "common/Theme.h"
#include "engine/audio/SoundBase.h"
#include "engine/core/Engine.h"
#include "engine/core/Input.h"
#include "engine/core/Log.h"
#include "engine/core/Node.h"
#include "engine/core/Time.h"
#include "engine/gfx/Graphic.h"
#include "engine/gfx/PixelCanvas.h"
#include "engine/gfx/Sprites.h"
#include "engine/io/Preferences.h"
#include "engine/ui/Animation.h"
#include "engine/ui/Button.h"
#include "engine/ui/Image.h"
#include "engine/ui/Layout.h"
#include "engine/ui/Text.h"
#include "engine/ui/HitArea.h"
#include "play/AnimationManager.h"
#include "play/GUIEvents.h"
#include "play/InitScript.h"
#include "player/SaveManager.h"
#include "ui/ShopSprites.h"

namespace KelvraMatch {

using kelvra::Node;
using kelvra::Rect;
using kelvra::Vec2;

namespace {

constexpr const char* kStar = "\xE2\x98\x85";
constexpr kelvra::Color kLimitNormal{214, 0, 196, 255};
constexpr kelvra::Color kLimitRed{255, 40, 40, 255};
constexpr float kBarX = 94, kBarY = 204, kBarH = 22;

LevelManager* LM() { return LevelManager::TryInstance(); }

// OnCreate casts these numbers to Counter_::Kind, so they must match the values of that enum. The
// keys are node names, so renaming a node changes or removes what its counter shows.
const std::map<std::string, int>& CounterNames() {
  static const std::map<std::string, int> names = {
      {"Score", 0},      {"LabelKeepPlay", 1}, {"BestScore", 2},        {"Limit", 3},
      {"TargetBlocks", 4}, {"TargetCages", 5}, {"TargetBombs", 6},      {"CountIngr", 7},
      {"CountStar", 8},  {"CountIngrForMenu", 9}, {"Gems", 10},         {"Level", 11},
      {"TargetDescription1", 12}, {"TargetScore", 13}};
  return names;
}

kelvra::Text& Outlined(Node& parent, const std::string& name, const Rect& r, int sizePx, kelvra::Color color) {
  Node& n = parent.AddChild(name);
  kelvra::Layout::Place(n, r);
  kelvra::TextStyle ts;
  ts.sizePx = sizePx;
  ts.bold = true;
  ts.color = color;
  auto& t = n.AddComponent<kelvra::Text>("", ts);
  t.outlineColor = kelvra::Color{40, 20, 60, 255};
  // A twentieth of the text size but at least 2: size 120 gets 6, while 36 would get 1 and is
  // raised to 2.
  t.outlinePx = std::max(2, sizePx / 20);
  return t;
}

// Icons of the moves and time captions.
std::string IconSprite(bool time) {
  const std::string name = time ? "hud/time" : "hud/moves";
  if (kelvra::Sprites::Has(name)) return name;
  kelvra::PixelCanvas c(40, 40);
  const kelvra::Color fg{255, 220, 120, 255};
  if (time) {
    c.StrokeCircle({20, 21}, 15, 4, fg);
    c.DrawLine({20, 21}, {20, 11}, 3, fg);
    c.DrawLine({20, 21}, {27, 24}, 3, fg);
  } else {
    // Three pieces joined: a chain.
    c.DrawLine({8, 30}, {20, 14}, 4, fg);
    c.DrawLine({20, 14}, {32, 28}, 4, fg);
    for (Vec2 p : {Vec2{8, 30}, Vec2{20, 14}, Vec2{32, 28}}) c.FillCircle(p, 6, fg);
  }
  kelvra::Sprites::Register(name, std::move(c));
  return name;
}

}  // namespace

// ---- BoardHud

void BoardHud::Build(Node& scene) {
  Node& canvas = scene.Find("Canvas") ? *scene.Find("Canvas") : scene.AddChild("Canvas");
  canvas.SetSortingOrder(20);
  Node& top = canvas.AddChild("TopPanel");
  Theme::Panel(top, "Back", Rect{10, 14, 700, 236}, Theme::PanelStyle::Dark);
  top.AddComponent<BoardHud>();
}

// Walks the whole tree below root. A node gets a counter only when its name is known, it has a
// text and it has no counter yet, so a second call on the same tree adds nothing.
void BoardHud::AttachCounters(Node& root) {
  // The complete window counts its own "Score" up.
  if (Counter_::KnowsName(root.name()) && root.name() != "Score" && !root.GetComponent<Counter_>() &&
      root.GetComponent<kelvra::Text>())
    root.AddComponent<Counter_>();
  for (const auto& c : root.children()) AttachCounters(*c);
}

void BoardHud::OnCreate() {
  Node& top = node();
  Theme::Label(top, "Level", "", Rect{34, 30, 340, 30}, 22, Theme::kAccent, kelvra::TextAlign::Left)
      .node()
      .AddComponent<Counter_>();
  // "Limit": its counter places and scales it by the level's limit type, from this anchor.
  auto& limit = Outlined(top, "Limit", Rect{-45, 18, 300, 160}, 120, kLimitNormal).node().AddComponent<Counter_>();
  limit.limitAnchor = kelvra::Layout::CenterIn(top, Rect{30, 58, 150, 80}) - Counter_::LimitAnchoredPosition(false);
  Node& movesTime = top.AddChild("MovesTime");
  kelvra::Layout::Place(movesTime, Rect{36, 138, 30, 30});
  movesTime.AddComponent<kelvra::Image>(IconSprite(false));
  movesTime.AddComponent<MovesTime>().sprites = {IconSprite(false), IconSprite(true)};
  auto& caption = Theme::Label(top, "MovesLabel", "MOVES", Rect{66, 134, 110, 36}, Theme::kSmallPx, Theme::kTextLight);
  caption.node().AddComponent<MovesLabel>();
  Node& targets = top.AddChild("Targets");
  targets.SetLocalPosition({360, 80});
  targets_ = &targets;
  Theme::Label(top, "TargetDescription1", "", Rect{190, 40, 340, 90}, Theme::kBodyPx, Theme::kTextLight)
      .node()
      .AddComponent<Counter_>();
  Outlined(top, "Score", Rect{190, 140, 340, 50}, 40, Theme::kTextLight).node().AddComponent<Counter_>();
  Theme::Label(top, "BestScore", "", Rect{520, 146, 180, 36}, 22, kelvra::Color{200, 190, 230, 255})
      .node()
      .AddComponent<Counter_>();
  // Score bar with its three star markers.
  Node& barBack = top.AddChild("BarBack");
  kelvra::Layout::Place(barBack, Rect{kBarX, kBarY, ProgressBarScript::kWidth, kBarH});
  barBack.AddComponent<kelvra::Image>().SetColor(kelvra::Color{30, 24, 60, 255});
  Node& bar = top.AddChild("ProgressBar");
  kelvra::Layout::Place(bar, Rect{kBarX, kBarY, ProgressBarScript::kWidth, kBarH});  // centre: the bar's 0
  auto& progress = bar.AddComponent<ProgressBarScript>();
  Node& fill = bar.AddChild("Slider");
  fill.AddComponent<kelvra::Image>().SetColor(Theme::kAccent);
  progress.slider = &fill;
  for (int i = 0; i < 3; ++i) {
    auto& s = Outlined(bar, "Star" + std::to_string(i + 1), Rect{0, 0, 44, 44}, 36, kelvra::Color{120, 110, 150, 255});
    s.SetText(kStar);
    Node& reached = s.node().AddChild("Reached");
    reached.SetSize({44, 44});
    kelvra::TextStyle ts;
    ts.sizePx = 36;
    ts.bold = true;
    ts.color = Theme::kAccent;
    reached.AddComponent<kelvra::Text>(kStar, ts);
    reached.SetActive(false);
    progress.stars[i] = &s.node();
  }
  auto& pause = Theme::Button(top, "Pause", "II", Rect{600, 36, 90, 90}, Theme::ButtonStyle::Orange);
  pause.onClick.ConnectForever([] { GUIEvents::Pause(); });
  // The coin balance, under the panel's corner; a tap opens the level's coin shop.
  Node& gems = Theme::Panel(top, "Coins", Rect{520, 252, 190, 52}, Theme::PanelStyle::Cream);
  gems.AddComponent<kelvra::HitArea>();
  gems.AddComponent<kelvra::Button>().onClick.ConnectForever([] {
    if (auto* shop = AnimationManager::Get("GemsShop")) shop->BuyGems();
  });
  Theme::Image(gems, "Coin", ShopSprites::Coin(), Rect{6, 6, 40, 40});
  Theme::Label(gems, "Gems", "0", Rect{50, 4, 96, 44}, Theme::kSmallPx, Theme::kTextDark).node().AddComponent<Counter_>();
  Theme::Image(gems, "Plus", ShopSprites::Plus(), Rect{148, 8, 36, 36});
  coins_ = &gems;
  boardBuilt_ = LevelManager::OnBoardBuilt.Connect([this](LevelManager& level) { BuildGoalIcons(level); });
}

void BoardHud::BuildGoalIcons(LevelManager& level) {
  for (const auto& child : targets_->children()) child->Destroy();
  auto icon = [&](const std::string& name, const std::string& counter, const std::string& sprite, int index, int count,
                  int total) {
    Node& n = targets_->AddChild(name);
    n.SetSize({64, 64});
    n.SetLocalPosition({-static_cast<float>(count - 1) * 50.0f + index * 100.0f, -10});
    n.AddComponent<kelvra::Image>(sprite).preserveAspect = true;
    auto& gui = n.AddComponent<TargetGUI>();
    auto& label = Outlined(n, counter, Rect{-13, 56, 90, 34}, 26, Theme::kTextLight);
    auto& c = label.node().AddComponent<Counter_>();
    c.ingrTrackNumber = index;
    c.totalCount = total;
    c.parentGUI = &gui;
    gui.text = &label.node();
    auto& check = Outlined(n, "Check", Rect{-13, 56, 90, 34}, 30, kelvra::Color{120, 255, 120, 255});
    check.SetText("\xE2\x9C\x93");
    gui.check = &check.node();
    gui.Reset();
  };
  switch (level.settings().target) {
    case Target::COLLECT:
    case Target::ITEMS: {
      const int n = static_cast<int>(level.settings().ingrTarget.size());
      for (int i = 0; i < n; ++i) {
        std::string sprite = level.settings().target == Target::ITEMS
                                 ? PieceSprite(static_cast<int>(level.settings().collectItems[i]) - 1, ItemsTypes::NONE)
                                 : (level.settings().ingrTarget[i].sprite.empty() ? IngredientSprite(i) : level.settings().ingrTarget[i].sprite);
        icon("Ingr" + std::to_string(i), "CountIngr", sprite, i, n, level.settings().ingrTarget[i].count);
      }
      break;
    }
    case Target::BLOCKS:
      if (level.TargetBlocks() >= 1) icon("Blocks", "TargetBlocks", "board/block", 0, 1, level.TargetBlocks());
      break;
    case Target::CAGES: icon("Cages", "TargetCages", "board/cage", 0, 1, level.TargetCages()); break;
    case Target::BOMBS: icon("Bombs", "TargetBombs", PieceSprite(0, ItemsTypes::BOMB), 0, 1, level.settings().bombsCollect); break;
    case Target::SCORE: break;
  }
  if (ProgressBarScript* bar = ProgressBarScript::TryInstance()) bar->PrepareStars(level);
}

void BoardHud::Update() {
  LevelManager* lm = LM();
  if (!lm) return;
  const bool inLevel = lm->gameStatus() != GameState::Map;
  // The first level's caption takes the strip under the panel the coin balance sits in: the
  // balance gives way while it shows (the two overlapped).
  // The caption is built with the level's scene, before its first frame, or not at all: one
  // search of the whole tree, not one a frame.
  if (!captionSought_) {
    captionSought_ = true;
    if (Node* found = kelvra::Engine::Find("**/TutorialOverlay/Text")) caption_ = found->Handle();
  }
  const Node* caption = caption_.Get();
  const bool captionShown = caption && caption->ActiveInHierarchy();
  for (const auto& child : node().children()) {
    // The coin balance shows only where coins can be spent in the level.
    const bool shown = inLevel && (child.get() != coins_ || (lm->settings().enableInApps && !captionShown));
    if (child->activeSelf() != shown) child->SetActive(shown);
  }
}

// ---- Counter_

bool Counter_::KnowsName(const std::string& name) { return CounterNames().count(name) != 0; }

std::string Counter_::TimeText(int seconds) {
  // A negative time shows as 00:00. Minutes are not wrapped into hours: 125 seconds give 02:05 and
  // 3600 give 60:00.
  seconds = std::max(0, seconds);
  char buf[16];
  std::snprintf(buf, sizeof buf, "%02d:%02d", seconds / 60, seconds % 60);
  return buf;
}

void Counter_::OnCreate() {
  txt = node().GetComponent<kelvra::Text>();
  auto it = CounterNames().find(node().name());
  kind_ = it == CounterNames().end() ? Kind::None : static_cast<Kind>(it->second);
  // A TargetGUI set by the creator is kept. Otherwise the one on the parent node is used, if it
  // has one.
  if (!parentGUI && node().parent()) parentGUI = node().parent()->GetComponent<TargetGUI>();
}

void Counter_::OnEnable() {
  lastTime = 0;
  alert = false;
  if (kind_ == Kind::TargetScore && LM() && LM()->settings().target == Target::SCORE)
    SetText(std::to_string(LM()->GetScoresOfTargetStars()));
  if (kind_ == Kind::BestScore || kind_ == Kind::Level) {
    // A level picked on the map writes the open level, a won level its best score first.
    stored_.reset();
    for (kelvra::Event<>* changed :
         {&LevelManager::OnMenuPlay, &LevelManager::OnMenuComplete, &LevelManager::OnMapState})
      storeMayChange_.push_back(changed->Connect([this] { stored_.reset(); }));
  }
}

void Counter_::OnDisable() { storeMayChange_.clear(); }

namespace {
// The prefix of the level's keys: the game script's (the day's challenge keeps keys of its own).
std::string KeysOf(GameType type) {
  if (const InitScript* script = InitScript::TryInstance()) return script->GameTypeName();
  return GameTypeName(type);
}
}  // namespace

int Counter_::Stored(int level) {
  const GameType type = InitScript::currentGameType;
  if (!stored_ || stored_->gameType != type || stored_->level != level) {
    const std::string key = KeysOf(type) +
                            (kind_ == Kind::BestScore ? "_Score" + std::to_string(level) : "_OpenLevel");
    const int fallback = kind_ == Kind::BestScore ? 0 : 1;
    stored_ = StoredValue{kelvra::Preferences::Instance().GetInt(key, fallback), type, level};
  }
  return stored_->value;
}

void Counter_::SetText(const std::string& text) {
  // Counters run every frame, so a text is replaced only when it really differs.
  if (txt && txt->text() != text) txt->SetText(text);
}

kelvra::Vec2 Counter_::LimitAnchoredPosition(bool timeLevel) {
  // Anchored positions count y upwards; the canvas counts it downwards.
  const kelvra::Vec2 anchored = timeLevel ? kelvra::Vec2{-445, -91} : kelvra::Vec2{-460, -91};
  return {anchored.x, -anchored.y};
}

void Counter_::UpdateLimit(LevelManager& lm) {
  if (limitAnchor) {
    const bool timeLevel = lm.settings().limitType == LIMIT::TIME;
    node().SetLocalPosition(*limitAnchor + LimitAnchoredPosition(timeLevel));
    node().SetLocalScale(timeLevel ? kLimitTimeScale : kLimitMovesScale);
  }
  kelvra::Color color = kLimitNormal;
  auto& sound = kelvra::SoundBase::Instance();
  if (lm.settings().limitType == LIMIT::TIME) {
    SetText(TimeText(lm.limit()));
    if (lm.limit() <= 30 && lm.gameStatus() == GameState::Playing) {
      color = kLimitRed;
      const float now = static_cast<float>(kelvra::Time::Now());
      if (lastTime == 0 || now - lastTime >= 30) {
        lastTime = now == 0 ? 0.001f : now;
        sound.PlaySound(kelvra::SoundBase::timeOut);
      }
    }
  } else {
    SetText(std::to_string(std::max(0, lm.limit())));
    if (lm.limit() < 6) {
      color = kLimitRed;
      if (!alert && lm.gameStatus() == GameState::Playing) {
        alert = true;
        sound.PlaySound(kelvra::SoundBase::alert);
      }
    } else {
      alert = false;
    }
  }
  if (txt && txt->color() != color) txt->SetColor(color);
}

void Counter_::Update() {
  LevelManager* lm = LM();
  switch (kind_) {
    case Kind::Gems: SetText(std::to_string(SaveManager::coin)); return;
    case Kind::Level:
      UpdateLevelNumber(lm);
      return;
    default: break;
  }
  if (!lm) return;
  switch (kind_) {
    case Kind::BestScore:
      SetText("Best score:" + std::to_string(Stored(lm->currentLevel())));
      break;
    case Kind::Limit: UpdateLimit(*lm); break;
    case Kind::TargetBlocks:
    case Kind::TargetCages:
    case Kind::TargetBombs:
    case Kind::CountIngr:
    case Kind::CountStar:
      UpdateGoal(*lm);
      break;
    default:
      UpdateLevelText(*lm);
      break;
  }
}

void Counter_::UpdateLevelNumber(const LevelManager* lm) {
  // In a level its own number; elsewhere the open level the store keeps.
  const int number = lm ? lm->currentLevel() : Stored(0);
  SetText(KeysOf(InitScript::currentGameType) + "_LEVEL " + std::to_string(number));
}

// The goal counters: done over total, and the goal icon's check mark.
void Counter_::UpdateGoal(LevelManager& lm) {
  auto done = [this](bool isDone) {
    if (parentGUI) isDone ? parentGUI->Done() : parentGUI->Reset();
  };
  switch (kind_) {
    case Kind::TargetBlocks:
      SetText(std::to_string(totalCount - lm.TargetBlocks()) + "/" + std::to_string(totalCount));
      done(lm.TargetBlocks() == 0);
      break;
    case Kind::TargetCages:
      SetText(std::to_string(totalCount - lm.TargetCages()) + "/" + std::to_string(totalCount));
      done(lm.TargetCages() == 0);
      break;
    case Kind::TargetBombs:
      SetText(std::to_string(lm.TargetBombs()) + "/" + std::to_string(totalCount));
      done(lm.TargetBombs() >= totalCount);
      break;
    case Kind::CountIngr: {
      const int left =
          ingrTrackNumber < static_cast<int>(lm.settings().ingrTarget.size())
              ? std::max(0, lm.settings().ingrTarget[static_cast<std::size_t>(ingrTrackNumber)].count)
              : 0;
      SetText(std::to_string(totalCount - left) + "/" + std::to_string(totalCount));
      done(left == 0);
      break;
    }
    case Kind::CountStar:
      SetText(std::to_string(lm.stars()) + "/" + std::to_string(lm.settings().starsTargetCount));
      done(lm.stars() == lm.settings().starsTargetCount);
      break;
    default:
      break;
  }
}

// The texts that follow the level's score and settings.
void Counter_::UpdateLevelText(LevelManager& lm) {
  switch (kind_) {
    case Kind::Score:
      SetText(std::to_string(lm.score()));
      break;
    case Kind::LabelKeepPlay:
      SetText(lm.settings().limitType == LIMIT::TIME
                  ? "GET + " + std::to_string(lm.settings().ExtraFailedSecs) + " secs"
                  : "GET + " + std::to_string(lm.settings().ExtraFailedMoves) + " moves");
      break;
    case Kind::CountIngrForMenu:
      SetText(lm.settings().target == Target::BOMBS ? "-" : std::to_string(totalCount));
      break;
    case Kind::TargetDescription1:
      SetText(GoalDescription(lm));
      break;
    default: break;
  }
}

std::string Counter_::GoalDescription(LevelManager& lm) const {
  static const std::map<Target, std::size_t> entry = {{Target::BLOCKS, 0}, {Target::COLLECT, 1},
                                                      {Target::ITEMS, 2},  {Target::CAGES, 3},
                                                      {Target::BOMBS, 4},  {Target::SCORE, 5}};
  std::string text = targetDiscriptions[entry.at(lm.settings().target)];
  if (lm.settings().target == Target::SCORE) {
    if (auto p = text.find("%n"); p != std::string::npos)
      text.replace(p, 2, std::to_string(lm.GetScoresOfTargetStars()));
    if (auto p = text.find("%s"); p != std::string::npos)
      text.replace(p, 2, std::to_string(lm.settings().starsTargetCount));
  } else if (node().parent() && node().parent()->name() == "TopPanel") {
    text.clear();  // the goal icons say it on the level screen
  }
  return text;
}

// ---- TargetGUI

void TargetGUI::Done() {
  // Counters call Done or Reset on every frame, so both change a node only when its state differs.
  if (text && text->activeSelf()) text->SetActive(false);
  if (check && !check->activeSelf()) check->SetActive(true);
}

void TargetGUI::Reset() {
  if (text && !text->activeSelf()) text->SetActive(true);
  if (check && check->activeSelf()) check->SetActive(false);
}

void TargetGUI::SetBack(bool show) {
  if (bigBack) bigBack->SetActive(show);
}

// ---- MovesTime, MovesLabel

void MovesTime::OnEnable() { shownLimitType_ = -1; }

void MovesTime::Update() {
  auto* lm = LM();
  if (!lm || sprites.size() < 2) return;
  const int type = lm->settings().limitType == LIMIT::TIME ? 1 : 0;
  if (type == shownLimitType_) return;
  shownLimitType_ = type;
  if (auto* img = node().GetComponent<kelvra::Image>()) img->SetSprite(sprites[static_cast<std::size_t>(type)]);
}

void MovesLabel::Update() {
  auto* lm = LM();
  auto* t = node().GetComponent<kelvra::Text>();
  if (!lm || !t) return;
  const std::string text = lm->settings().limitType == LIMIT::TIME ? "TIME" : "MOVES";
  if (t->text() != text) t->SetText(text);
}

// ---- Background

void Background::Update() {
  if (LM() && LM()->currentLevel() != shownLevel_) Show();
}

void Background::Show() {
  auto* lm = LM();
  if (!lm) return;
  shownLevel_ = lm->currentLevel();
  const int index = static_cast<int>(lm->currentLevel() / 20.0 - 0.01);
  if (index < 0 || index >= static_cast<int>(pictures.size())) {
    kelvra::Log::Write("Error! index is not available in the pictures!");
    return;
  }
  if (auto* img = node().GetComponent<kelvra::Image>()) {
    img->SetColor(kelvra::Color::White());
    img->SetSprite(pictures[static_cast<std::size_t>(index)]);
  }
}

// ---- ProgressBarScript

float ProgressBarScript::StarMarkerX(int starScore, int star3) {
  if (star3 <= 0) return kWidth / 2;
  // Whole percents, rounded down: a star at 500 with the third at 2000 is at 25 percent, which
  // lies a quarter of the width left of the centre. Without a third star score the marker goes to
  // the right end.
  const int percent = static_cast<int>(std::floor(100.0 * starScore / star3));
  return percent * kWidth / 100.0f - kWidth / 2;
}

void ProgressBarScript::PrepareStars(LevelManager& level) {
  const int scores[3] = {level.settings().star1, level.settings().star2, level.settings().star3};
  float x[3];
  for (int i = 0; i < 3; ++i) x[i] = i == 2 ? kWidth / 2 : StarMarkerX(scores[i], level.settings().star3);
  // Scores close together would stack their markers: each keeps a marker's width from the next.
  for (int i = 1; i >= 0; --i) x[i] = std::min(x[i], x[i + 1] - kStarMarkerGap);
  for (int i = 0; i < 3; ++i) {
    if (!stars[i]) continue;
    stars[i]->SetLocalPosition({x[i], 0});
    if (Node* reached = stars[i]->Find("Reached")) reached->SetActive(false);
  }
}

void ProgressBarScript::Update() {
  auto* lm = LM();
  if (!lm || !slider) return;
  const float frac =
      lm->settings().star3 > 0 ? std::clamp(static_cast<float>(lm->score()) / static_cast<float>(lm->settings().star3), 0.0f, 1.0f) : 0;
  const float w = kWidth * frac;
  if (slider->size().x != w) {
    slider->SetSize({w, kBarH});
    slider->SetLocalPosition({-kWidth / 2 + w / 2, 0});
  }
  const int scores[3] = {lm->settings().star1, lm->settings().star2, lm->settings().star3};
  for (int i = 0; i < 3; ++i)
    if (stars[i])
      if (Node* reached = stars[i]->Find("Reached"); reached && reached->activeSelf() != (lm->score() >= scores[i]))
        reached->SetActive(lm->score() >= scores[i]);
}

// ---- GUIFadeAnim

float GUIFadeAnim::AlphaCurve(float t) { return 0.675f + 0.325f * std::cos(t * 6.2831853f); }

void GUIFadeAnim::Update() {
  if (kelvra::Input::AnyEventThisFrame() || kelvra::Input::PointerHeld()) untouchedLoops_ = 0;
  if (!loop && timer >= 1) return;
  if (loop && untouchedLoops_ >= kRestAfterLoops) return;  // resting at the loop's start: opaque
  alpha = AlphaCurve(std::fmod(timer, 1.0f));
  kelvra::Animation::Apply(node(), kelvra::AnimProperty::Alpha, alpha);
  timer += kelvra::Time::Delta() * speed;
  if (loop && timer >= 1) {
    timer = std::fmod(timer, 1.0f);
    if (++untouchedLoops_ >= kRestAfterLoops) {
      timer = 0;
      alpha = AlphaCurve(0);
      kelvra::Animation::Apply(node(), kelvra::AnimProperty::Alpha, alpha);
    }
  }
  if (!loop && timer >= 1 && disableWhenFinish) node().SetActive(false);
  kelvra::Engine::RequestRedraw();
}

// ---- GameTypeToggleObject

void GameTypeToggleObject::OnCreate() {
  const bool tournament = LM() ? LM()->settings().isTournament : InitScript::currentGameType == GameType::Tournament;
  for (Node* n : toggleObject)
    if (n) n->SetActive(enableForTournament == tournament);
}

}  // namespace KelvraMatch
