#include "engine/app/ScriptPlayer.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <fstream>
#include <sstream>

#include "engine/app/TextLines.h"
#include "engine/core/Engine.h"
#include "engine/core/Node.h"
#include "engine/core/Portability.h"
#include "engine/core/Time.h"
#include "engine/gfx/RenderScene.h"
#include "engine/io/Preferences.h"
#include "engine/gfx/TextSource.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/Text.h"

namespace kelvra {
namespace {


// Accepts only a finite number that fills the whole text. Negative values pass, since points may
// need them; commands that take seconds check the sign themselves.
std::optional<double> ParseNumber(std::string_view s) {
  double v = 0;
  auto [end, ec] = FromChars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc() || end != s.data() + s.size() || !std::isfinite(v)) return std::nullopt;
  return v;
}

std::optional<int> ParseCount(std::string_view s) {
  int v = 0;
  auto [end, ec] = FromChars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc() || end != s.data() + s.size() || v < 0) return std::nullopt;
  return v;
}

std::string Quote(const std::string& s) { return "\"" + s + "\""; }

// What a path shows now, for failure messages.
std::string DescribeNode(std::string_view path) {
  Node* n = ScriptContext::FindNode(path);
  if (!n) return "no node matches " + std::string(path);
  if (ScriptContext::IsShown(n)) return "shown (" + n->Path() + ")";
  // Walks from the node up to the root, so the nearest inactive node is the one named. If none is
  // inactive, destruction is the remaining reason for IsShown to be false.
  for (const Node* p = n; p; p = p->parent())
    if (!p->activeSelf()) return "hidden (" + p->Path() + " is inactive)";
  return "hidden (" + n->Path() + " is being destroyed)";
}

// How many frames a tap waits at most for its node to come to rest.
constexpr int kRestFrames = 120;

// Taps the node at path once its centre is where it was the frame before: a window that swells in
// moves its buttons, and a tap aimed while they move would be released beside them when frames
// are long. A node that keeps moving is tapped where it is after `frames` frames; one that went
// away, where it was last seen.
void TapAtRest(ScriptContext& c, std::string path, Vec2 seen, int frames) {
  c.WaitFrames(1);
  c.Then([path = std::move(path), seen, frames](ScriptContext& c) {
    const Node* n = ScriptContext::FindNode(path);
    if (!ScriptContext::IsShown(n)) return c.Tap(seen);
    const Vec2 now = n->WorldRect().Center();
    if (now == seen || frames <= 0) return c.Tap(now);
    TapAtRest(c, path, now, frames - 1);
  });
}

// Checks the arguments of built-in commands when the script is loaded, so a malformed line fails
// before anything runs. Returns an error text, or empty when the line is fine.
std::string Validate(const ScriptLine& l) {
  const auto n = l.args.size();
  const std::string& c = l.command;
  if (c == "wait") return n == 1 && ParseNumber(l.args[0]) && *ParseNumber(l.args[0]) >= 0 ? "" : "expects: wait SECONDS";
  if (c == "frames") return n == 1 && ParseCount(l.args[0]) ? "" : "expects: frames N";
  if (c == "tap" || c == "expect-shown" || c == "expect-hidden") return n == 1 ? "" : "expects: " + c + " PATH";
  if (c == "type" || c == "expect-text") return n >= 2 ? "" : "expects: " + c + " PATH TEXT";
  if (c == "key") return n == 1 && ScriptPlayer::ParseKey(l.args[0]) ? "" : "expects: key NAME (Escape, Backspace, Delete, Return, Tab, Left, Right, Home, End, Space)";
  if (c == "shot") return n >= 1 ? "" : "expects: shot FILE";
  if (c == "until-shown" || c == "until-hidden")
    return n == 2 && ParseNumber(l.args[1]) && *ParseNumber(l.args[1]) >= 0 ? "" : "expects: " + c + " PATH SECONDS";
  if (c == "drag") {
    if (n < 2) return "expects: drag X,Y X,Y ...";
    for (auto& a : l.args)
      if (!ScriptPlayer::ParsePoint(a)) return "not a point: " + Quote(a) + " (expects X,Y)";
    return "";
  }
  if (c == "wheel") return n == 2 && ParseNumber(l.args[1]) ? "" : "expects: wheel PATH NOTCHES";
  if (c == "quit") return n == 0 ? "" : "expects: quit";
  if (c == "expect-text-fits") return n == 0 ? "" : "expects: expect-text-fits";
  if (c == "pref") return n == 2 && ParseCount(l.args[1]) ? "" : "expects: pref KEY NUMBER";
  return "";
}

