#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/Behaviour.h"
#include "engine/core/Singleton.h"
#include "online/Connection.h"
#include "tournament/TourneyData.h"

namespace KelvraMatch {

// The tournament list, the tournament being played and the level to play next. All state is
// process-wide and outlives scenes; the object only publishes itself as Instance(). Entries are
// shared, so the selected tournament is the same object as its list entry (until a reload).
class TournamentManager : public kelvra::Behaviour, public kelvra::Singleton<TournamentManager> {
 public:
  static constexpr const char* DATE_FORMAT = "dd/MM/yyyy HH:mm:ss";
  static constexpr int defaultMaxLevel = 300;

  // In the server's order; absent until the first successful load.
  static inline std::optional<std::vector<std::shared_ptr<TourneyData>>> tournamentList;
  static inline std::shared_ptr<TourneyData> selectedTourney;
  static inline std::int32_t currentTournamentLevel = 0;
  static inline bool init = false;  // the list has been requested
  // Sends the selected tournament's progress; set by the save store, which owns the player's
  // name and the save guard, and calls OnTournamentLevelUpdated with the saved level. Returns
  // false when nothing was sent.
  using SaveResultCallback = std::function<void(const ConnectionResult&)>;
  static inline std::function<bool(SaveResultCallback)> saveProgressHandler;

  // Requests the list the first time or when forced; otherwise runs onSucceed at once. A list the
  // server refuses (or one that cannot be read) changes nothing and reaches onRefused (may be none)
  // with the reason; a lost request is retried through the connection-problem window instead.
  static void Init(std::function<void()> onSucceed, bool forceInit,
                   std::function<void(const std::string& reason)> onRefused = nullptr);
  // Reads a list reply's description (records split on line breaks). false when a numeric field
  // is unreadable: the list stays as it was.
  static bool ApplyTournamentList(const std::string& description);
  // Merges the player's progress ("id,level" lines; the text after the final line break is not
  // taken).
  static void InitTournamentData(const std::string& raw);
  static void SetSelectedTourney(int idx);
  static bool IsCurrentTournamentAvailable();
  // onResult (may be none) hears every result of the save, after the level has been updated.
  // false when nothing was sent: the last save result arrived 5 seconds ago or less.
  static bool SaveProgress(SaveResultCallback onResult = nullptr);
  static void OnTournamentLevelUpdated(std::int32_t level);
  static std::vector<std::string> GetActiveTournamentIds();
  static int GetMaxLevel(const std::string& tourId);

  // Back to the start of a run (tests).
  static void Reset();
};

}  // namespace KelvraMatch
