#include "board/LevelData.h"
#include "board/BoardSprites.h"
#include "board/SquareKinds.h"

#include <charconv>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <unistd.h>

namespace KelvraMatch {
namespace {

// The carriage return is included, so files with Windows line ends parse too: splitting at the
// newline leaves it at the end of each line and Trim removes it.
constexpr std::string_view kSpace = " \t\r\n\v\f";
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// The result is a view into the caller's text and is valid only as long as that text is.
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

// Splitting "1//2" at the slash gives "1", "" and "2", or just "1" and "2" with dropEmpty. Without
// dropEmpty even an empty text gives one empty piece. The pieces are views into s.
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
  // from_chars accepts a minus but no plus sign, so the plus is taken off first.
  if (s.front() == '+') s.remove_prefix(1);
  int v = 0;
  auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  // The whole text must be used up: "12a" stops at the letter and is refused, as is a number too
  // large for an int.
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
    if (text.size() > kMaxLevelFileBytes)
      return "the file has " + std::to_string(text.size()) + " bytes, more than a level may have (" +
             std::to_string(kMaxLevelFileBytes) + ")";
    if (StartsWith(text, kByteOrderMark)) text.remove_prefix(kByteOrderMark.size());
    // COLLECT COUNT appends to this list, so entries carried over from the level before would
    // otherwise add to the new goal.
    d_.ingrTarget.clear();
    int lineNo = 0;
    for (std::string_view raw : Split(text, '\n', false)) {
      // Counted before blank lines are skipped, so the numbers in messages match the file as an
      // editor shows it.
      ++lineNo;
      const std::string_view line = Trim(raw);
      if (line.empty()) continue;
      lineNo_ = lineNo;
      if (auto err = Line(line)) return At(lineNo, *err);
    }
    // maxRows may come from the level before if the file has no SIZE line; the layout must fit it
    // all the same.
    if (gridRows_ != d_.maxRows)
      return "the layout has " + std::to_string(gridRows_) + " rows, the size asks for " + std::to_string(d_.maxRows);
    // The flag is needed as well as the range, because starsTargetCount can hold a valid number
    // from the level before. The check waits until the end, as GETSTARS may stand anywhere in the
    // file.
    if (d_.target == Target::SCORE && (!sawGetStars_ || d_.starsTargetCount < 1 || d_.starsTargetCount > 3))
      return std::string("a score level needs a \"GETSTARS \" line with 1, 2 or 3");
    // The copy still carries the totals of the level before, so they are counted anew from the
    // layout.
    d_.targetBlocks = 0;
    d_.TargetCages = 0;
    bool anySquare = false;
    for (const auto& cell : d_.levelSquaresFile) {
      // Blocks count by layer and cages by square: two squares with a two-layer block add 4 to
      // targetBlocks, while two caged squares add 2 to TargetCages.
      if (auto ground = GroundOfDigit(cell.block); ground && KindOf(ground->kind).blocksGoal)
        d_.targetBlocks += ground->layers;
      if (auto obstacle = ObstacleOfDigit(cell.obstacle); obstacle && KindOf(obstacle->kind).cagesGoal)
        d_.TargetCages += 1;
      if (cell.block != 0) anySquare = true;
    }
    if (!anySquare) return At(firstGridLine_, "the layout has no square to play on");
    // Has to follow the counting above, since it reads both totals.
    if (auto err = GoalHasWork()) return err;
    d_.levelLoaded = true;
    return std::nullopt;
  }

 private:
  // "line N: text"; a file without a MODE line keeps the goal of the level before and has no line.
  static std::string At(int line, const std::string& text) {
    return line > 0 ? "line " + std::to_string(line) + ": " + text : text;
  }