void RegisterBuiltins(std::map<std::string, ScriptPlayer::Handler>& m) {
  m["wait"] = [](ScriptContext& c, const ScriptLine& l) { c.WaitSeconds(*ParseNumber(l.args[0])); };
  m["frames"] = [](ScriptContext& c, const ScriptLine& l) { c.WaitFrames(*ParseCount(l.args[0])); };
  auto shownNode = [](ScriptContext& c, const std::string& path) -> Node* {
    Node* n = ScriptContext::FindNode(path);
    if (!ScriptContext::IsShown(n)) {
      c.Fail(DescribeNode(path));
      return nullptr;
    }
    return n;
  };
  m["tap"] = [shownNode](ScriptContext& c, const ScriptLine& l) {
    if (Node* n = shownNode(c, l.args[0])) TapAtRest(c, l.args[0], n->WorldRect().Center(), kRestFrames);
  };
  m["type"] = [shownNode](ScriptContext& c, const ScriptLine& l) {
    if (Node* n = shownNode(c, l.args[0])) {
      TapAtRest(c, l.args[0], n->WorldRect().Center(), kRestFrames);
      c.Text(l.RestAfter(1));
    }
  };
  m["key"] = [](ScriptContext& c, const ScriptLine& l) { c.Key(*ScriptPlayer::ParseKey(l.args[0])); };
  // The mouse wheel over a node, as the window's event pump hands it on (notches > 0: down).
  m["wheel"] = [shownNode](ScriptContext& c, const ScriptLine& l) {
    if (Node* n = shownNode(c, l.args[0])) {
      const Vec2 at = n->WorldRect().Center();
      const auto notches = static_cast<float>(*ParseNumber(l.args[1]));
      c.Then([at, notches](ScriptContext&) { EventSystem::PushWheel(at, notches); });
      c.WaitFrames(2);
    }
  };
  m["drag"] = [](ScriptContext& c, const ScriptLine& l) {
    std::vector<Vec2> pts;
    for (auto& a : l.args) pts.push_back(*ScriptPlayer::ParsePoint(a));
    c.Drag(pts);
  };
  m["expect-shown"] = [](ScriptContext& c, const ScriptLine& l) {
    if (!ScriptContext::IsShown(ScriptContext::FindNode(l.args[0]))) c.Fail(DescribeNode(l.args[0]));
  };
  m["expect-hidden"] = [](ScriptContext& c, const ScriptLine& l) {
    if (ScriptContext::IsShown(ScriptContext::FindNode(l.args[0]))) c.Fail(DescribeNode(l.args[0]));
  };
  m["expect-text"] = [](ScriptContext& c, const ScriptLine& l) {
    Node* n = ScriptContext::FindNode(l.args[0]);
    if (!n) return c.Fail(DescribeNode(l.args[0]));
    const auto text = ScriptContext::ReadText(*n);
    // "\n" in the expected text stands for a line break.
    std::string want = l.RestAfter(1);
    for (std::size_t at = want.find("\\n"); at != std::string::npos; at = want.find("\\n", at + 1))
      want.replace(at, 2, "\n");
    if (!text) return c.Fail("no text on or below " + n->Path());
    if (text->find(want) == std::string::npos) c.Fail("found " + Quote(*text));
  };
  auto until = [](bool wantShown) {
    return [wantShown](ScriptContext& c, const ScriptLine& l) {
      const std::string path = l.args[0];
      c.WaitUntil([path, wantShown] { return ScriptContext::IsShown(ScriptContext::FindNode(path)) == wantShown; },
                  *ParseNumber(l.args[1]), [path] { return "still " + DescribeNode(path); });
    };
  };
  // Every label on screen fits its box (after wrapping and shrinking); names the ones that do not.
  m["expect-text-fits"] = [](ScriptContext& c, const ScriptLine&) {
    if (!Engine::TryInstance()) return;
    const std::string found = TextsOutOfTheirBoxes(Engine::Instance().Root());
    if (!found.empty()) c.Fail("text outside its box: " + found);
  };
  // Sets an integer preference and writes the store (a test sets up the next start with it).
  m["pref"] = [](ScriptContext&, const ScriptLine& l) {
    auto& prefs = Preferences::Instance();
    prefs.SetInt(l.args[0], static_cast<int>(*ParseCount(l.args[1])));
    prefs.Flush();
  };
  m["until-shown"] = until(true);
  m["until-hidden"] = until(false);
}

}  // namespace

