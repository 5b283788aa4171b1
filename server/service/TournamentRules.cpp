#include "server/service/TournamentRules.h"

#include "server/core/Text.h"
#include "server/core/TimeText.h"
#include "server/service/Validation.h"

namespace kelvra::server {

std::optional<int64_t> ParseCommandTime(const std::string& text, int64_t nowSec) {
  if (text == "now") return nowSec;
  if (text.rfind("now", 0) == 0 && text.size() > 4 && (text[3] == '+' || text[3] == '-')) {
    char unit = text.back();
    int64_t scale = unit == 's' ? 1 : unit == 'm' ? 60 : unit == 'h' ? 3600 : unit == 'd' ? 86400 : 0;
    auto n = ParseInt(text.substr(4, text.size() - 5), 0, 100000000);
    if (!scale || !n) return std::nullopt;
    return nowSec + (text[3] == '+' ? 1 : -1) * *n * scale;
  }
  return ParseTimeText(text);
}

std::variant<store::Tournament, std::string> ReadTournamentDraft(
    const TournamentDraft& d, int64_t nowSec, const std::function<std::string(std::string_view)>& label) {
  store::Tournament t;
  t.id = d.id;
  t.name = d.name;
  if (!IsRecordText(t.id, 40) || t.id.find(' ') != std::string::npos)
    return label("id") + " is required: up to 40 characters, no spaces and none of , | # :";
  if (!IsRecordText(t.name, 60)) return label("name") + " is required: up to 60 characters, none of , | # :";
  auto start = ParseCommandTime(d.start, nowSec);
  auto end = ParseCommandTime(d.end, nowSec);
  if (!start || !end || *end <= *start)
    return label("start") + " and " + label("end") + " are required, and the end must come after the start";
  t.startAt = *start;
  t.endAt = *end;
  struct Number {
    const char* field;
    const std::string& text;
    int64_t lo, hi;
    int64_t& into;
  };
  for (const Number& n :
       {Number{"start-level", d.startLevel, 1, 300, t.startLevel},
        Number{"end-level", d.endLevel, 1, 300, t.endLevel}, Number{"cost", d.cost, 0, 1000000, t.cost},
        Number{"min-level", d.minLevel, 0, 9999, t.minCampaignLevel}}) {
    auto v = ParseInt(n.text, n.lo, n.hi);
    if (!v)
      return label(n.field) + " must be a whole number from " + std::to_string(n.lo) + " to " +
             std::to_string(n.hi);
    n.into = *v;
  }
  if (t.endLevel < t.startLevel) return label("end-level") + " must not be below " + label("start-level");
  t.available = d.available;
  return t;
}

}  // namespace kelvra::server