  // A goal that is met before the first move would give three stars for nothing; one that can
  // never be met would take a life for nothing.
  std::optional<std::string> GoalHasWork() const {
    // For SCORE there is nothing left to check, as Run has already tested its stars; BOMBS has its
    // values checked on its own line.
    switch (d_.target) {
      case Target::BLOCKS:
        if (d_.targetBlocks == 0) return At(modeLine_, "a blocks goal needs block squares (2x or 6x) in the layout");
        break;
      case Target::CAGES:
        if (d_.TargetCages == 0) return At(modeLine_, "a cages goal needs cages (x3) in the layout");
        break;
      case Target::COLLECT:
        if (d_.ingrTarget.empty()) return At(modeLine_, "a collect goal needs a \"COLLECT COUNT \" line");
        break;
      case Target::ITEMS:
        if (d_.ingrTarget.empty()) return At(modeLine_, "an items goal needs a \"COLLECT COUNT \" line");
        // With no COLLECT ITEMS line there is no line number for it, so the message points at the
        // COLLECT COUNT line instead.
        if (itemColours_.size() < d_.ingrTarget.size())
          return At(itemsLine_ ? itemsLine_ : countLine_, "every \"COLLECT COUNT \" entry needs a colour in \"COLLECT ITEMS \"");
        // Colours count from 0, so with COLOR LIMIT 4 only 0 to 3 are in play. This is checked
        // here and not in Line because COLOR LIMIT may come after COLLECT ITEMS.
        for (std::size_t i = 0; i < d_.ingrTarget.size(); ++i)
          if (itemColours_[i] >= d_.colorLimit)
            return At(itemsLine_, "COLLECT ITEMS colour " + std::to_string(itemColours_[i]) +
                                      " is not in play (COLOR LIMIT " + std::to_string(d_.colorLimit) + ")");
        break;
      case Target::SCORE:
      case Target::BOMBS:
        break;
    }
    return std::nullopt;
  }

  // Reads a slash-separated list of numbers: "0/30" gives 0 and 30. An empty part, as in "5//2",
  // is refused as not a number. need is a minimum, so the COLLECT lines ask for 1 and still
  // receive the whole list.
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

