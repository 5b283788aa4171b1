#pragma once
#include <string>

#include "engine/core/Behaviour.h"
#include "tournament/LeaderboardData.h"

namespace kelvra {
class Text;
}

namespace KelvraMatch {

// One line of a leaderboard page: its number on the page, the player's name, the level reached
// and when ("dd/MM HH:mm"). The labels are the children "Number", "PlayerName", "Level" and
// "FinishedDate". Copied from the scene's row template, one copy per line.
class LeaderboardItem : public kelvra::Behaviour {
 public:
  KELVRA_CLONEABLE(LeaderboardItem)

  kelvra::Text* number = nullptr;
  kelvra::Text* playerName = nullptr;
  kelvra::Text* levelText = nullptr;
  kelvra::Text* finishedDateText = nullptr;

  // idx: the line's position on this page, from 1.
  void Init(const LeaderboardData& data, int idx);
  // The signed-in player's own line stands out: a green row and the name in bold.
  void SetMine(bool mine);
  bool isMine() const { return mine_; }

  std::string name;      // as shown, for reading back
  int level = 0;
  bool isBot = false;

  // "dd/MM HH:mm" in local time.
  static std::string FormatFinished(kelvra::DateTime time);

 protected:
  void OnCreate() override;

 private:
  bool mine_ = false;
};

}  // namespace KelvraMatch
