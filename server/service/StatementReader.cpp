#include "server/service/StatementReader.h"

#include <vector>

#include "server/core/Text.h"

namespace kelvra::server {

namespace {

struct Token {
  enum class Type { Word, String, Number, Symbol } type;
  std::string text;
};

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }
bool IsWordStart(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

std::optional<std::vector<Token>> Tokenize(std::string_view s) {
  std::vector<Token> tokens;
  size_t i = 0;
  while (i < s.size()) {
    char c = s[i];
    if (IsSpace(c)) {
      ++i;
    } else if (IsWordStart(c)) {
      size_t start = i;
      while (i < s.size() && (IsWordStart(s[i]) || IsDigit(s[i]))) ++i;
      tokens.push_back({Token::Type::Word, std::string(s.substr(start, i - start))});
    } else if (IsDigit(c) || (c == '-' && i + 1 < s.size() && IsDigit(s[i + 1]))) {
      size_t start = i++;
      while (i < s.size() && IsDigit(s[i])) ++i;
      if (i < s.size() && (IsWordStart(s[i]) || s[i] == '.')) return std::nullopt;
      tokens.push_back({Token::Type::Number, std::string(s.substr(start, i - start))});
    } else if (c == '\'') {
      std::string value;
      ++i;
      bool closed = false;
      while (i < s.size()) {
        if (s[i] == '\'') {
          if (i + 1 < s.size() && s[i + 1] == '\'') {
            value += '\'';
            i += 2;
          } else {
            ++i;
            closed = true;
            break;
          }
        } else {
          value += s[i++];
        }
      }
      if (!closed) return std::nullopt;
      tokens.push_back({Token::Type::String, std::move(value)});
    } else if (c == '*' || c == '=' || c == ',' || c == ';') {
      tokens.push_back({Token::Type::Symbol, std::string(1, c)});
      ++i;
    } else {
      return std::nullopt;  // comments, operators, quotes of other kinds: not ours
    }
  }
  if (!tokens.empty() && tokens.back().type == Token::Type::Symbol && tokens.back().text == ";")
    tokens.pop_back();
  return tokens;
}

// Pattern items: a word (matched ignoring case), a symbol, or a slot: "$s" string, "$n" number.
bool Match(const std::vector<Token>& tokens, const std::vector<std::string_view>& pattern,
           std::vector<const Token*>& slots) {
  if (tokens.size() != pattern.size()) return false;
  slots.clear();
  for (size_t i = 0; i < pattern.size(); ++i) {
    const Token& t = tokens[i];
    std::string_view p = pattern[i];
    if (p == "$s") {
      if (t.type != Token::Type::String) return false;
      slots.push_back(&t);
    } else if (p == "$n") {
      if (t.type != Token::Type::Number) return false;
      slots.push_back(&t);
    } else if (p == "*" || p == "=" || p == ",") {
      if (t.type != Token::Type::Symbol || t.text != p) return false;
    } else {
      if (t.type != Token::Type::Word || !IEquals(t.text, p)) return false;
    }
  }
  return true;
}

}  // namespace

std::optional<PlayerStatement> ReadPlayerStatement(std::string_view sql) {
  auto tokens = Tokenize(sql);
  if (!tokens) return std::nullopt;
  std::vector<const Token*> slots;
  PlayerStatement st;
  if (Match(*tokens, {"SELECT", "*", "FROM", "playerData", "WHERE", "username", "=", "$s"}, slots)) {
    st.kind = PlayerStatement::Kind::ReadRow;
    st.username = slots[0]->text;
    return st;
  }
  if (Match(*tokens, {"UPDATE", "playerData", "SET", "boost", "=", "$s", "WHERE", "username", "=", "$s"},
            slots)) {
    st.kind = PlayerStatement::Kind::StoreBoost;
    st.text = slots[0]->text;
    st.username = slots[1]->text;
    return st;
  }
  if (Match(*tokens,
            {"UPDATE", "playerData", "SET", "lifes", "=", "$n", ",", "lastChangedLife", "=", "$s", "WHERE",
             "username", "=", "$s"},
            slots)) {
    auto n = ParseInt(slots[0]->text, INT32_MIN, INT32_MAX);
    if (!n) return std::nullopt;
    st.kind = PlayerStatement::Kind::StoreLives;
    st.number = *n;
    st.text = slots[1]->text;
    st.username = slots[2]->text;
    return st;
  }
  if (Match(*tokens,
            {"UPDATE", "playerData", "SET", "unlimitedTime", "=", "$s", "WHERE", "username", "=", "$s"},
            slots)) {
    st.kind = PlayerStatement::Kind::StoreUnlimited;
    st.text = slots[0]->text;
    st.username = slots[1]->text;
    return st;
  }
  return std::nullopt;
}

}  // namespace kelvra::server
