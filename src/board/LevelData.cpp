#include "board/LevelData.h"

#include <charconv>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace KelvraMatch {
namespace {

constexpr std::string_view kSpace = " \t\r\n\v\f";

std::string_view Trim(std::string_view s) {
  const auto b = s.find_first_not_of(kSpace);
  if (b == std::string_view::npos) return {};
  const auto e = s.find_last_not_of(kSpace);
  return s.substr(b, e - b + 1);
}

// Replaces every occurrence of the keyword with nothing, then trims.
std::string RemoveKeyword(std::string_view line, std::string_view keyword) {
  std::string out;
  out.reserve(line.size());
  std::size_t pos = 0;
  while (pos < line.size()) {
    if (line.compare(pos, keyword.size(), keyword) == 0) {
      pos += keyword.size();
    } else {
      out.push_back(line[pos++]);
    }
  }
  return std::string(Trim(out));
}

std::vector<std::string_view> Split(std::string_view s, char sep, bool dropEmpty) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  while (true) {
    const auto p = s.find(sep, start);
    const auto piece = s.substr(start, p == std::string_view::npos ? std::string_view::npos : p - start);
    if (!dropEmpty || !piece.empty()) parts.push_back(piece);
    if (p == std::string_view::npos) break;
    start = p + 1;
  }
  return parts;
}

std::optional<int> ToInt(std::string_view s) {
  s = Trim(s);
  if (s.empty()) return std::nullopt;
  if (s.front() == '+') s.remove_prefix(1);
  int v = 0;
  auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc() || ptr != s.data() + s.size()) return std::nullopt;
  return v;
}

