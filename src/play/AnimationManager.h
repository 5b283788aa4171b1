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
// CloseMenu(). The controller then plays the swish sounds, pops the panel in, closes on the back
// key (Back(), which the scene's back-key handler calls for the window on top) when
// `closeOnEscape` is set, and raises onOpened / onFinished / onClosed, to which the window's own
// component subscribes for what it shows. A name without rules of its own gets only that.
class AnimationManager : public kelvra::Behaviour {
 public:
  bool playOpenSound = true;     // the first swish when the window opens
  bool closeOnEscape = false;    // set for the names that Escape closes
  bool keepGaming = false;       // the failed window closes because play goes on
  bool leftLevel = false;        // the failed window: the player left the level (no continue offer)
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
  // The window the player sees on top (the last one shown of "CanvasGlobal", then "MenuGameOver"),
  // or nullptr.
  static AnimationManager* TopWindow();
  // The shops a window opens: during a level the level's own "GemsShop" and "LiveShop", on the map
  // those of the resources bar.
  static void OpenCoinShop();
  static void OpenLivesShop();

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
  // The failed window's and the game-over screen's way out: giving up leads on to the restart offer
  // and the game-over screen; a level left on purpose, or a tournament level, goes straight back.
  void WayOut();
  // "MenuLeave": the player confirms leaving the level (it counts as lost).
  void LeaveLevel();
  // The back key on this window: true when the window took it (closed, resumed, stepped back).
  bool Back();

  // The coins the player has; with fewer than price the coin shop opens and false comes back.
  static bool HasCoins(int price);
  // The player may start a level: a life of the current game type or unlimited play.
  static bool CanStartLevel();

 protected:
  void OnEnable() override;
  void OnDisable() override;

 private:
  kelvra::Routine OpenAnimation();
  kelvra::Routine ShowStarsAndScore();
  void BuildTargetIcons();
  void SetText(const std::string& path, const std::string& text);
  void Hide();
  void OnBannerGone();
  void RestartWithoutLife();
  bool closing_ = false;
  bool gaveUp_ = false;
  bool bannerWired_ = false;
  kelvra::Subscription bannerEvent_, bannerEnd_;  // the failed window: give up was pressed (the banner is not held again)
};

}  // namespace KelvraMatch