  // Handles one trimmed, non-empty line and returns an error text or nothing. The prefix must
  // stand at the start, so "COLOR LIMIT 5" is not taken for a LIMIT line. A line without a known
  // prefix is treated as a layout row, and a misspelt keyword is therefore reported as a bad row.
  std::optional<std::string> Line(std::string_view line) {
    std::vector<int> v;
    if (StartsWith(line, "MODE")) {
      if (auto e = Values(RemoveKeyword(line, "MODE"), 1, v, "MODE")) return e;
      // The range is checked before the cast, so target always holds one of the goal kinds that
      // GoalHasWork switches over.
      if (v[0] < 0 || v[0] > 5) return "MODE " + std::to_string(v[0]) + " is not a goal kind";
      d_.target = static_cast<Target>(v[0]);
      modeLine_ = lineNo_;
    } else if (StartsWith(line, "SIZE ")) {
      if (auto e = Values(RemoveKeyword(line, "SIZE"), 2, v, "SIZE")) return e;
      if (v[0] < 1 || v[1] < 1 || v[0] > LevelData::kMaxBoardSide || v[1] > LevelData::kMaxBoardSide)
        return "SIZE " + std::to_string(v[0]) + "/" + std::to_string(v[1]) + " is out of range";
      // A new size would wipe the rows already read and change the position of each cell, so it is
      // refused once the layout has begun.
      if (gridRows_ > 0) return std::string("SIZE comes after layout rows");
      d_.maxCols = v[0];
      d_.maxRows = v[1];
      d_.levelSquaresFile.assign(static_cast<std::size_t>(d_.maxCols * d_.maxRows), SquareBlocks{});
    } else if (StartsWith(line, "LIMIT")) {
      if (auto e = Values(RemoveKeyword(line, "LIMIT"), 2, v, "LIMIT")) return e;
      if (v[0] < 0 || v[0] > 1) return "LIMIT kind " + std::to_string(v[0]) + " is neither moves nor time";
      if (v[1] < 1) return "LIMIT " + std::to_string(v[1]) + " leaves nothing to play";
      d_.limitType = static_cast<LIMIT>(v[0]);
      d_.Limit = v[1];
    } else if (StartsWith(line, "COLOR LIMIT ")) {
      if (auto e = Values(RemoveKeyword(line, "COLOR LIMIT"), 1, v, "COLOR LIMIT")) return e;
      if (v[0] < 1 || v[0] > LevelData::kMaxColors) return "COLOR LIMIT " + std::to_string(v[0]) + " is out of range";
      d_.colorLimit = v[0];
    } else if (StartsWith(line, "STARS")) {
      if (auto e = Values(RemoveKeyword(line, "STARS"), 3, v, "STARS")) return e;
      if (v[0] < 1) return "STARS scores must be above 0";
      if (!(v[0] < v[1] && v[1] < v[2])) return "STARS scores must ascend";
      d_.star1 = v[0];
      d_.star2 = v[1];
      d_.star3 = v[2];
    } else if (StartsWith(line, "COLLECT COUNT ")) {
      if (auto e = Values(RemoveKeyword(line, "COLLECT COUNT"), 1, v, "COLLECT COUNT")) return e;
      // Each count is checked before the first entry is added.
      for (int count : v)
        if (count < 1) return "COLLECT COUNT " + std::to_string(count) + " leaves nothing to collect";
      countLine_ = lineNo_;
      for (std::size_t i = 0; i < v.size(); ++i) {
        CollectedIngredients entry;
        // For an ingredient goal the counts are first tied to the defined ingredients in order:
        // the second count belongs to defs_[1]. Counts beyond the last definition are dropped. A
        // COLLECT ITEMS line can rebind the entries afterwards. Other goals get entries with a
        // count only.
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
          // Stored one higher than in the file, so colour 2 becomes value 3, and 0 remains the
          // value of a slot that was never set.
          d_.collectItems[i] = static_cast<CollectItems>(v[i] + 1);
        }
        // Kept for GoalHasWork, which compares the colours with the counts and the colour limit at
        // the end.
        itemColours_ = v;
        itemsLine_ = lineNo_;
      } else if (d_.target == Target::COLLECT) {
        // Only entries made by an earlier COLLECT COUNT line can be bound, which is why that line
        // has to come first. Surplus numbers are ignored.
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
      if (v[0] < 1) return "CAGE strength " + std::to_string(v[0]) + " must be at least 1";
      d_.cageHP = v[0];
    } else if (StartsWith(line, "BOMBS ")) {
      if (auto e = Values(RemoveKeyword(line, "BOMBS "), 2, v, "BOMBS")) return e;
      if (v[0] < 1) return "BOMBS count " + std::to_string(v[0]) + " leaves nothing to collect";
      if (v[1] < 1) return "BOMBS timer " + std::to_string(v[1]) + " must be at least 1 move";
      d_.bombsCollect = v[0];
      d_.bombTimer = v[1];
    } else if (StartsWith(line, "GETSTARS ")) {
      if (auto e = Values(RemoveKeyword(line, "GETSTARS "), 1, v, "GETSTARS")) return e;
      // Stored unchecked; Run tests the range at the end, and only for a score goal.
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
      // A cage counts toward the cages goal, but only an ordinary or block ground places one: on
      // a hole or a ground that suppresses obstacles it would be a cage that can never break.
      const bool groundTakesObstacle = sq.block == 1 || sq.block == 2 || sq.block == 6;
      if (sq.obstacle == 3 && !groundTakesObstacle)
        return "layout cell \"" + std::string(cell.substr(0, 2)) + "\" puts a cage where no cage can stand";
    }
    if (gridRows_ == 0) firstGridLine_ = lineNo_;
    ++gridRows_;
    return std::nullopt;
  }

