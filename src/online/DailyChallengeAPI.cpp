#include "online/DailyChallengeAPI.h"

#include <charconv>
#include <utility>
#include <vector>

#include "common/ValueText.h"
#include "online/ServiceRequest.h"

namespace KelvraMatch {

namespace {

template <typename Number>
bool ReadNumber(const std::string& text, Number& value) {
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  return !text.empty() && ec == std::errc() && end == text.data() + text.size();
}

void Send(const std::string& action, const std::string& data, bool quiet, Connection::ResultCallback onFinished,
          std::vector<kelvra::HttpField> more = {}, std::function<void()> wayOut = nullptr) {
  ServiceRequest req;
  req.path = "Campaign.php";
  req.fields = {{"data", data}, {"action", action}};
  for (auto& f : more) req.fields.push_back(std::move(f));
  req.failure.logLine = "Connection error => " + action + (quiet ? "" : " ,data: " + data);
  if (quiet) {
    req.failure.quiet = true;
    req.failure.onTransportFailure = [cb = onFinished] {
      if (cb) cb(ConnectionResult(std::string("false|") + DailyChallengeAPI::kUnreachableText, '|'));
    };
  } else {
    req.failure.waitingScreen = true;
    req.failure.wayOut = std::move(wayOut);
  }
  req.onReply = [cb = std::move(onFinished)](const std::string& body) {
    if (cb) cb(ConnectionResult(body, '|'));
  };
  SendServiceRequest(std::move(req));
}

}  // namespace

std::optional<DailyChallengeInfo> ReadDailyChallenge(const ConnectionResult& reply) {
  if (!reply.Succeeded() || !reply.parameter) return std::nullopt;
  DailyChallengeInfo info;
  info.day = reply.description;
  if (info.day.size() != 10 || info.day[4] != '-' || info.day[7] != '-') return std::nullopt;
  const auto fields = ValueText::Split(*reply.parameter, ',');
  long long seconds = 0;
  if (fields.size() != 3 || !ReadNumber(fields[0], info.level) || info.level < 1 || !ReadNumber(fields[1], seconds) ||
      seconds < 0 || !ReadNumber(fields[2], info.myScore) || info.myScore < -1)
    return std::nullopt;
  info.secondsLeft = static_cast<double>(seconds);
  return info;
}

void DailyChallengeAPI::GetChallenge(const std::string& day, Connection::ResultCallback onFinished) {
  Send("GetDailyChallenge", day, true, std::move(onFinished));
}

void DailyChallengeAPI::GetLeaderboard(const std::string& day, int page, Connection::ResultCallback onFinished) {
  Send("GetDailyLeaderboard", day + "," + std::to_string(page), true, std::move(onFinished));
}

void DailyChallengeAPI::Start(const std::string& day, const std::string& digest,
                              Connection::ResultCallback onFinished, std::function<void()> wayOut) {
  Send("StartDailyChallenge", Connection::userName + "," + day + "," + digest, false, std::move(onFinished), {},
       std::move(wayOut));
}

void DailyChallengeAPI::SaveWin(const std::string& day, const ResultProof& proof,
                                Connection::ResultCallback onFinished) {
  Send("SaveDailyChallenge",
       Connection::userName + "," + day + "," + proof.attemptId + "," + std::to_string(proof.score), false,
       std::move(onFinished), {{"log", proof.playLog}});
}

}  // namespace KelvraMatch
