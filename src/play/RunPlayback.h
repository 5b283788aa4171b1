#pragma once
#include <memory>
#include <optional>
#include <string>

#include "board/LevelHost.h"
#include "engine/core/Behaviour.h"
#include "online/Connection.h"

namespace kelvra { class Text; }

namespace KelvraMatch {

class LevelManager;
class PlayLogRunner;

// Shows a player's verified run on the real board, in the scene "watch": the level the run was
// played on, dealt from its seed, and its inputs given in the frames they were played in; the
// watching player only watches (no chain of theirs, no life spent, nothing saved). The caption
// says whose run it is and, at the end, how it ended.
class RunPlayback : public kelvra::Behaviour {
 public:
  struct Run {
    RecordedRun run;
    bool tournament = false;
    std::string player;
  };
  // The run the next "watch" scene shows.
  static inline std::optional<Run> pending;

  RunPlayback(LevelManager& level, kelvra::Text* caption);
  ~RunPlayback() override;

  bool Ended() const { return ended_; }
  bool Refused() const;

 protected:
  void Start() override;
  void Update() override;

 private:
  // The game around a shown run: its own keys, the run's level, nothing kept.
  class Host : public LevelHost {
   public:
    std::string GameTypeName() const override { return "Watch"; }
    int TournamentLevel() const override { return level; }
    const std::vector<CollectedIngredients>& IngredientDefinitions() const override;
    void SaveLevelResult(const std::string&, int, int, int) override {}
    int level = 1;
  };

  void Say(const std::string& text);

  LevelManager& level_;
  kelvra::Text* caption_;
  Host host_;
  std::optional<Run> run_;
  std::unique_ptr<PlayLogRunner> runner_;
  bool ended_ = false;
};

}  // namespace KelvraMatch
