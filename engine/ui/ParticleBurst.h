#pragma once
#include <string>
#include <vector>

#include "engine/core/Behaviour.h"
#include "engine/core/Handle.h"
#include "engine/core/Math.h"

namespace kelvra {

// Small bursts of sprites that fly out from a point, slow down, fall a little, shrink and fade.
// Particle nodes are children of this node and are reused between bursts (at most maxParticles
// exist; a burst beyond that reuses the oldest).
class ParticleBurst : public Behaviour {
 public:
  std::string sprite = "ui/particle";   // generated soft dot when missing
  int count = 12;
  float speedMinPx = 180, speedMaxPx = 420;
  float lifetimeSec = 0.6f;
  float sizePx = 18;
  float gravityPx = 600;
  Color color = Color::White();
  std::size_t maxParticles = 128;

  // Starts a burst at a point in this node's space (count < 0: the default count).
  void Emit(Vec2 localPos, int n = -1);
  void Emit(Vec2 localPos, int n, Color tint);
  std::size_t LiveCount() const;
  std::size_t PoolSize() const { return particles_.size(); }

  // Registers the default particle sprite if it is missing.
  static void EnsureSprite();

 protected:
  void OnDisable() override;

 private:
  struct Particle {
    Node* node = nullptr;
    NodeHandle handle;   // the particle node may go before the burst does
    Vec2 pos, vel;
    float age = 0, life = 1;
    Color tint;
    bool live = false;
  };
  Routine Animate();
  Particle& Take();
  std::vector<Particle> particles_;
  std::size_t next_ = 0;
  RoutineHandle running_;
};

}  // namespace kelvra
