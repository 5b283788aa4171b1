/*
 * Reads a tournament record from its '|' separated line, tells whether it can be played and ranks
 * it in a list. The constructor and Parse share ReadInto and differ in how they report an
 * unreadable number. CalcSortIndex has to run on the entries before CompareTo can order them.
 */
#include "tournament/TourneyData.h"

#include <stdexcept>

#include "engine/core/Log.h"
#include "common/DateTimes.h"
#include "common/ValueText.h"

namespace KelvraMatch {

namespace {
constexpr std::size_t kRecordFields = 10;
}

// False means an unreadable number. A record with too few fields is logged but returns true, with
// out unchanged.
bool TourneyData::ReadInto(TourneyData& out, const std::string& line) {
  auto f = ValueText::Split(line, '|');
  if (f.size() < kRecordFields) {
    kelvra::Log::Write("TourneyData error!");
    return true;
  }
  const auto startLevel = ValueText::ParseInt(f[6]);
  const auto endLevel = ValueText::ParseInt(f[7]);
  const auto cost = ValueText::ParseInt(f[8]);
  const auto minCampaignLevel = ValueText::ParseInt(f[9]);
  // All numbers are checked before the first assignment, so a failure leaves out untouched.
  if (!startLevel || !endLevel || !cost || !minCampaignLevel) return false;

  out.id = f[0];
  out.name = f[1].empty() ? "-" : f[1];
  out.startDate = ParseTimeOrEarliest(f[2]);
  out.endDate = ParseTimeOrEarliest(f[3]);
  out.isAvailable = f[4] != "0";
  out.winnerList.clear();
  if (!f[5].empty())
    for (auto& w : ValueText::Split(f[5], ','))
      if (!w.empty()) out.winnerList.push_back(std::move(w));
  out.startLevel = *startLevel;
  out.endLevel = *endLevel;
  out.cost = *cost;
  out.minCampaignLevel = *minCampaignLevel;
  return true;
}

TourneyData::TourneyData(const std::string& line) {
  if (!ReadInto(*this, line)) throw std::invalid_argument("unreadable number in tournament: " + line);
}

std::optional<TourneyData> TourneyData::Parse(const std::string& line) {
  TourneyData t;
  if (!ReadInto(t, line)) return std::nullopt;
  return t;
}

// Winners a and b of tournament 7 give "a:b,7".
std::string TourneyData::winnerListData() const {
  if (winnerList.empty()) return "";
  std::string text;
  for (const auto& w : winnerList) {
    if (!text.empty()) text += ":";
    text += w;
  }
  return text + "," + id;
}

bool TourneyData::CanBePlayed() const { return CanBePlayed(CurrentTime()); }

bool TourneyData::CanBePlayed(kelvra::DateTime now) const {
  return startDate < now && endDate > now && isAvailable;
}

// Lower sorts first. Each earlier end among the others counts n + 1 and the starts together at
// most n - 1, so starts only break ties. With three entries and no winners, one that ends after
// both others and starts after one gets -4 - 4 - 1 = -9; having winners adds 4 per other entry,
// giving -1.
void TourneyData::CalcSortIndex(const std::vector<std::shared_ptr<TourneyData>>& allItems) {
  const int n = static_cast<int>(allItems.size());
  sortIdx = 0;
  for (const auto& other : allItems) {
    if (!other || other.get() == this) continue;
    if (endDate > other->endDate) sortIdx -= n + 1;
    if (startDate > other->startDate) sortIdx -= 1;
    if (!winnerList.empty()) sortIdx += n + 1;
  }
}

int TourneyData::CompareTo(const TourneyData* another) const {
  if (!another) return 0;
  return sortIdx < another->sortIdx ? -1 : (sortIdx > another->sortIdx ? 1 : 0);
}

}  // namespace KelvraMatch
