#pragma once
#include <string>

#include "engine/core/Behaviour.h"
#include "online/Connection.h"

namespace kelvra {
class Button;
class Node;
class Text;
}  // namespace kelvra

namespace KelvraMatch {

// The window "MenuTourComplete", opened when a tournament level is won: it says which level was
// completed (or that the tournament is finished or over), saves the player's progress, and offers
// the next level while the tournament runs and the way back to the main menu. Its panel "Image"
// holds "Title" (currentLevelText), "Score", "Rank" (the player's place, once the win is saved),
// "Finished" (finishedObj), "Next" and "MainMenu".
class TournamentCompleteUI : public kelvra::Behaviour {
 public:
  kelvra::Button* nextButton = nullptr;
  kelvra::Button* mainMenuButton = nullptr;
  kelvra::Text* currentLevelText = nullptr;
  kelvra::Node* finishedObj = nullptr;
  kelvra::Text* rankText = nullptr;  // "Rank 3 of 12", asked of the server once the win is saved

  // The rank label's text for the server's reply ("true#place#players"); "" when it says nothing.
  static std::string RankText(const ConnectionResult& reply);

  // Adds the window, hidden, under the level scene's window canvas.
  static kelvra::Node& Build(kelvra::Node& windowCanvas);

  void NextLevel();
  void BackToMainMenu();

 protected:
  void OnCreate() override;
  void OnEnable() override;

 private:
  kelvra::Routine SaveWonLevel();
  void ShowRank();
};

}  // namespace KelvraMatch
