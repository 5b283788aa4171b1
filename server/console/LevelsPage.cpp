#include "server/console/LevelsPage.h"

#include <algorithm>
#include <cstdio>

#include "server/console/Html.h"

namespace kelvra::server::console {

namespace {
std::string Fixed(double v) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f", v);
  return text;
}

std::string ChallengeLine(const std::optional<store::DailyChallenge>& c, const char* none) {
  if (!c) return Escape(none);
  return "level " + std::to_string(c->level) +
         (c->setBy.empty() ? std::string(", picked by date") : ", set by " + Escape(c->setBy));
}
}  // namespace

std::string CurveSvg(const std::string& title, const std::vector<store::LevelResults>& rows) {
  if (rows.empty())
    return "<figure class=\"curve\"><figcaption>" + Escape(title) +
           " · no verified results yet</figcaption></figure>";
  constexpr double kLeft = 34, kWidth = 680, kTop = 8, kHeight = 160;
  const int64_t lastLevel = rows.back().level;
  int64_t most = 1;
  for (const auto& r : rows) most = std::max(most, r.attempts);
  const double slot = kWidth / double(lastLevel);
  auto x = [&](int64_t level) { return kLeft + slot * double(level - 1); };
  auto y = [&](double share) { return kTop + kHeight * (1 - share); };
  std::string out = "<figure class=\"curve\"><svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 720 190\" "
                    "role=\"img\" aria-label=\"" +
                    Escape(title + ": attempts and wins per level") +
                    "\"><rect x=\"0\" y=\"0\" width=\"720\" height=\"190\" fill=\"#f6f7f9\"/>";
  // The share won: 0, 50 and 100 % on the left; the bars are scaled to the most attempts.
  for (double share : {0.0, 0.5, 1.0})
    out += "<line x1=\"" + Fixed(kLeft) + "\" y1=\"" + Fixed(y(share)) + "\" x2=\"" + Fixed(kLeft + kWidth) +
           "\" y2=\"" + Fixed(y(share)) + "\" stroke=\"#c8ccd2\"/><text x=\"2\" y=\"" + Fixed(y(share) + 4) +
           "\" font-size=\"10\" fill=\"#5b6470\">" + std::to_string(int(share * 100)) + " %</text>";
  std::string line;
  for (const auto& r : rows) {
    const double barH = kHeight * double(r.attempts) / double(most);
    const double winH = kHeight * double(r.wins) / double(most);
    const double w = std::max(1.0, slot - 1);
    const double share = r.attempts > 0 ? double(r.wins) / double(r.attempts) : 0;
    out += "<g><title>Level " + std::to_string(r.level) + ": " + std::to_string(r.wins) + " won of " +
           std::to_string(r.attempts) + " attempts (" + std::to_string(int(share * 100 + 0.5)) +
           " %)</title><rect x=\"" + Fixed(x(r.level)) + "\" y=\"" + Fixed(kTop + kHeight - barH) + "\" width=\"" +
           Fixed(w) + "\" height=\"" + Fixed(barH) + "\" fill=\"#cbd5e1\"/><rect x=\"" + Fixed(x(r.level)) +
           "\" y=\"" + Fixed(kTop + kHeight - winH) + "\" width=\"" + Fixed(w) + "\" height=\"" + Fixed(winH) +
           "\" fill=\"#2b6cb0\"/></g>";
    line += (line.empty() ? "" : " ") + Fixed(x(r.level) + w / 2) + "," + Fixed(y(share));
  }
  out += "<polyline fill=\"none\" stroke=\"#c05621\" stroke-width=\"1.5\" points=\"" + line + "\"/>";
  for (int64_t level = 1; level <= lastLevel; level += lastLevel > 20 ? 10 : 1)
    out += "<text x=\"" + Fixed(x(level)) + "\" y=\"184\" font-size=\"10\" fill=\"#5b6470\">" +
           std::to_string(level) + "</text>";
  out += "</svg><figcaption>" + Escape(title) + " · grey: attempts (top " + std::to_string(most) +
         "), blue: won after a replay, orange: share won</figcaption></figure>";
  return out;
}

std::string LevelsContent(const LevelsFigures& f, const std::string& csrf, const DailyDraft& draft) {
  return "<h1>Levels</h1><div class=\"card\"><h2>Daily challenge</h2><dl class=\"facts\"><div><dt>Today, " +
         Escape(f.today) + "</dt><dd>" + ChallengeLine(f.todays, "picked when first asked for") +
         "</dd></div><div><dt>Players today</dt><dd>" + Number(f.todaysPlayers) + "</dd></div><div><dt>Tomorrow, " +
         Escape(f.tomorrow) + "</dt><dd>" + ChallengeLine(f.tomorrows, "picked by date") +
         "</dd></div></dl><form method=\"post\" action=\"/levels/daily\">"
         "<input type=\"hidden\" name=\"csrf\" value=\"" +
         Escape(csrf) + "\"><label>Day (UTC)<input type=\"text\" name=\"day\" value=\"" + Escape(draft.day) +
         "\" required pattern=\"[0-9]{4}-[0-9]{2}-[0-9]{2}\"></label><label>Campaign level<input type=\"number\" "
         "name=\"level\" min=\"1\" max=\"" +
         std::to_string(f.campaignLevels) + "\" value=\"" + Escape(draft.level) +
         "\" required></label><button type=\"submit\">Set the level</button></form>"
         "<p class=\"hint\">A day after today only; the board's seed stays the server's own.</p></div>"
         "<div class=\"card\"><h2>Where players get stuck</h2>" +
         CurveSvg("Campaign", f.campaign) + CurveSvg("Tournament levels", f.tournament) +
         "<p class=\"hint\">Levels ended by players (bots left out) among the attempts the server still "
         "keeps.</p></div>";
}

}  // namespace kelvra::server::console
