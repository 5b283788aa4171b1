#include "tournament/TournamentManager.h"

#include "engine/core/Log.h"
#include "common/DateTimes.h"
#include "common/ValueText.h"
#include "tournament/TournamentAPI.h"

namespace KelvraMatch {

using kelvra::Log;

void TournamentManager::Init(std::function<void()> onSucceed, bool forceInit,
                             std::function<void(const std::string&)> onRefused) {
  if (init && !forceInit) {
    if (onSucceed) onSucceed();
    return;
  }
  init = true;
  TournamentAPI::RunAdminAPI(
      AdminAPI::GetTournamentList, "",
      [onSucceed = std::move(onSucceed), onRefused = std::move(onRefused)](const ConnectionResult& result) {
        if (!result.Succeeded()) {
          // A request that did not get through comes back through the connection-problem window.
          if (result.description != TournamentAPI::kConnectionErrorText && onRefused) onRefused(result.description);
          return;
        }
        if (!ApplyTournamentList(result.description)) {
          if (onRefused) onRefused("The tournament list could not be read.");
          return;
        }
        if (onSucceed) onSucceed();
      });
}

bool TournamentManager::ApplyTournamentList(const std::string& description) {
  // Collected apart, so that a bad record midway cannot leave half a list. A description with no
  // records still succeeds and gives an empty list, which differs from an absent one.
  std::vector<std::shared_ptr<TourneyData>> list;
  for (auto& piece : ValueText::Split(description, '\n')) {
    if (!piece.empty() && piece.back() == '\r') piece.pop_back();
    if (piece.empty()) continue;
    auto record = TourneyData::Parse(piece);
    if (!record) {
      Log::Write("Tournament list dropped, unreadable number in: " + piece);
      return false;
    }
    list.push_back(std::make_shared<TourneyData>(std::move(*record)));
  }
  tournamentList = std::move(list);
  return true;
}

void TournamentManager::InitTournamentData(const std::string& raw) {
  if (!tournamentList) return;
  auto pieces = ValueText::Split(raw, '\n');
  // For "a,5\nb,7" only a gets its level; "b,7" is dropped as possibly cut short.
  pieces.pop_back();  // the text after the final line break is not a finished line
  for (auto& piece : pieces) {
    if (!piece.empty() && piece.back() == '\r') piece.pop_back();
    if (piece.empty()) continue;
    const auto parts = ValueText::Split(piece, ',');
    if (parts.size() < 2) continue;
    for (auto& t : *tournamentList) {
      if (t->id != parts[0]) continue;
      if (auto level = ValueText::ParseUnsigned(parts[1])) {
        t->currentLevel = *level;
      } else {
        Log::Write("Skipped unreadable tournament progress: " + piece);
      }
      break;
    }
  }
}

void TournamentManager::SetSelectedTourney(int idx) {
  // A bad index keeps the previous selection and level.
  if (!tournamentList || idx < 0 || idx >= static_cast<int>(tournamentList->size())) {
    Log::Write("No tournament at index " + std::to_string(idx));
    return;
  }
  selectedTourney = (*tournamentList)[idx];
  currentTournamentLevel = selectedTourney->currentLevel;
}

bool TournamentManager::IsCurrentTournamentAvailable() {
  if (!selectedTourney) return false;
  return SecondsBetween(CurrentTime(), selectedTourney->endDate) > 0;
}

bool TournamentManager::SaveProgress(SaveResultCallback onResult) {
  if (saveProgressHandler) return saveProgressHandler(std::move(onResult));
  kelvra::Log::Write("SaveProgress: no save store");
  return false;
}

void TournamentManager::OnTournamentLevelUpdated(std::int32_t level) {
  currentTournamentLevel = level;
  // The entry is updated too, or selecting the tournament again would bring back the old level.
  if (selectedTourney) selectedTourney->currentLevel = level;
}

std::vector<std::string> TournamentManager::GetActiveTournamentIds() {
  std::vector<std::string> ids;
  if (!tournamentList) return ids;
  // No winners yet counts as active; the dates are not looked at.
  for (const auto& t : *tournamentList)
    if (t->winnerList.empty()) ids.push_back(t->id);
  return ids;
}

int TournamentManager::GetMaxLevel(const std::string& tourId) {
  if (tournamentList)
    for (const auto& t : *tournamentList)
      if (t->id == tourId) return t->endLevel;
  Log::Write("Get max level from tourid: " + tourId + " Not found!");
  return defaultMaxLevel;
}

// Leaves saveProgressHandler and the published instance as they are.
void TournamentManager::Reset() {
  tournamentList.reset();
  selectedTourney.reset();
  currentTournamentLevel = 0;
  init = false;
}

}  // namespace KelvraMatch
