#pragma once
#include <string>

#include "engine/core/Behaviour.h"

namespace kelvra {
class Node;
class Text;
struct Rect;
}  // namespace kelvra

namespace KelvraMatch {

// The main menu's card of the day's challenge. "Open" asks the server for the day's challenge and
// opens its leaderboard (ranked by score), and from it yesterday's final ranking; from then on the
// card shows the day's level, the player's score once played and the time left of the day (UTC),
// counted down once a second. Nothing is asked before the card is opened, and an unreachable
// server opens no window for it.
class DailyChallengeCard : public kelvra::Behaviour {
 public:
  // The card "DailyChallenge" in `panel`, its leaderboard window "DailyRanking" over `screen`.
  static DailyChallengeCard& Build(kelvra::Node& panel, kelvra::Node& screen, const kelvra::Rect& rect);

  // Asks the server for the day's challenge; the card shows it when the reply comes.
  void Refresh();
  void ShowRanking(bool yesterday);
  void HideRanking();

  // Reads "true|day|level,secondsLeft,myScore" into the card; false for any other reply.
  bool ShowChallenge(const std::string& description, const std::string& parameter);
  // Reads a leaderboard reply's rows ("name#score#time#bot" lines) into the window's list.
  void ShowRankingRows(const std::string& rows, bool final);
  // "Ends in hh:mm:ss".
  static std::string TimeLeftText(double seconds);

 protected:
  void OnEnable() override;
  void Update() override;

 private:
  kelvra::Text* level_ = nullptr;
  kelvra::Text* timeLeft_ = nullptr;
  kelvra::Node* ranking_ = nullptr;
  kelvra::Text* rankingDay_ = nullptr;
  kelvra::Text* rankingRows_ = nullptr;
  double secondsLeft_ = -1;  // below zero: not known
  float sinceTick_ = 0;
  bool played_ = false;
  std::string day_;  // "YYYY-MM-DD" of the challenge shown
};

}  // namespace KelvraMatch