  const std::vector<CollectedIngredients>& defs_;
  LevelData& d_;
  // Rows read so far, and so also the index of the next row.
  int gridRows_ = 0;
  bool sawGetStars_ = false;
  int lineNo_ = 0;                 // the line being read
  // Where each line was found, for messages that can be given only at the end. 0 means it has not
  // been seen, and At then leaves the number out.
  int modeLine_ = 0, countLine_ = 0, itemsLine_ = 0, firstGridLine_ = 0;
  std::vector<int> itemColours_;  // the colours this file's "COLLECT ITEMS " names (ITEMS goal)
};

// The packaged texts do not change while the program runs: each is read once (the level scene
// counts the level files at every start, the bot and a server read the same ones over and over).
// Shared by every thread.
struct ResourceCache {
  std::mutex mutex;
  std::string assetsOverride;
  std::map<std::string, std::optional<std::string>, std::less<>> texts;
  int levelCounts[2] = {-1, -1};
};
ResourceCache& Cache() {
  static ResourceCache cache;
  return cache;
}

// Reads at most one byte more than a level may have, so an oversized file is refused by the
// parser without being read whole.
std::optional<std::string> ReadFile(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  if (!in) return std::nullopt;
  std::string data(kMaxLevelFileBytes + 1, '\0');
  in.read(data.data(), static_cast<std::streamsize>(data.size()));
  // A file shorter than the buffer ends the read early; gcount tells how many bytes really came,
  // and the zero padding is cut off.
  data.resize(static_cast<std::size_t>(in.gcount()));
  return data;
}

}  // namespace

std::optional<std::string> ParseLevelText(std::string_view text, const std::vector<CollectedIngredients>& defs,
                                          LevelData& level) {
  // Starting from a copy is what lets settings missing from the file keep their old values, while
  // an error leaves the caller's level untouched.
  LevelData work = level;
  work.levelLoaded = false;
  Parser parser(defs, work);
  if (auto err = parser.Run(text)) return err;
  level = std::move(work);
  return std::nullopt;
}

const std::vector<CollectedIngredients>& GameIngredients() {
  static const std::vector<CollectedIngredients> kinds = [] {
    const char* names[4] = {"Acorn", "Cherry", "Pearl", "Crown"};
    std::vector<CollectedIngredients> v;
    for (int i = 0; i < 4; ++i) v.push_back(CollectedIngredients{names[i], IngredientSprite(i), false, 0});
    return v;
  }();
  return kinds;
}

std::string LevelResourceName(bool tournament, int level) {
  return std::string(tournament ? "Tournament/" : "Levels/") + std::to_string(level);
}

void SetAssetsDirForTest(std::string dir) {
  ResourceCache& cache = Cache();
  std::lock_guard lock(cache.mutex);
  cache.assetsOverride = std::move(dir);
  cache.texts.clear();
  cache.levelCounts[0] = cache.levelCounts[1] = -1;
}

int CountLevels(bool tournament) {
  ResourceCache& cache = Cache();
  {
    std::lock_guard lock(cache.mutex);
    if (cache.levelCounts[tournament] >= 0) return cache.levelCounts[tournament];
  }
  int n = 0;
  while (ReadTextResource(LevelResourceName(tournament, n + 1))) ++n;
  std::lock_guard lock(cache.mutex);
  cache.levelCounts[tournament] = n;
  return n;
}

namespace {
std::optional<std::string> ReadResourceFile(const std::string& name, const std::string& assetsOverride) {
  namespace fs = std::filesystem;
  std::vector<fs::path> roots;
  if (!assetsOverride.empty()) roots.emplace_back(assetsOverride);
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
}  // namespace

std::optional<std::string> ReadTextResource(const std::string& name) {
  ResourceCache& cache = Cache();
  std::string assetsOverride;
  {
    std::lock_guard lock(cache.mutex);
    if (auto it = cache.texts.find(name); it != cache.texts.end()) return it->second;
    assetsOverride = cache.assetsOverride;
  }
  auto text = ReadResourceFile(name, assetsOverride);
  std::lock_guard lock(cache.mutex);
  cache.texts.emplace(name, text);
  return text;
}

}  // namespace KelvraMatch
