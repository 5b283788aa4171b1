#pragma once
#include <map>
#include <string>
#include <vector>

#include "engine/core/Behaviour.h"
#include "engine/core/Event.h"
#include "engine/ui/Easing.h"
#include "engine/ui/Tween.h"

namespace kelvra {

// What a keyframe track moves on the node.
enum class AnimProperty { PositionX, PositionY, Scale, ScaleX, ScaleY, Rotation, Alpha };

struct Keyframe {
  float timeSec = 0;
  float value = 0;
  Ease ease = Ease::Linear;   // curve from the previous keyframe to this one
};

struct AnimTrack {
  AnimProperty property = AnimProperty::Scale;
  std::vector<Keyframe> keys;   // sorted by time
  // Value at a time: held before the first key and after the last.
  float Sample(float timeSec) const;
};

// A named moment of a clip: the animation raises onEvent with the name when play reaches it.
struct AnimEvent {
  float timeSec = 0;
  std::string name;
};

struct AnimClip {
  std::vector<AnimTrack> tracks;
  std::vector<AnimEvent> events;
  bool loop = false;
  TweenClock clock = TweenClock::Game;
  float Length() const;   // time of the last key of any track
};

// Named keyframe clips played on its node: position, scale, rotation and alpha (the alpha of every
// graphic on the node and below it). Play(name) starts a clip from its beginning (stopping the one
// playing); a clip that is not looping raises onFinished with its name when it ends. `speed`
// scales the clip's clock: 0 holds the clip where it is (its events and its end wait), 1 plays it.
class Animation : public Behaviour {
 public:
  void AddClip(const std::string& name, AnimClip clip) { clips_.insert_or_assign(name, std::move(clip)); }
  bool HasClip(const std::string& name) const { return clips_.count(name) != 0; }
  // False (and a log line) for an unknown name.
  bool Play(const std::string& name);
  void Stop();
  bool IsPlaying() const { return IsRoutineRunning(playing_); }
  bool IsPlaying(const std::string& name) const { return IsPlaying() && current_ == name; }
  const std::string& current() const { return current_; }
  // Plays this clip whenever the node is shown ("" for none).
  std::string playOnShow;
  float speed = 1;

  Event<const std::string&> onFinished;
  Event<const std::string&> onEvent;  // an event of the playing clip was reached

  // Applies one property value to a node (alpha goes to its graphics).
  static void Apply(Node& node, AnimProperty property, float value);

 protected:
  void OnEnable() override;

 private:
  Routine PlayClip(std::string name);
  std::map<std::string, AnimClip> clips_;
  std::string current_;
  RoutineHandle playing_;
};

}  // namespace kelvra
