#pragma once
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Event.h"
#include "engine/core/Input.h"
#include "engine/core/Math.h"

namespace kelvra {

class Engine;
class Node;

// One line of a test script.
struct ScriptLine {
  int number = 0;                  // 1-based line in the file
  std::string source;              // the line as written, trimmed
  std::string command;             // first word
  std::vector<std::string> args;   // the words after it
  // The text after the first `skip` words (for commands whose last argument may hold spaces).
  std::string RestAfter(std::size_t skip) const;
};

// What a command does, queued as steps that the player carries out frame by frame. Input goes
// through kelvra::Input exactly as the window's event pump delivers it.
class ScriptContext {
 public:
  void PointerDown(Vec2 canvas);
  void PointerMove(Vec2 canvas);
  void PointerUp(Vec2 canvas);
  void Tap(Vec2 canvas);                        // press in one frame, release in the next
  void Drag(const std::vector<Vec2>& points);   // press at the first, move through, release at the last
  void Text(const std::string& utf8);
  void Key(kelvra::Key key);
  void WaitFrames(int frames);
  void WaitSeconds(double seconds);             // real seconds of the running program
  // Waits until pred holds, checked once per frame; after timeoutSec the command fails with
  // describe()'s account of what was found.
  void WaitUntil(std::function<bool()> pred, double timeoutSec, std::function<std::string()> describe);
  // Runs fn when the steps queued before it are done (it may queue further steps).
  void Then(std::function<void(ScriptContext&)> fn);
  void Fail(const std::string& found);          // the command fails with this account

  // Helpers for commands that name nodes.
  static Node* FindNode(std::string_view path);        // from the engine root; "**/A/B" anywhere
  static bool IsShown(const Node* node);
  static std::optional<std::string> ReadText(Node& node);  // a TextSource on the node or below

 private:
  friend class ScriptPlayer;

 public:
  // One queued step (internal to the player; public only so helpers can build them).
  struct Step {
    enum Kind { Down, Move, Up, Text, KeyPress, Frames, Seconds, Until, Run } kind = Run;
    Vec2 pos;
    std::string text;
    kelvra::Key key = kelvra::Key::Other;
    int frames = 0;
    double seconds = 0;
    std::function<bool()> pred;
    std::function<std::string()> describe;
    std::function<void(ScriptContext&)> run;
    bool started = false;
    double deadline = 0;  // Seconds: the program clock's time to go on at
    double waited = 0;    // Until: the time counted against `seconds` so far
  };

 private:
  std::deque<Step> steps_;
  std::optional<std::string> failure_;
};

// Plays a test script through the normal input path, one command a line ('#' starts a comment):
//   wait SECONDS | frames N | tap PATH | type PATH TEXT | key NAME | drag X,Y X,Y ... | shot FILE
//   wheel PATH NOTCHES (the mouse wheel over a node; > 0 scrolls down)
//   expect-shown PATH | expect-hidden PATH | expect-text PATH TEXT ("\n" in TEXT: a line break)
//   until-shown PATH SECONDS | until-hidden PATH SECONDS | expect-text-fits | pref KEY NUMBER | quit
// PATH is a child path from the engine root, or "**/A/B" for the first node anywhere whose path
// ends in A/B. Tick() runs once per frame (Attach() does that through the engine's frame pollers);
// the player never exits the process: the program reads status() and failure().
class ScriptPlayer {
 public:
  enum class Status { Empty, Running, Passed, Failed, Quit };
  using Handler = std::function<void(ScriptContext&, const ScriptLine&)>;

  ScriptPlayer() = default;
  ScriptPlayer(const ScriptPlayer&) = delete;
  ScriptPlayer& operator=(const ScriptPlayer&) = delete;

  // Parses a script; on a malformed line returns false with failure() naming the line.
  bool Load(std::string_view text, std::string origin = "script");
  bool LoadFile(const std::string& path);

  void Attach(Engine& engine);   // Tick once per frame, from the frame pollers
  void Detach() { poller_.Reset(); }
  void Tick();

  Status status() const { return status_; }
  bool Finished() const { return status_ == Status::Passed || status_ == Status::Failed || status_ == Status::Quit; }
  bool Failed() const { return status_ == Status::Failed; }
  // "script.txt:7: expect-text **/Title Hello: found "World"".
  const std::string& failure() const { return failure_; }
  int currentLine() const { return currentLine_; }

  // Takes a screenshot for `shot FILE`; returns false when it could not be written.
  std::function<bool(const std::string& path)> onShot;

  // The waits that can run out (until-shown and the like) count the program's own frames: each
  // frame at most deadlineFrameSec (0: its whole time), and none while waitingElsewhere() holds
  // (a request to the server in flight). A loaded machine or a slow server then makes a wait
  // last longer instead of failing it. `wait SECONDS` stays on the program clock.
  double deadlineFrameSec = 0;
  std::function<bool()> waitingElsewhere;

  // Adds a command to every player (e.g. the board's "chain C,R C,R ..."). The handler runs when
  // the command's turn comes and queues its steps on the context.
  static void RegisterCommand(const std::string& name, Handler handler);
  static void UnregisterCommand(const std::string& name);
  static bool HasCommand(const std::string& name);

  // Parses "X,Y" (canvas pixels).
  static std::optional<Vec2> ParsePoint(std::string_view text);
  static std::optional<kelvra::Key> ParseKey(std::string_view name);

 private:
  void Begin(const ScriptLine& line);
  void Fail(const ScriptLine& line, const std::string& found);
  static std::map<std::string, Handler>& Commands();

  std::vector<ScriptLine> lines_;
  std::size_t next_ = 0;
  const ScriptLine* current_ = nullptr;
  ScriptContext ctx_;
  std::string origin_ = "script";
  Status status_ = Status::Empty;
  std::string failure_;
  int currentLine_ = 0;
  bool settle_ = false;   // input was pushed last frame: let one frame handle it first
  Subscription poller_;
};

}  // namespace kelvra