// Cuts the words from the source line instead of joining args, which keeps the spacing inside the
// text. For "type Name a  b" and skip 1, the first round drops "type", the second drops "Name",
// and "a  b" is left with both spaces.
std::string ScriptLine::RestAfter(std::size_t skip) const {
  std::string_view s = TrimLine(source);
  for (std::size_t i = 0; i <= skip && !s.empty(); ++i) {  // the command word, then `skip` words
    const auto sp = s.find_first_of(" \t");
    s = sp == std::string_view::npos ? std::string_view{} : TrimLine(s.substr(sp));
  }
  return std::string(s);
}

// ---- ScriptContext

namespace {
ScriptContext::Step MakeStep(ScriptContext::Step::Kind kind, Vec2 pos = {}) {
  ScriptContext::Step s;
  s.kind = kind;
  s.pos = pos;
  return s;
}
}  // namespace

void ScriptContext::PointerDown(Vec2 p) { steps_.push_back(MakeStep(Step::Down, p)); }
void ScriptContext::PointerMove(Vec2 p) { steps_.push_back(MakeStep(Step::Move, p)); }
void ScriptContext::PointerUp(Vec2 p) { steps_.push_back(MakeStep(Step::Up, p)); }

void ScriptContext::Tap(Vec2 p) {
  PointerDown(p);
  PointerUp(p);
}

// Three points give four steps: down at the first, moves to the second and third, up at the third.
// A single point acts like a tap, and an empty list queues nothing.
void ScriptContext::Drag(const std::vector<Vec2>& points) {
  if (points.empty()) return;
  PointerDown(points.front());
  for (std::size_t i = 1; i < points.size(); ++i) PointerMove(points[i]);
  PointerUp(points.back());
}

void ScriptContext::Text(const std::string& utf8) {
  Step s = MakeStep(Step::Text);
  s.text = utf8;
  steps_.push_back(std::move(s));
}

void ScriptContext::Key(kelvra::Key key) {
  Step s = MakeStep(Step::KeyPress);
  s.key = key;
  steps_.push_back(std::move(s));
}

void ScriptContext::WaitFrames(int frames) {
  Step s = MakeStep(Step::Frames);
  s.frames = frames;
  steps_.push_back(std::move(s));
}

void ScriptContext::WaitSeconds(double seconds) {
  Step s = MakeStep(Step::Seconds);
  s.seconds = seconds;
  steps_.push_back(std::move(s));
}

void ScriptContext::WaitUntil(std::function<bool()> pred, double timeoutSec, std::function<std::string()> describe) {
  Step s = MakeStep(Step::Until);
  s.pred = std::move(pred);
  s.seconds = timeoutSec;
  s.describe = std::move(describe);
  steps_.push_back(std::move(s));
}

void ScriptContext::Then(std::function<void(ScriptContext&)> fn) {
  Step s = MakeStep(Step::Run);
  s.run = std::move(fn);
  steps_.push_back(std::move(s));
}

void ScriptContext::Fail(const std::string& found) {
  // Keeps the first failure, as later ones in the same handler may merely follow from it.
  if (!failure_) failure_ = found;
}

Node* ScriptContext::FindNode(std::string_view path) {
  if (!Engine::TryInstance()) return nullptr;
  return Engine::Instance().Root().Find(path);
}

bool ScriptContext::IsShown(const Node* node) {
  return node && node->ActiveInHierarchy() && !node->IsDestroying();
}

std::optional<std::string> ScriptContext::ReadText(Node& node) {
  // The node's own text first, then its subtree depth-first (shown nodes before hidden ones).
  for (auto& c : node.components())
    if (auto* t = dynamic_cast<const TextSource*>(c.get())) return t->CurrentText();
  // The order is decided level by level: an active child's whole subtree, hidden nodes included,
  // is searched before any inactive sibling. The second pass visits active children again, but
  // these have already given nothing.
  for (bool shownOnly : {true, false})
    for (auto& child : node.children()) {
      if (shownOnly && !child->activeSelf()) continue;
      if (auto t = ReadText(*child)) return t;
    }
  return std::nullopt;
}

