#pragma once
#include <optional>
#include <string>
#include <vector>

#include "engine/core/Behaviour.h"
#include "online/DailyChallengeAPI.h"

namespace kelvra {
class Image;
class Node;
class Text;
struct Rect;
}  // namespace kelvra

namespace KelvraMatch {

// The main menu's card of the day's challenge, with its time left (to the end of the UTC day,
// counted down once a second). Nothing is asked before the player first uses it (the menu's own
// requests stay as they are): until then the time left is the game's clock's; from then on, in
// this run, the card asks for the day's challenge whenever it shows, and shows the day's level
// and the server's time left. "Play" starts the day's challenge in the scene "daily" (a life, the day's
// board, one verified score a day); once the player has a score the card says so and shows it,
// and offers the ranking instead. "Ranking" opens the day's leaderboard (ranked by score, the
// player's row highlighted), and from it yesterday's final ranking. An unreachable server opens
// no window for the card.
class DailyChallengeCard : public kelvra::Behaviour {
 public:
  // The card "DailyChallenge" in `panel`, its leaderboard window "DailyRanking" over `screen`.
  static DailyChallengeCard& Build(kelvra::Node& panel, kelvra::Node& screen, const kelvra::Rect& rect);

  // Asks the server for the day's challenge; the card shows it when the reply comes.
  void Refresh();
  // Starts the day's challenge (asks for it first when the card does not know it yet).
  void Play();
  void ShowRanking(bool yesterday);
  void HideRanking();

  // Shows the day's challenge of a reply ("true|day|level,secondsLeft,myScore"); false for any
  // other reply.
  bool ShowChallenge(const ConnectionResult& reply);
  // Reads a leaderboard reply's rows ("name#score#time#bot" lines) into the window's list; the
  // signed-in player's row is highlighted.
  void ShowRankingRows(const std::string& rows, bool final);
  // "Ends in hh:mm:ss".
  static std::string TimeLeftText(double seconds);

  static constexpr std::size_t kRowsShown = 10;
  // The player has used a card in this run: from then on the card asks whenever it shows.
  static inline bool usedThisRun = false;
  // The row at that place (from 0) is the signed-in player's, highlighted.
  bool RowMarked(std::size_t row) const;

 protected:
  void OnEnable() override;
  void Update() override;

 private:
  void ShowButtons();
  void StartChallenge();
  void MarkRow(std::size_t row, bool mine);

  kelvra::Text* level_ = nullptr;
  kelvra::Text* timeLeft_ = nullptr;
  kelvra::Node* play_ = nullptr;
  kelvra::Node* rankingButton_ = nullptr;
  kelvra::Node* ranking_ = nullptr;
  kelvra::Text* rankingDay_ = nullptr;
  std::vector<kelvra::Text*> rows_;
  std::vector<kelvra::Image*> rowBacks_;
  std::optional<DailyChallengeInfo> today_;
  double secondsLeft_ = -1;  // below zero: not known
  float sinceTick_ = 0;
  bool playWhenKnown_ = false;
  bool yesterdayShown_ = false;  // the ranking window shows yesterday's
};

}  // namespace KelvraMatch
