// Parsing of the server's reply lines, sign-in replies and account records.
#include <algorithm>
#include <cctype>

#include "engine/core/Log.h"
#include "online/Connection.h"
#include "common/ReplyText.h"

namespace KelvraMatch {

namespace {

std::string Lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

// An error page of a web server or proxy in front of the game server: never shown to the player.
bool LooksLikeWebPage(const std::string& text) {
  const std::string lower = Lower(text.substr(0, 4096));
  for (const char* tag : {"<!doctype", "<html", "<head", "<body", "<title", "<?xml"})
    if (lower.find(tag) != std::string::npos) return true;
  return false;
}

}  // namespace

void ConnectionResult::Init(const std::string& text, char separator) {
  const std::vector<std::string> fields = SplitText(text, separator);
  if (LooksLikeWebPage(text)) {
    kelvra::Log::Write("Unreadable server reply (a web page): " + LogExcerpt(text));
    result = ServerResult::Error;
    description = kUnreadableReplyText;
    return;
  }
  if (fields.size() < 2) {
    // Nothing to show the player and no way to tell success from refusal: refuse.
    kelvra::Log::Write("Unreadable server reply (no \"" + std::string(1, separator) +
                       "\"): " + LogExcerpt(text));
    result = ServerResult::Error;
    description = kUnreadableReplyText;
    return;
  }
  result = Lower(fields[0]) == "true" ? ServerResult::Success : ServerResult::Error;
  description = fields[1];
  if (fields.size() > 2) parameter = fields[2];
}

const char* TransactionTypeName(TransactionType type) {
  switch (type) {
    case TransactionType::GooglePlay: return "GooglePlay";
    case TransactionType::UseCoin: return "UseCoin";
  }
  return "";
}

TransactionResult::TransactionResult(const std::string& text, char separator) {
  Init(text, separator);
  const std::vector<std::string> fields = SplitText(text, separator);
  if (fields.size() <= 2) return;
  currentCoin = ParseInt32(fields[2]);
  if (!currentCoin && result == ServerResult::Success) {
    // A success without a readable balance cannot update the mirror: treat it as a refusal so
    // the balance stays as the server last reported it.
    kelvra::Log::Write("Transaction reply: coin balance is not a number: " +
                       LogExcerpt(fields[2]));
    result = ServerResult::Error;
  }
}

KelvraUserData::KelvraUserData(const std::string& record) {
  const std::vector<std::string> lines = SplitText(record, '\n');
  auto line = [&](std::size_t i) -> std::string { return i < lines.size() ? lines[i] : std::string(); };
  id = line(0);
  adddate = line(1);
  baned = lines.size() > 2 && lines[2] == "1";
  currentTitle = line(3);
  referrer = line(4);
  username = line(5);
  name = line(6);
  nationality = line(7);
  sex = line(8);
  birthDay = line(9);
  hp = line(10);
  email = line(11);
  country = line(12);
  if (lines.size() > 13) {
    if (auto kp = ParseInt32(lines[13])) {
      totalKP = *kp;
    } else {
      kelvra::Log::Write("Account record: totalKP is not a number: " + LogExcerpt(lines[13]));
      totalKP = 0;
    }
  }
}

LoginData::LoginData(const std::string& reply) {
  const std::vector<std::string> fields = SplitText(reply, '|');
  // The reply carries the account record (e-mail included): nothing of it goes to the log.
  if (fields.size() < 2 || LooksLikeWebPage(reply)) {
    kelvra::Log::Write("Unreadable sign-in reply (" + std::to_string(reply.size()) + " bytes)");
    statusDescription = kUnreadableReplyText;
    return;
  }
  isLoginSuccessfully = fields[0] == "true";
  statusDescription = fields[1];
  if (!isLoginSuccessfully) return;
  if (fields.size() < 3) {
    kelvra::Log::Write("Sign-in reply without an account record");
    isLoginSuccessfully = false;
    statusDescription = kUnreadableReplyText;
    return;
  }
  user = KelvraUserData(fields[2]);
}

std::string LoginData::ToString() const {
  if (!isLoginSuccessfully || !user) return statusDescription;
  return "statusDescription: " + statusDescription + "\nuser: \n - user_id: " + user->id +
         "\n - username: " + user->username + "\n - joined: " + user->adddate + "\n";
}

}  // namespace KelvraMatch