// ---- ScriptPlayer

std::map<std::string, ScriptPlayer::Handler>& ScriptPlayer::Commands() {
  // Built on first use, so the built-ins are in place before any RegisterCommand call takes effect
  // and a registered handler of the same name replaces the built-in. Validate still applies its
  // argument check to such a name.
  static std::map<std::string, Handler> commands = [] {
    std::map<std::string, Handler> m;
    RegisterBuiltins(m);
    return m;
  }();
  return commands;
}

void ScriptPlayer::RegisterCommand(const std::string& name, Handler handler) { Commands()[name] = std::move(handler); }
void ScriptPlayer::UnregisterCommand(const std::string& name) { Commands().erase(name); }
bool ScriptPlayer::HasCommand(const std::string& name) {
  // These two are handled in Begin ahead of the table lookup, so they are not in the table, and a
  // handler registered under either name is not reached.
  return name == "shot" || name == "quit" || Commands().count(name) > 0;
}

// Splits at the first comma. "10,-4.5" gives a point, while "1,2,3" fails because "2,3" is not a
// number.
std::optional<Vec2> ScriptPlayer::ParsePoint(std::string_view text) {
  const auto comma = text.find(',');
  if (comma == std::string_view::npos) return std::nullopt;
  auto x = ParseNumber(TrimLine(text.substr(0, comma)));
  auto y = ParseNumber(TrimLine(text.substr(comma + 1)));
  if (!x || !y) return std::nullopt;
  return Vec2{static_cast<float>(*x), static_cast<float>(*y)};
}

std::optional<Key> ScriptPlayer::ParseKey(std::string_view name) {
  // The transparent comparator lets find take the string_view without building a string. Names are
  // case-sensitive.
  static const std::map<std::string, Key, std::less<>> keys = {
      {"Escape", Key::Escape}, {"Back", Key::Escape},    {"Backspace", Key::Backspace},
      {"Delete", Key::Delete}, {"Return", Key::Return},  {"Enter", Key::Return},
      {"Tab", Key::Tab},       {"Left", Key::Left},      {"Right", Key::Right},
      {"Home", Key::Home},     {"End", Key::End},        {"Space", Key::Space},
      {"U", Key::U}};
  auto it = keys.find(name);
  if (it == keys.end()) return std::nullopt;
  return it->second;
}

bool ScriptPlayer::Load(std::string_view text, std::string origin) {
  origin_ = std::move(origin);
  lines_.clear();
  next_ = 0;
  // Begin points current_ into lines_, so it must not survive the clearing of that vector.
  current_ = nullptr;
  ctx_ = {};
  failure_.clear();
  currentLine_ = 0;
  settle_ = false;
  int number = 0;
  std::size_t pos = 0;
  // Uses <= so that the text after the last line break is still read; the last line sets pos to
  // size + 1 to end the loop. Blank and comment lines are counted too, which keeps the reported
  // numbers equal to those in the file.
  while (pos <= text.size()) {
    const auto nl = text.find('\n', pos);
    const std::string_view raw = text.substr(pos, nl == std::string_view::npos ? std::string_view::npos : nl - pos);
    ++number;
    pos = nl == std::string_view::npos ? text.size() + 1 : nl + 1;
    const std::string_view s = TrimLine(raw);
    if (s.empty() || s.front() == '#') continue;
    ScriptLine line;
    line.number = number;
    line.source = std::string(s);
    std::istringstream words(line.source);
    words >> line.command;
    for (std::string w; words >> w;) line.args.push_back(w);
    if (const std::string err = Validate(line); !err.empty()) {
      status_ = Status::Failed;
      failure_ = origin_ + ":" + std::to_string(number) + ": " + line.source + ": " + err;
      currentLine_ = number;
      lines_.clear();
      return false;
    }
    lines_.push_back(std::move(line));
  }
  // A script without commands also gets here and passes on its first Tick.
  status_ = Status::Running;
  return true;
}

