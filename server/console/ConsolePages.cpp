#include "server/console/ConsolePages.h"

#include <algorithm>
#include <cstdio>

#include "server/console/Html.h"

namespace kelvra::server::console {

namespace {

std::string HiddenCsrf(const std::string& csrf) {
  return "<input type=\"hidden\" name=\"csrf\" value=\"" + Escape(csrf) + "\">";
}

std::string Notice(const std::string& text, bool isError) {
  if (text.empty()) return "";
  return std::string("<p class=\"note ") + (isError ? "bad" : "ok") + "\" role=\"" +
         (isError ? "alert" : "status") + "\">" + Escape(text) + "</p>";
}

std::string Head(const std::string& title) {
  return "<!doctype html><html lang=\"en\"><head><meta charset=\"utf-8\">"
         "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">"
         "<title>" +
         Escape(title) +
         " · Kelvra console</title>"
         "<link rel=\"icon\" href=\"/favicon.svg\" type=\"image/svg+xml\">"
         "<link rel=\"stylesheet\" href=\"/console.css\"></head>";
}

std::string Brand() {
  return "<span class=\"brand\"><img src=\"/favicon.svg\" alt=\"\">Kelvra Match <small>operator "
         "console</small></span>";
}

std::string Pager(const Paging& p) {
  if (p.total <= p.pageSize) return "";
  std::string out = "<div class=\"pager\">";
  if (p.page > 1)
    out += "<a href=\"" + Escape(p.href) + "page=" + std::to_string(p.page - 1) +
           "\" rel=\"prev\">‹ Previous</a>";
  else
    out += "<span class=\"off\">‹ Previous</span>";
  int64_t first = p.Offset() + 1, last = std::min(p.total, p.Offset() + p.pageSize);
  out += "<span>Page " + Number(p.page) + " of " + Number(p.Pages()) + " · " + Number(first) + "–" +
         Number(last) + " of " + Number(p.total) + "</span>";
  if (p.page < p.Pages())
    out +=
        "<a href=\"" + Escape(p.href) + "page=" + std::to_string(p.page + 1) + "\" rel=\"next\">Next ›</a>";
  else
    out += "<span class=\"off\">Next ›</span>";
  return out + "</div>";
}

// One table cell; the label heads the cell when the table is shown as cards on a phone.
std::string Cell(const std::string& label, const std::string& html, const char* cls = nullptr) {
  std::string out = "<td data-label=\"" + Escape(label) + "\"";
  if (cls) out += std::string(" class=\"") + cls + "\"";
  return out + ">" + html + "</td>";
}

std::string Heads(std::initializer_list<std::pair<const char*, bool>> heads) {
  std::string out = "<thead><tr>";
  for (const auto& [name, numeric] : heads)
    out += std::string(numeric ? "<th class=\"num\">" : "<th>") + name + "</th>";
  return out + "</tr></thead>";
}

std::string Fact(const std::string& label, const std::string& value, bool small = false) {
  return "<div><dt>" + Escape(label) + "</dt><dd" + (small ? " class=\"small\"" : "") + ">" + value +
         "</dd></div>";
}

std::string PlayerBadge(const store::PlayerSummary& p) {
  if (p.banned) return "<span class=\"badge bad\">banned</span>";
  if (p.isBot) return "<span class=\"badge info\">bot</span>";
  return "<span class=\"badge ok\">active</span>";
}

std::string TournamentState(const store::Tournament& t, int64_t now) {
  if (!t.available) return "<span class=\"badge\">unavailable</span>";
  if (now < t.startAt) return "<span class=\"badge info\">upcoming</span>";
  if (now < t.endAt) return "<span class=\"badge ok\">running</span>";
  return "<span class=\"badge\">ended</span>";
}

std::string Field(const char* name, const char* label, const std::string& value, const char* type = "text",
                  const char* extra = "") {
  return std::string("<label>") + label + "<input type=\"" + type + "\" name=\"" + name + "\" value=\"" +
         Escape(value) + "\" " + extra + "></label>";
}

std::string Bytes(int64_t n) {
  char buf[32];
  if (n >= (int64_t(1) << 30))
    std::snprintf(buf, sizeof buf, "%.1f GiB", double(n) / double(int64_t(1) << 30));
  else if (n >= (1 << 20))
    std::snprintf(buf, sizeof buf, "%.1f MiB", double(n) / double(1 << 20));
  else if (n >= 1024)
    std::snprintf(buf, sizeof buf, "%.1f KiB", double(n) / 1024.0);
  else
    std::snprintf(buf, sizeof buf, "%lld B", static_cast<long long>(n));
  return buf;
}

std::string Duration(int64_t sec) {
  if (sec < 60) return std::to_string(sec) + " s";
  if (sec < 3600) return std::to_string(sec / 60) + " min";
  if (sec < 86400) return std::to_string(sec / 3600) + " h " + std::to_string(sec % 3600 / 60) + " min";
  return std::to_string(sec / 86400) + " d " + std::to_string(sec % 86400 / 3600) + " h";
}

}  // namespace

std::string PageDocument(const Frame& f, const std::string& content) {
  std::string out = Head(f.title) + "<body><header class=\"bar\">" + Brand() + "<nav>";
  const std::pair<const char*, const char*> tabs[] = {
      {"players", "Players"}, {"tournaments", "Tournaments"}, {"levels", "Levels"}, {"status", "Status"},
      {"audit", "Audit log"}};
  for (const auto& [id, name] : tabs)
    out += std::string("<a href=\"/") + id + "\"" +
           (f.section == id ? " class=\"on\" aria-current=\"page\"" : "") + ">" + name + "</a>";
  out += "</nav><form class=\"who\" method=\"post\" action=\"/logout\">" + HiddenCsrf(f.csrf) + "<span>" +
         Escape(f.operatorName) + "</span><button type=\"submit\">Sign out</button></form></header><main>";
  out += Notice(f.notice, f.noticeIsError) + content + "</main></body></html>";
  return out;
}

std::string SignInDocument(const std::string& csrf, const std::string& username, const std::string& notice,
                           bool noticeIsError) {
  return Head("Sign in") + "<body><main class=\"signin\"><div class=\"card\">" + Brand() +
         "<p class=\"sub\">Sign in with your operator account.</p>" + Notice(notice, noticeIsError) +
         "<form method=\"post\" action=\"/login\">" + HiddenCsrf(csrf) +
         Field("username", "Operator name", username, "text",
               "autocomplete=\"username\" required autofocus") +
         Field("password", "Password", "", "password", "autocomplete=\"current-password\" required") +
         "<button type=\"submit\">Sign in</button></form></div></main></body></html>";
}

std::string PlayersContent(const std::string& search, const Paging& paging,
                           const std::vector<store::PlayerSummary>& rows) {
  std::string out = "<h1>Players</h1><p class=\"sub\">" + Number(paging.total) +
                    (paging.total == 1 ? " player" : " players") +
                    (search.empty() ? "" : " whose name or e-mail starts with “" + Escape(search) + "”") +
                    "</p>";
  out +=
      "<div class=\"card\"><form class=\"row spaced\" method=\"get\" action=\"/players\" role=\"search\">"
      "<label class=\"grow\">Name or e-mail starts with<input type=\"search\" name=\"q\" value=\"" +
      Escape(search) + "\" maxlength=\"254\"></label><button type=\"submit\">Search</button>";
  if (!search.empty()) out += "<a href=\"/players\">Show all</a>";
  out += "</form>";
  if (rows.empty()) return out + "<p class=\"empty\">No players found.</p></div>";
  out += "<table class=\"cards\">" +
         Heads({{"Name", false},
                {"E-mail", false},
                {"Coins", true},
                {"Lives", true},
                {"Level", true},
                {"Last sign-in", false},
                {"State", false}}) +
         "<tbody>";
  for (const auto& p : rows) {
    out += "<tr>" +
           Cell("Name",
                "<a href=\"/player?name=" + UrlEncode(p.username) + "\">" + Escape(p.username) + "</a>") +
           Cell("E-mail", Escape(p.email), "full") + Cell("Coins", Number(p.coin), "num") +
           Cell("Lives", Number(p.lifes), "num") + Cell("Level", Number(p.campaignLevel), "num") +
           Cell("Last sign-in", When(p.lastLoginAt), "when") + Cell("State", PlayerBadge(p)) + "</tr>";
  }
  return out + "</tbody></table>" + Pager(paging) + "</div>";
}

std::string PlayerContent(const store::PlayerSummary& p, const Paging& paging,
                          const std::vector<store::LedgerLine>& ledger, const std::string& csrf,
                          const CoinForm& form) {
  std::string name = Escape(p.username);
  std::string out = "<div class=\"crumbs\"><a href=\"/players\">‹ Players</a></div><h1>" + name + " " +
                    PlayerBadge(p) + "</h1><p class=\"sub\">" + Escape(p.email) + " · joined " +
                    When(p.createdAt) + "</p>";
  out += "<div class=\"card\"><dl class=\"facts\">" + Fact("Coins", Number(p.coin)) +
         Fact("Lives", Number(p.lifes)) + Fact("Campaign level", Number(p.campaignLevel)) +
         Fact("Last sign-in", When(p.lastLoginAt), true) + "</dl></div>";
  out +=
      "<div class=\"grid spaced\"><section class=\"card\"><h2>Grant or take coins</h2>"
      "<form method=\"post\" action=\"/player/coins\">" +
      HiddenCsrf(csrf) + "<input type=\"hidden\" name=\"name\" value=\"" + name +
      "\"><div class=\"fields\">" +
      Field("amount", "Coins", form.amount, "number", "min=\"1\" max=\"1000000000\" step=\"1\" required") +
      Field("reason", "Reason (in the ledger)", form.reason, "text", "maxlength=\"64\" required") +
      "</div><div class=\"actions\">"
      "<button type=\"submit\" name=\"direction\" value=\"grant\">Grant</button>"
      "<button type=\"submit\" name=\"direction\" value=\"take\" "
      "class=\"plain\">Take</button></div></form></section>";
  out += "<section class=\"card\"><h2>Account</h2>";
  if (p.banned) {
    out +=
        "<p>This player is banned: they cannot sign in and do not appear on leaderboards.</p>"
        "<form method=\"post\" action=\"/player/ban\">" +
        HiddenCsrf(csrf) + "<input type=\"hidden\" name=\"name\" value=\"" + name +
        "\"><input type=\"hidden\" name=\"action\" value=\"unban\">"
        "<button type=\"submit\" class=\"plain\">Unban player</button></form>";
  } else {
    out +=
        "<p>A ban ends the player's sessions at once, refuses their sign-in and hides them from "
        "leaderboards.</p>"
        "<form method=\"post\" action=\"/player/ban\">" +
        HiddenCsrf(csrf) + "<input type=\"hidden\" name=\"name\" value=\"" + name +
        "\"><input type=\"hidden\" name=\"action\" value=\"ban\"><div class=\"actions\">"
        "<label class=\"check\"><input type=\"checkbox\" name=\"confirm\" value=\"1\" required> Yes, ban " +
        name + "</label><button type=\"submit\" class=\"danger\">Ban player</button></div></form>";
  }
  out += "</section></div>";
  out += "<div class=\"card\"><h2>Ledger</h2>";
  if (ledger.empty()) return out + "<p class=\"empty\">No coin moves yet.</p></div>";
  out += "<table class=\"cards\">" +
         Heads({{"When", false}, {"Change", true}, {"Description", false}, {"Balance after", true}}) +
         "<tbody>";
  for (const auto& l : ledger) {
    out += "<tr>" + Cell("When", When(l.createdAt), "when") +
           Cell("Change", Number(l.change, true), l.change >= 0 ? "num plus" : "num minus") +
           Cell("Description", Escape(l.description), "full") +
           Cell("Balance after", Number(l.balanceAfter), "num") + "</tr>";
  }
  return out + "</tbody></table>" + Pager(paging) + "</div>";
}

std::string TournamentsContent(const std::vector<TournamentRow>& rows, int64_t now, const std::string& csrf,
                               const TournamentDraft& d) {
  std::string out = "<h1>Tournaments</h1><p class=\"sub\">" + Number(static_cast<int64_t>(rows.size())) +
                    (rows.size() == 1 ? " tournament" : " tournaments") +
                    ", in the order they were added</p><div class=\"card\">";
  if (rows.empty()) {
    out += "<p class=\"empty\">No tournaments yet.</p>";
  } else {
    out += "<table class=\"cards\">" +
           Heads({{"Id", false},
                  {"Name", false},
                  {"Starts", false},
                  {"Ends", false},
                  {"Levels", false},
                  {"Cost", true},
                  {"Min. level", true},
                  {"Players", true},
                  {"State", false}}) +
           "<tbody>";
    for (const auto& r : rows) {
      const auto& t = r.tournament;
      out += "<tr>" +
             Cell("Id", "<a href=\"/tournament?id=" + UrlEncode(t.id) + "\">" + Escape(t.id) + "</a>") +
             Cell("Name", Escape(t.name), "full") + Cell("Starts", When(t.startAt)) +
             Cell("Ends", When(t.endAt)) + Cell("Levels", Number(t.startLevel) + "–" + Number(t.endLevel)) +
             Cell("Cost", Number(t.cost), "num") + Cell("Min. level", Number(t.minCampaignLevel), "num") +
             Cell("Players", Number(r.players), "num") + Cell("State", TournamentState(t, now)) + "</tr>";
    }
    out += "</tbody></table>";
  }
  out +=
      "</div><section class=\"card\" id=\"add\"><h2>Add a tournament</h2>"
      "<form method=\"post\" action=\"/tournaments\">" +
      HiddenCsrf(csrf) + "<div class=\"fields\">" +
      Field("id", "Id", d.id, "text", "maxlength=\"40\" required placeholder=\"winter-cup\"") +
      Field("name", "Name", d.name, "text", "maxlength=\"60\" required placeholder=\"Winter Cup\"") +
      Field("start", "Starts", d.start, "text", "required") +
      Field("end", "Ends", d.end, "text", "required") +
      Field("start_level", "First level", d.startLevel, "number", "min=\"1\" max=\"300\" required") +
      Field("end_level", "Last level", d.endLevel, "number", "min=\"1\" max=\"300\" required") +
      Field("cost", "Entry cost (coins)", d.cost, "number", "min=\"0\" max=\"1000000\" required") +
      Field("min_level", "Min. campaign level", d.minLevel, "number", "min=\"0\" max=\"9999\" required") +
      "</div><p class=\"hint\">Times: dd/MM/yyyy HH:mm:ss in the server's time, now, or now+N / now-N with "
      "s, m, h "
      "or d (now+7d).</p><div class=\"actions\">"
      "<label class=\"check\"><input type=\"checkbox\" name=\"available\" value=\"1\"" +
      (d.available ? " checked" : "") +
      "> Available to players</label>"
      "<button type=\"submit\">Add tournament</button></div></form></section>";
  return out;
}

std::string TournamentContent(const TournamentRow& r, int64_t now, const Paging& paging,
                              const std::vector<store::RankRow>& ranks) {
  const auto& t = r.tournament;
  std::string out = "<div class=\"crumbs\"><a href=\"/tournaments\">‹ Tournaments</a></div><h1>" +
                    Escape(t.name) + " " + TournamentState(t, now) + "</h1><p class=\"sub\">" + Escape(t.id) +
                    " · " + When(t.startAt) + " to " + When(t.endAt) + "</p>";
  out += "<div class=\"card\"><dl class=\"facts\">" + Fact("Players", Number(r.players)) +
         Fact("Levels", Number(t.startLevel) + "–" + Number(t.endLevel)) +
         Fact("Entry cost", Number(t.cost)) + Fact("Min. campaign level", Number(t.minCampaignLevel)) +
         Fact("Winners", t.winners.empty() ? "—" : Escape(t.winners), true) + "</dl></div>";
  out += "<div class=\"card\"><h2>Leaderboard</h2>";
  if (ranks.empty()) return out + "<p class=\"empty\">Nobody has entered yet.</p></div>";
  out += "<table class=\"cards\">" +
         Heads({{"Rank", false}, {"Player", false}, {"Level", true}, {"Reached", false}}) + "<tbody>";
  int64_t rank = paging.Offset();
  for (const auto& row : ranks) {
    std::string player = "<a href=\"/player?name=" + UrlEncode(row.name) + "\">" + Escape(row.name) + "</a>";
    if (row.isBot) player += " <span class=\"badge info\">bot</span>";
    std::string level =
        row.level > t.endLevel ? "<span class=\"badge ok\">finished</span>" : Number(row.level);
    out += "<tr>" + Cell("Rank", Number(++rank)) + Cell("Player", player) + Cell("Level", level, "num") +
           Cell("Reached", When(row.reachedAt), "when") + "</tr>";
  }
  return out + "</tbody></table>" + Pager(paging) + "</div>";
}

std::string ChartSvg(const StatusFigures::Chart& chart, int64_t nowSec) {
  constexpr double kWidth = 240, kHeight = 48, kTop = 4;
  double top = 0;
  for (const auto& [at, v] : chart.points) top = std::max(top, v);
  auto shown = [](double v) {
    char text[32];
    std::snprintf(text, sizeof text, v >= 100 || v == 0 ? "%.0f" : v >= 10 ? "%.1f" : "%.2f", v);
    return std::string(text);
  };
  std::string line;
  for (const auto& [at, v] : chart.points) {
    const double x = kWidth * double(at + 60 - (nowSec - 3600)) / 3600.0;
    const double y = kTop + kHeight - (top > 0 ? kHeight * v / top : 0);
    char point[48];
    std::snprintf(point, sizeof point, "%s%.1f,%.1f", line.empty() ? "" : " ", std::clamp(x, 0.0, kWidth), y);
    line += point;
  }
  const std::string last =
      chart.points.empty() ? "no figures yet" : "now " + shown(chart.points.back().second);
  std::string out =
      "<figure class=\"chart\"><svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 240 56\" "
      "width=\"240\" height=\"56\" role=\"img\" aria-label=\"" +
      Escape(chart.title + ", the last hour, " + last) +
      "\"><rect x=\"0\" y=\"0\" width=\"240\" height=\"56\" fill=\"#f6f7f9\"/>"
      "<line x1=\"0\" y1=\"52.5\" x2=\"240\" y2=\"52.5\" stroke=\"#c8ccd2\"/>";
  if (chart.points.size() == 1) {
    out += "<circle cx=\"" + line.substr(0, line.find(',')) + "\" cy=\"" + line.substr(line.find(',') + 1) +
           "\" r=\"2\" fill=\"#2b6cb0\"/>";
  } else if (!line.empty()) {
    out += "<polyline fill=\"none\" stroke=\"#2b6cb0\" stroke-width=\"1.5\" points=\"" + line + "\"/>";
  }
  out += "</svg><figcaption>" + Escape(chart.title) + " · " + Escape(last) +
         (top > 0 ? " · top " + Escape(shown(top)) : std::string()) + "</figcaption></figure>";
  return out;
}

std::string StatusContent(const StatusFigures& s) {
  char rate[32];
  std::snprintf(rate, sizeof rate, "%.1f", s.requestsPerSecond);
  char batch[32];
  std::snprintf(batch, sizeof batch, "%.2f", s.jobsPerCommit);
  std::string errors = Number(s.errorsLastHour);
  if (s.errorsLastHour > 0) errors = "<span class=\"minus\">" + errors + "</span>";
  std::string charts;
  for (const auto& chart : s.charts) charts += ChartSvg(chart, s.nowSec);
  if (!charts.empty())
    charts = "<div class=\"card\"><h2>The last hour</h2><div class=\"charts\">" + charts +
             "</div><p class=\"hint\">One figure a minute; rates are per second.</p></div>";
  return "<h1>Status</h1><p class=\"sub\">Server time " + When(s.nowSec) + " · up " +
         Duration(s.nowSec - s.startedAtSec) + "</p>" + charts +
         "<div class=\"card\"><h2>Game traffic</h2><dl class=\"facts\">" + Fact("Requests per second", rate) +
         Fact("Requests since start", Number(s.requestsSinceStart)) +
         Fact("Errors in the last hour", errors) + Fact("Game sessions", Number(s.gameSessions)) +
         "</dl></div>" +
         (s.showResults ? "<div class=\"card\"><h2>Level results</h2><dl class=\"facts\">" +
                              Fact("Taken after a replay", Number(s.resultsTaken)) +
                              Fact("Refused", Number(s.resultsRefused)) + "</dl>" +
                              (s.refusalsByReason.empty()
                                   ? std::string()
                                   : "<p class=\"hint\">" + Escape(s.refusalsByReason) + "</p>") +
                              "</div>"
                        : std::string()) +
         "<div class=\"card\"><h2>Database</h2><dl class=\"facts\">" +
         Fact("Writer queue", Number(s.writerQueue)) + Fact("Jobs per commit", batch) +
         Fact("Database size", Bytes(s.databaseBytes)) +
         Fact("Operator sessions", Number(s.operatorSessions)) + "</dl><p class=\"hint\">" +
         Escape(s.databasePath) +
         " · requests per second are the mean of the last minute; errors are replies with "
         "status 500 or above.</p></div>";
}

std::string AuditContent(const Paging& paging, const std::vector<store::AuditLine>& lines) {
  std::string out =
      "<h1>Audit log</h1><p class=\"sub\">Every operator action, newest first</p><div class=\"card\">";
  if (lines.empty()) return out + "<p class=\"empty\">Nothing yet.</p></div>";
  out += "<table class=\"cards\">" +
         Heads({{"When", false},
                {"Operator", false},
                {"Action", false},
                {"On", false},
                {"Detail", false},
                {"Address", false}}) +
         "<tbody>";
  for (const auto& l : lines) {
    out += "<tr>" + Cell("When", When(l.createdAt), "when") + Cell("Operator", Escape(l.operatorName)) +
           Cell("Action", "<strong>" + Escape(l.action) + "</strong>") + Cell("On", Escape(l.target)) +
           Cell("Detail", Escape(l.detail), "full") + Cell("Address", Escape(l.peer)) + "</tr>";
  }
  return out + "</tbody></table>" + Pager(paging) + "</div>";
}

std::string MessageContent(const std::string& heading, const std::string& text, const std::string& linkHref,
                           const std::string& linkText) {
  return "<div class=\"card\"><h1>" + Escape(heading) + "</h1><p>" + Escape(text) + "</p><p><a href=\"" +
         Escape(linkHref) + "\">" + Escape(linkText) + "</a></p></div>";
}

}  // namespace kelvra::server::console
