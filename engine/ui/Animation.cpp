#include "engine/ui/Animation.h"

#include <algorithm>
#include <cmath>

#include "engine/core/Log.h"
#include "engine/core/Node.h"
#include "engine/core/Time.h"
#include "engine/gfx/Graphic.h"

namespace kelvra {

// Finds the first key later than t and eases from the one before it. With linear keys of 10 at 0 s
// and 20 at 2 s, t = 0.5 gives u = 0.25 and the value 12.5.
float AnimTrack::Sample(float t) const {
  if (keys.empty()) return 0;
  if (t <= keys.front().timeSec) return keys.front().value;
  for (std::size_t i = 1; i < keys.size(); ++i) {
    const Keyframe& a = keys[i - 1];
    const Keyframe& b = keys[i];
    if (t < b.timeSec) {
      const float span = b.timeSec - a.timeSec;
      const float u = span > 0 ? (t - a.timeSec) / span : 1;
      return a.value + (b.value - a.value) * Evaluate(b.ease, u);
    }
  }
  return keys.back().value;
}

// Relies on sorted keys, so the last one in a track is its latest. A clip without keys has length
// 0.
float AnimClip::Length() const {
  float len = 0;
  for (auto& tr : tracks)
    if (!tr.keys.empty()) len = std::max(len, tr.keys.back().timeSec);
  return len;
}

void Animation::Apply(Node& node, AnimProperty property, float value) {
  switch (property) {
    // The other axis is read back from the node, so separate X and Y tracks can run side by side.
    case AnimProperty::PositionX: node.SetLocalPosition({value, node.localPosition().y}); break;
    case AnimProperty::PositionY: node.SetLocalPosition({node.localPosition().x, value}); break;
    case AnimProperty::Scale: node.SetLocalScale(value); break;
    case AnimProperty::ScaleX: node.SetLocalScale(Vec2{value, node.localScale().y}); break;
    case AnimProperty::ScaleY: node.SetLocalScale(Vec2{node.localScale().x, value}); break;
    case AnimProperty::Rotation: node.SetRotation(value); break;
    case AnimProperty::Alpha: {
      // Clamped first because an overshooting curve can leave [0, 1], which would not fit a byte.
      // The result replaces each graphic's own alpha instead of scaling it.
      const auto a = static_cast<unsigned char>(std::lround(Clamp01(value) * 255));
      std::vector<Graphic*> graphics;
      node.GetComponentsInChildren<Graphic>(graphics, true);
      for (Graphic* g : graphics) g->SetColor(g->color().WithAlpha(a));
      break;
    }
  }
}

bool Animation::Play(const std::string& name) {
  if (!clips_.count(name)) {
    Log::Write("Animation: no clip \"" + name + "\" on " + (attached() ? node().Path() : std::string("?")));
    return false;
  }
  Stop();
  current_ = name;
  playing_ = StartRoutine(PlayClip(name));
  return true;
}

void Animation::Stop() {
  if (playing_) StopRoutine(playing_);
  playing_ = {};
}

void Animation::OnEnable() {
  if (!playOnShow.empty()) Play(playOnShow);
}

Routine Animation::PlayClip(std::string name) {
  // The clip is copied: handlers of onFinished may replace clips.
  const AnimClip clip = clips_.at(name);
  const float length = clip.Length();
  double t = 0, reached = -1;  // events at or before `reached` have been raised this pass
  while (true) {
    for (auto& tr : clip.tracks) Apply(node(), tr.property, tr.Sample(static_cast<float>(t)));
    for (const AnimEvent& e : clip.events)
      if (e.timeSec > reached && e.timeSec <= t) {
        onEvent.Invoke(e.name);
        if (!IsRoutineRunning(playing_) || current_ != name) co_return;  // a handler played another clip
      }
    reached = t;
    if (t >= length) {
      if (!clip.loop || length <= 0) break;
      t = std::fmod(t, static_cast<double>(length));
      reached = -1;
    }
    co_await NextFrame();
    t += (clip.clock == TweenClock::Real ? Time::UnscaledDelta() : Time::Delta()) * std::max(0.0f, speed);
    if (!clip.loop && t > length) t = length;
  }
  onFinished.Invoke(name);
}

}  // namespace kelvra
