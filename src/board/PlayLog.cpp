#include "board/PlayLog.h"

#include <algorithm>

namespace KelvraMatch {

namespace {

constexpr char kDigits[] = "0123456789abcdefghijklmnopqrstuvwxyz";

int DigitValue(char ch) {
  if (ch >= '0' && ch <= '9') return ch - '0';
  if (ch >= 'a' && ch <= 'z') return ch - 'a' + 10;
  return -1;
}

bool CellInRange(const PlayCell& c) { return c.col >= 0 && c.row >= 0 && c.col < PlayLog::kMaxSide && c.row < PlayLog::kMaxSide; }

constexpr std::size_t kMaxChainCells = static_cast<std::size_t>(PlayLog::kMaxSide) * PlayLog::kMaxSide;

bool NoSquareTwice(const std::vector<PlayCell>& cells) {
  for (std::size_t i = 0; i < cells.size(); ++i)
    for (std::size_t j = i + 1; j < cells.size(); ++j)
      if (cells[i] == cells[j]) return false;
  return true;
}

void AppendCell(std::string& out, const PlayCell& c) {
  out += kDigits[c.col];
  out += kDigits[c.row];
}

std::string EntryText(const PlayInput& in) {
  std::string s(1, static_cast<char>(in.kind));
  switch (in.kind) {
    case PlayInputKind::PreLevelBoost: s += std::to_string(static_cast<int>(in.boost)); break;
    case PlayInputKind::Chain:
      s += std::to_string(in.timeMs) + ":";
      for (const PlayCell& c : in.cells) AppendCell(s, c);
      break;
    case PlayInputKind::Boost:
      s += std::to_string(in.timeMs) + ":" + std::to_string(static_cast<int>(in.boost));
      if (!in.cells.empty()) {
        s += ":";
        AppendCell(s, in.cells[0]);
      }
      break;
    case PlayInputKind::Continue: s += std::to_string(in.timeMs); break;
  }
  return s;
}

// A decimal number without sign or leading zeros, at most `maxValue`.
bool ReadNumber(std::string_view& s, std::int64_t maxValue, std::int64_t& out) {
  std::size_t n = 0;
  std::int64_t v = 0;
  while (n < s.size() && s[n] >= '0' && s[n] <= '9') {
    if (n > 0 && v == 0) return false;   // a leading zero
    v = v * 10 + (s[n] - '0');
    if (v > maxValue) return false;
    ++n;
  }
  if (n == 0) return false;
  out = v;
  s.remove_prefix(n);
  return true;
}

bool ReadCells(std::string_view s, std::vector<PlayCell>& out) {
  if (s.size() % 2 != 0) return false;
  for (std::size_t i = 0; i < s.size(); i += 2) {
    const PlayCell c{DigitValue(s[i]), DigitValue(s[i + 1])};
    if (!CellInRange(c)) return false;
    out.push_back(c);
  }
  return true;
}

bool ReadBoostType(std::string_view& s, BoostType& out) {
  std::int64_t v = 0;
  if (!ReadNumber(s, 99, v)) return false;
  out = static_cast<BoostType>(v);
  return true;
}

}  // namespace

bool IsPreLevelBoost(BoostType b) { return b == BoostType::Stripes || b == BoostType::Colorful_bomb; }
bool IsSquareBoost(BoostType b) { return b == BoostType::Bomb || b == BoostType::Shovel || b == BoostType::SameColor; }
bool IsLimitBoost(BoostType b) { return b == BoostType::ExtraMoves || b == BoostType::ExtraTime; }

PlayLog::PlayLog() : text_(kVersion) {}

void PlayLog::Clear() {
  inputs_.clear();
  text_ = kVersion;
  fps_ = 0;
  truncated_ = false;
}

void PlayLog::Start(int framesPerSecond) {
  Clear();
  if (!IsLogFrameRate(framesPerSecond)) {
    truncated_ = true;
    return;
  }
  fps_ = framesPerSecond;
  text_ += ";f" + std::to_string(framesPerSecond);
}

bool PlayLog::Add(PlayInput input) {
  if (truncated_ || fps_ == 0) {
    truncated_ = true;
    return false;
  }
  const std::int64_t last = inputs_.empty() ? 0 : inputs_.back().timeMs;
  bool fits = true;
  if (input.kind == PlayInputKind::PreLevelBoost) {
    fits = IsPreLevelBoost(input.boost) && input.timeMs == 0 && input.cells.empty();
    for (const PlayInput& before : inputs_)
      fits = fits && before.kind == PlayInputKind::PreLevelBoost && before.boost != input.boost;
  } else {
    fits = input.timeMs >= last && input.timeMs <= kMaxTimeMs &&
           std::all_of(input.cells.begin(), input.cells.end(), CellInRange);
    if (input.kind == PlayInputKind::Chain)
      fits = fits && input.cells.size() >= 3 && input.cells.size() <= kMaxChainCells && NoSquareTwice(input.cells);
    if (input.kind == PlayInputKind::Boost)
      fits = fits && ((IsSquareBoost(input.boost) && input.cells.size() == 1) ||
                      (IsLimitBoost(input.boost) && input.cells.empty()));
    if (input.kind == PlayInputKind::Continue) fits = fits && input.cells.empty();
  }
  const std::string entry = EntryText(input);
  if (!fits || text_.size() + 1 + entry.size() > kMaxBytes) {
    truncated_ = true;
    return false;
  }
  text_ += ';';
  text_ += entry;
  inputs_.push_back(std::move(input));
  return true;
}

void PlayLog::AddPreLevelBoost(BoostType boost) {
  PlayInput in;
  in.kind = PlayInputKind::PreLevelBoost;
  in.boost = boost;
  Add(std::move(in));
}

void PlayLog::AddChain(std::int64_t timeMs, std::vector<PlayCell> cells) {
  Add({.kind = PlayInputKind::Chain, .timeMs = timeMs, .cells = std::move(cells)});
}

void PlayLog::AddBoost(std::int64_t timeMs, BoostType boost, std::optional<PlayCell> target) {
  PlayInput in;
  in.kind = PlayInputKind::Boost;
  in.timeMs = timeMs;
  in.boost = boost;
  if (target) in.cells.push_back(*target);
  Add(std::move(in));
}

void PlayLog::AddContinue(std::int64_t timeMs) {
  PlayInput in;
  in.kind = PlayInputKind::Continue;
  in.timeMs = timeMs;
  Add(std::move(in));
}

std::optional<std::string> ParsePlayLog(std::string_view text, PlayLog& out) {
  if (text.size() > PlayLog::kMaxBytes) return "longer than " + std::to_string(PlayLog::kMaxBytes) + " bytes";
  if (text.substr(0, PlayLog::kVersion.size()) != PlayLog::kVersion ||
      (text.size() > PlayLog::kVersion.size() && text[PlayLog::kVersion.size()] != ';'))
    return "not a play log of version " + std::string(PlayLog::kVersion);
  PlayLog log;
  std::string_view rest = text.substr(PlayLog::kVersion.size());
  {
    const std::size_t end = rest.find(';', 1);
    std::string_view head = rest.substr(0, end);
    std::int64_t fps = 0;
    if (head.size() < 2 || head.substr(0, 2) != ";f") return "no frame rate first";
    head.remove_prefix(2);
    if (!ReadNumber(head, 1000, fps) || !head.empty() || !IsLogFrameRate(static_cast<int>(fps)))
      return "a frame rate a replay cannot step (16, 32, 64 or 128 frames a second)";
    log.Start(static_cast<int>(fps));
    rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end);
  }
  int index = 1;
  while (!rest.empty()) {
    ++index;
    rest.remove_prefix(1);   // the ';'
    const std::size_t end = rest.find(';');
    std::string_view e = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end);
    const std::string where = "entry " + std::to_string(index);
    if (e.empty()) return where + " is empty";
    const char kind = e[0];
    e.remove_prefix(1);
    PlayInput in;
    switch (kind) {
      case 'p':
        in.kind = PlayInputKind::PreLevelBoost;
        if (!ReadBoostType(e, in.boost) || !e.empty()) return where + ": a pre-level boost needs a boost type";
        break;
      case 'c': {
        in.kind = PlayInputKind::Chain;
        if (!ReadNumber(e, PlayLog::kMaxTimeMs, in.timeMs) || e.empty() || e[0] != ':')
          return where + ": a chain needs a time";
        e.remove_prefix(1);
        if (!ReadCells(e, in.cells)) return where + ": a chain's squares are two base-36 digits each, within the board";
        break;
      }
      case 'b': {
        in.kind = PlayInputKind::Boost;
        if (!ReadNumber(e, PlayLog::kMaxTimeMs, in.timeMs) || e.empty() || e[0] != ':')
          return where + ": a boost needs a time";
        e.remove_prefix(1);
        if (!ReadBoostType(e, in.boost)) return where + ": a boost needs a boost type";
        if (!e.empty()) {
          if (e[0] != ':' || e.size() != 3 || !ReadCells(e.substr(1), in.cells))
            return where + ": a boost's square is two base-36 digits within the board";
        }
        break;
      }
      case 'r':
        in.kind = PlayInputKind::Continue;
        if (!ReadNumber(e, PlayLog::kMaxTimeMs, in.timeMs) || !e.empty()) return where + ": a continue needs a time";
        break;
      default: return where + " is of no known kind";
    }
    if (!log.Add(in)) return where + " does not fit the log (time order, boost kind, chain length or a square twice)";
  }
  if (log.Text() != text) return "not in the log's own form";
  out = std::move(log);
  return std::nullopt;
}

}  // namespace KelvraMatch
