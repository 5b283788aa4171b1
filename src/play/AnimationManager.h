#pragma once
#include <string>

#include "board/LevelTypes.h"
#include "common/BoostType.h"
#include "engine/core/Behaviour.h"
#include "engine/core/Event.h"

namespace kelvra { class Node; }

namespace KelvraMatch {

// The controller of every window around a level. One sits on each window node; the node's name
// ("MenuPlay", "MenuComplete", "MenuFailed", ...) selects what the window does when it opens, when
// its opening animation ends (OnFinished), when it closes and what its buttons do. Windows live
// under "CanvasGlobal" (banners and "MenuGameOver" under "Canvas").
//
// Hosting a window built elsewhere (for example "MenuTourComplete", whose contents belong to the
// tournament views): put the window node under "CanvasGlobal" with its panel as child "Image",
// AddComponent<AnimationManager>() on it, and wire its buttons to Next(), BackToMap() or
// CloseMenu(). The controller then plays the swish sounds, pops the panel in, handles Escape when
// `closeOnEscape` is set, and raises onOpened / onFinished / onClosed, to which the window's own
// component subscribes for what it shows. A name without rules of its own gets only that.
class AnimationManager : public kelvra::Behaviour {
 public:
  bool playOpenSound = true;     // the first swish when the window opens
  bool closeOnEscape = false;    // set for the names that Escape closes
  bool keepGaming = false;       // the failed window closes because play goes on
  Target target = Target::SCORE; // what the start window shows

  kelvra::Event<> onOpened, onFinished, onClosed;

  // ---- windows by name
  static kelvra::Node* FindWindow(const std::string& name);
  static AnimationManager* Get(const std::string& name);
  static void Open(const std::string& name);
  static void Close(const std::string& name);   // as its close button does
  static bool IsOpen(const std::string& name);
  static bool AnyWindowOpen();                   // a window of "CanvasGlobal" is showing
  static void ShowMessage(const std::string& text);
  static void ShowBanner(const std::string& name, double seconds);

  const std::string& windowName() const;

  // ---- buttons and events
  void Play();
  void Again();
  void Next();
  void BackToMap();
  void BuyGems();
  void BuyLifeShop();
  void BuyLife(kelvra::Node& button);
  void BuyFailed(kelvra::Node& button);
  void GoOnFailed();
  void GiveUp();
  void WaitForGiveUp();
  void ShowGameOver();
  void BuyBoost(BoostType boostType, int price, int count);
  void SoundOff(kelvra::Node& off);
  void MusicOff(kelvra::Node& off);
  void Info();
  void ShowInfo();
  void PlayTutorial();
  void GoRate();
  void Buy(kelvra::Node& pack);
  void CloseMenu();
  void OnFinished();

  // The coins the player has; with fewer than price the coin shop opens and false comes back.
  static bool HasCoins(int price);
  // The player may start a level: a life of the current game type or unlimited play.
  static bool CanStartLevel();

 protected:
  void OnEnable() override;
  void Update() override;

 private:
  kelvra::Routine OpenAnimation();
  kelvra::Routine ShowStarsAndScore();
  void BuildTargetIcons();
  void SetText(const std::string& path, const std::string& text);
  void Hide();
  bool closing_ = false;
};

}  // namespace KelvraMatch