bool StartsWith(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

struct Failure {
  std::string text;
};

class Parser {
 public:
  Parser(const std::vector<CollectedIngredients>& defs, LevelData& out) : defs_(defs), d_(out) {}

  std::optional<std::string> Run(std::string_view text) {
    d_.ingrTarget.clear();
    int lineNo = 0;
    for (std::string_view raw : Split(text, '\n', false)) {
      ++lineNo;
      const std::string_view line = Trim(raw);
      if (line.empty()) continue;
      if (auto err = Line(line)) return "line " + std::to_string(lineNo) + ": " + *err;
    }
    if (gridRows_ != d_.maxRows)
      return "the layout has " + std::to_string(gridRows_) + " rows, the size asks for " + std::to_string(d_.maxRows);
    if (d_.target == Target::SCORE && (!sawGetStars_ || d_.starsTargetCount < 1 || d_.starsTargetCount > 3))
      return std::string("a score level needs a \"GETSTARS \" line with 1, 2 or 3");
    d_.targetBlocks = 0;
    d_.TargetCages = 0;
    for (const auto& cell : d_.levelSquaresFile) {
      if (cell.block == 2) d_.targetBlocks += 1;
      if (cell.block == 6) d_.targetBlocks += 2;
      if (cell.obstacle == 3) d_.TargetCages += 1;
    }
    d_.levelLoaded = true;
    return std::nullopt;
  }

 private:
  std::optional<std::string> Values(const std::string& rest, std::size_t need, std::vector<int>& out,
                                    const char* what) {
    out.clear();
    for (auto part : Split(rest, '/', false)) {
      auto v = ToInt(part);
      if (!v) return std::string(what) + ": \"" + std::string(Trim(part)) + "\" is not a number";
      out.push_back(*v);
    }
    if (out.size() < need)
      return std::string(what) + " needs " + std::to_string(need) + " values, found " + std::to_string(out.size());
    return std::nullopt;
  }

  std::optional<std::string> Line(std::string_view line) {
    std::vector<int> v;
    if (StartsWith(line, "MODE")) {
      if (auto e = Values(RemoveKeyword(line, "MODE"), 1, v, "MODE")) return e;
      if (v[0] < 0 || v[0] > 5) return "MODE " + std::to_string(v[0]) + " is not a goal kind";
      d_.target = static_cast<Target>(v[0]);
    } else if (StartsWith(line, "SIZE ")) {
      if (auto e = Values(RemoveKeyword(line, "SIZE"), 2, v, "SIZE")) return e;
      if (v[0] < 1 || v[1] < 1 || v[0] > LevelData::kMaxBoardSide || v[1] > LevelData::kMaxBoardSide)
        return "SIZE " + std::to_string(v[0]) + "/" + std::to_string(v[1]) + " is out of range";
      if (gridRows_ > 0) return std::string("SIZE comes after layout rows");
      d_.maxCols = v[0];
      d_.maxRows = v[1];
      d_.levelSquaresFile.assign(static_cast<std::size_t>(d_.maxCols * d_.maxRows), SquareBlocks{});
    } else if (StartsWith(line, "LIMIT")) {
      if (auto e = Values(RemoveKeyword(line, "LIMIT"), 2, v, "LIMIT")) return e;
      if (v[0] < 0 || v[0] > 1) return "LIMIT kind " + std::to_string(v[0]) + " is neither moves nor time";
      d_.limitType = static_cast<LIMIT>(v[0]);
      d_.Limit = v[1];
    } else if (StartsWith(line, "COLOR LIMIT ")) {
      if (auto e = Values(RemoveKeyword(line, "COLOR LIMIT"), 1, v, "COLOR LIMIT")) return e;
      if (v[0] < 1 || v[0] > LevelData::kMaxColors) return "COLOR LIMIT " + std::to_string(v[0]) + " is out of range";
      d_.colorLimit = v[0];
    } else if (StartsWith(line, "STARS")) {
      if (auto e = Values(RemoveKeyword(line, "STARS"), 3, v, "STARS")) return e;
      d_.star1 = v[0];
      d_.star2 = v[1];
      d_.star3 = v[2];
    } else if (StartsWith(line, "COLLECT COUNT ")) {
      if (auto e = Values(RemoveKeyword(line, "COLLECT COUNT"), 1, v, "COLLECT COUNT")) return e;
      for (std::size_t i = 0; i < v.size(); ++i) {
        CollectedIngredients entry;
        if (d_.target == Target::COLLECT) {
          if (i >= defs_.size()) break;
          entry.name = defs_[i].name;
          entry.sprite = defs_[i].sprite;
        }
        entry.count = v[i];
        d_.ingrTarget.push_back(entry);
      }
      if (d_.ingrTarget.size() > d_.collectItems.size())
        return "COLLECT COUNT names more than " + std::to_string(d_.collectItems.size()) + " entries";
    } else if (StartsWith(line, "COLLECT ITEMS ")) {
      if (auto e = Values(RemoveKeyword(line, "COLLECT ITEMS"), 1, v, "COLLECT ITEMS")) return e;
      if (d_.target == Target::ITEMS) {
        if (v.size() > d_.collectItems.size())
          return "COLLECT ITEMS names more than " + std::to_string(d_.collectItems.size()) + " colours";
        for (std::size_t i = 0; i < v.size(); ++i) {
          if (v[i] < 0 || v[i] >= LevelData::kMaxColors) return "COLLECT ITEMS colour " + std::to_string(v[i]) + " does not exist";
          d_.collectItems[i] = static_cast<CollectItems>(v[i] + 1);
        }
      } else if (d_.target == Target::COLLECT) {
        for (std::size_t i = 0; i < v.size() && i < d_.ingrTarget.size(); ++i) {
          if (v[i] < 0 || static_cast<std::size_t>(v[i]) >= defs_.size())
            return "COLLECT ITEMS ingredient " + std::to_string(v[i]) + " is not defined";
          auto& entry = d_.ingrTarget[i];
          entry.check = true;
          entry.name = defs_[v[i]].name;
          entry.sprite = defs_[v[i]].sprite;
        }
      }
    } else if (StartsWith(line, "CAGE ")) {
      if (auto e = Values(RemoveKeyword(line, "CAGE "), 1, v, "CAGE")) return e;
      d_.cageHP = v[0];
    } else if (StartsWith(line, "BOMBS ")) {
      if (auto e = Values(RemoveKeyword(line, "BOMBS "), 2, v, "BOMBS")) return e;
      d_.bombsCollect = v[0];
      d_.bombTimer = v[1];
    } else if (StartsWith(line, "GETSTARS ")) {
      if (auto e = Values(RemoveKeyword(line, "GETSTARS "), 1, v, "GETSTARS")) return e;
      d_.starsTargetCount = v[0];
      sawGetStars_ = true;
    } else {
      return GridRow(line);
    }
    return std::nullopt;
  }

  std::optional<std::string> GridRow(std::string_view line) {
    if (gridRows_ >= d_.maxRows) return "more layout rows than the size's " + std::to_string(d_.maxRows);
    const auto cells = Split(line, ' ', true);
    if (static_cast<int>(cells.size()) != d_.maxCols)
      return "layout row has " + std::to_string(cells.size()) + " cells, the size asks for " + std::to_string(d_.maxCols);
    if (d_.levelSquaresFile.size() != static_cast<std::size_t>(d_.maxCols * d_.maxRows))
      d_.levelSquaresFile.assign(static_cast<std::size_t>(d_.maxCols * d_.maxRows), SquareBlocks{});
    for (std::size_t j = 0; j < cells.size(); ++j) {
      const auto cell = Trim(cells[j]);
      if (cell.size() < 2 || cell[0] < '0' || cell[0] > '9' || cell[1] < '0' || cell[1] > '9')
        return "layout cell \"" + std::string(cell) + "\" is not two digits";
      auto& sq = d_.levelSquaresFile[j + static_cast<std::size_t>(d_.maxCols) * gridRows_];
      sq.block = cell[0] - '0';
      sq.obstacle = cell[1] - '0';
    }
    ++gridRows_;
    return std::nullopt;
  }

  const std::vector<CollectedIngredients>& defs_;
  LevelData& d_;
  int gridRows_ = 0;
  bool sawGetStars_ = false;
};

std::string& AssetsOverride() {
  static std::string dir;
  return dir;
}

std::optional<std::string> ReadFile(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

}  // namespace

std::optional<std::string> ParseLevelText(std::string_view text, const std::vector<CollectedIngredients>& defs,
                                          LevelData& level) {
  LevelData work = level;
  work.levelLoaded = false;
  Parser parser(defs, work);
  if (auto err = parser.Run(text)) return err;
  level = std::move(work);
  return std::nullopt;
}

std::string LevelResourceName(bool tournament, int level) {
  return std::string(tournament ? "Tournament/" : "Levels/") + std::to_string(level);
}

void SetAssetsDirForTest(std::string dir) { AssetsOverride() = std::move(dir); }

std::optional<std::string> ReadTextResource(const std::string& name) {
  namespace fs = std::filesystem;
  std::vector<fs::path> roots;
  if (!AssetsOverride().empty()) roots.emplace_back(AssetsOverride());
  if (const char* env = std::getenv("KELVRA_ASSETS_DIR")) roots.emplace_back(env);
  roots.emplace_back(fs::current_path() / "assets");
  std::error_code ec;
  const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  if (!ec) {
    for (fs::path dir = exe.parent_path(); !dir.empty() && dir != dir.root_path(); dir = dir.parent_path())
      roots.push_back(dir / "assets");
    // An installed game: <prefix>/bin/kelvra-match reads <prefix>/share/kelvra-match/assets.
    roots.push_back(exe.parent_path().parent_path() / "share" / "kelvra-match" / "assets");
  }
#ifdef KELVRA_SOURCE_DIR
  roots.emplace_back(fs::path(KELVRA_SOURCE_DIR) / "assets");
#endif
  // A development build finds the checkout it was compiled from.
  roots.push_back(fs::path(__FILE__).parent_path().parent_path().parent_path() / "assets");
  for (const auto& root : roots) {
    if (auto text = ReadFile(root / (name + ".txt"))) return text;
  }
  return std::nullopt;
}

}  // namespace KelvraMatch
