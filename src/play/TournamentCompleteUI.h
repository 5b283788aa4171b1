#pragma once
#include "engine/core/Behaviour.h"

namespace kelvra {
class Button;
class Node;
class Text;
}  // namespace kelvra

namespace KelvraMatch {

// The window "MenuTourComplete", opened when a tournament level is won: it says which level was
// completed (or that the tournament is finished or over), saves the player's progress, and offers
// the next level while the tournament runs and the way back to the main menu. Its panel "Image"
// holds "Title" (currentLevelText), "Score", "Finished" (finishedObj), "Next" and "MainMenu".
class TournamentCompleteUI : public kelvra::Behaviour {
 public:
  kelvra::Button* nextButton = nullptr;
  kelvra::Button* mainMenuButton = nullptr;
  kelvra::Text* currentLevelText = nullptr;
  kelvra::Node* finishedObj = nullptr;

  // Adds the window, hidden, under the level scene's window canvas.
  static kelvra::Node& Build(kelvra::Node& windowCanvas);

  void NextLevel();
  void BackToMainMenu();

 protected:
  void OnCreate() override;
  void OnEnable() override;

 private:
  kelvra::Routine SaveWonLevel();
};

}  // namespace KelvraMatch