bool ScriptPlayer::LoadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    status_ = Status::Failed;
    failure_ = path + ": cannot read the script";
    return false;
  }
  std::ostringstream text;
  text << in.rdbuf();
  return Load(text.str(), path);
}

// The callback captures this, so the player must stay at the same address while it is connected.
void ScriptPlayer::Attach(Engine& engine) { poller_ = engine.framePollers().Connect([this] { Tick(); }); }

void ScriptPlayer::Fail(const ScriptLine& line, const std::string& found) {
  status_ = Status::Failed;
  currentLine_ = line.number;
  failure_ = origin_ + ":" + std::to_string(line.number) + ": " + line.source + ": " + found;
  // Drops what the failed line had queued, so no leftover input or wait remains in the context.
  ctx_.steps_.clear();
}

void ScriptPlayer::Begin(const ScriptLine& line) {
  current_ = &line;
  currentLine_ = line.number;
  if (line.command == "quit") {
    status_ = Status::Quit;
    return;
  }
  if (line.command == "shot") {
    // The whole rest of the line is the path, so a file name may contain spaces.
    const std::string path = line.RestAfter(0);
    if (!onShot)
      Fail(line, "no screenshots in this run");
    else if (!onShot(path))
      Fail(line, "could not write " + path);
    return;
  }
  auto it = Commands().find(line.command);
  if (it == Commands().end()) {
    Fail(line, "unknown command " + Quote(line.command));
    return;
  }
  it->second(ctx_, line);
}

void ScriptPlayer::Tick() {
  if (status_ != Status::Running) return;
  using Step = ScriptContext::Step;
  auto isInput = [](const Step& s) {
    return s.kind == Step::Down || s.kind == Step::Move || s.kind == Step::Up || s.kind == Step::Text ||
           s.kind == Step::KeyPress;
  };
  for (;;) {
    if (ctx_.failure_) {
      Fail(*current_, *ctx_.failure_);
      ctx_.failure_.reset();
      return;
    }
    auto& steps = ctx_.steps_;
    // Input pushed last frame is applied at the start of this one and handled in its update; the
    // next command looks at the result one frame later.
    if (settle_ && (steps.empty() || !isInput(steps.front()))) {
      settle_ = false;
      return;
    }
    if (steps.empty()) {
      if (next_ >= lines_.size()) {
        status_ = Status::Passed;
        return;
      }
      Begin(lines_[next_++]);
      if (status_ != Status::Running) return;
      continue;
    }
    Step& s = steps.front();
    switch (s.kind) {
      case Step::Down: Input::PushPointerDown(s.pos); break;
      case Step::Move: Input::PushPointerMove(s.pos); break;
      case Step::Up: Input::PushPointerUp(s.pos); break;
      case Step::Text: Input::PushText(s.text); break;
      case Step::KeyPress: Input::PushKey(s.key); break;
      case Step::Frames:
        if (s.frames == 0) {
          steps.pop_front();
          continue;
        }
        --s.frames;
        return;
      case Step::Seconds: {
        if (!s.started) {
          s.started = true;
          s.deadline = Time::Unscaled() + s.seconds;
        }
        if (Time::Unscaled() + 1e-9 >= s.deadline) {
          steps.pop_front();
          continue;
        }
        return;
      }
      case Step::Until: {
        if (s.pred()) {
          steps.pop_front();
          continue;
        }
        // The frame it starts in counts nothing; each later one its own time, at most
        // deadlineFrameSec of it, and nothing while the program waits elsewhere.
        if (!s.started) {
          s.started = true;
        } else if (!waitingElsewhere || !waitingElsewhere()) {
          const double dt = Time::UnscaledDelta();
          s.waited += deadlineFrameSec > 0 ? std::min(dt, deadlineFrameSec) : dt;
        }
        if (s.waited + 1e-9 >= s.seconds) {
          ctx_.Fail(s.describe ? s.describe() : "timed out");
          continue;
        }
        return;
      }
      case Step::Run: {
        auto fn = std::move(s.run);
        steps.pop_front();
        // Steps it queues run before the ones already waiting.
        std::deque<Step> rest;
        rest.swap(steps);
        fn(ctx_);
        for (auto& r : rest) steps.push_back(std::move(r));
        continue;
      }
    }
    // An input step: one per frame.
    steps.pop_front();
    settle_ = true;
    return;
  }
}

}  // namespace kelvra
