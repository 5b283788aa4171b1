#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "server/service/TournamentRules.h"
#include "server/store/ConsoleStore.h"
#include "server/store/Store.h"

// The console's pages as HTML, from the data each one shows. Every value from the database
// or the request is escaped here.
namespace kelvra::server::console {

struct Frame {
  std::string title;
  std::string section;  // "players", "tournaments", "status", "audit": the highlighted tab
  std::string operatorName;
  std::string csrf;
  std::string notice;  // shown above the content
  bool noticeIsError = false;
};

// Which page of how many; links keep the rest of the address (href ends in "?" or "&").
struct Paging {
  int64_t page = 1;
  int64_t pageSize = 20;
  int64_t total = 0;
  std::string href;
  int64_t Pages() const { return total == 0 ? 1 : (total + pageSize - 1) / pageSize; }
  int64_t Offset() const { return (page - 1) * pageSize; }
};

std::string PageDocument(const Frame& frame, const std::string& content);
std::string SignInDocument(const std::string& csrf, const std::string& username, const std::string& notice,
                           bool noticeIsError);

std::string PlayersContent(const std::string& search, const Paging& paging,
                           const std::vector<store::PlayerSummary>& rows);

struct CoinForm {
  std::string amount, reason;
};
std::string PlayerContent(const store::PlayerSummary& player, const Paging& paging,
                          const std::vector<store::LedgerLine>& ledger, const std::string& csrf,
                          const CoinForm& form);

struct TournamentRow {
  store::Tournament tournament;
  int64_t players = 0;
};
std::string TournamentsContent(const std::vector<TournamentRow>& rows, int64_t nowSec,
                               const std::string& csrf, const TournamentDraft& draft);
std::string TournamentContent(const TournamentRow& row, int64_t nowSec, const Paging& paging,
                              const std::vector<store::RankRow>& ranks);

struct StatusFigures {
  double requestsPerSecond = 0;
  int64_t requestsSinceStart = 0;
  int64_t writerQueue = 0;
  double jobsPerCommit = 0;
  int64_t databaseBytes = 0;
  int64_t gameSessions = 0;
  int64_t operatorSessions = 0;
  int64_t errorsLastHour = 0;
  bool showResults = false;
  int64_t resultsTaken = 0;
  int64_t resultsRefused = 0;
  std::string refusalsByReason;  // "too_fast 3, not_verified 1"
  int64_t nowSec = 0;
  int64_t startedAtSec = 0;
  std::string databasePath;
  struct Chart {
    std::string title;
    std::vector<std::pair<int64_t, double>> points;  // minute start, value; oldest first
  };
  std::vector<Chart> charts;  // the last hour, drawn as small SVG charts
};
// One small chart of the hour before nowSec: a line over the minutes, its last value named.
std::string ChartSvg(const StatusFigures::Chart& chart, int64_t nowSec);
std::string StatusContent(const StatusFigures& figures);

std::string AuditContent(const Paging& paging, const std::vector<store::AuditLine>& lines);

// A page with one message, for refusals and unknown addresses.
std::string MessageContent(const std::string& heading, const std::string& text, const std::string& linkHref,
                           const std::string& linkText);

}  // namespace kelvra::server::console
