#include "engine/ui/ParticleBurst.h"

#include <cmath>
#include <random>

#include "engine/core/Node.h"
#include "engine/core/Time.h"
#include "engine/gfx/PixelCanvas.h"
#include "engine/gfx/Sprites.h"
#include "engine/ui/Image.h"

namespace kelvra {
namespace {

// Particles draw from their own random source: effects never change a seeded game's dealing.
float ParticleRandom(float lo, float hi) {
  thread_local std::minstd_rand engine(4242);
  return std::uniform_real_distribution<float>(lo, hi)(engine);
}

}  // namespace

void ParticleBurst::EnsureSprite() {
  if (Sprites::Has("ui/particle")) return;
  PixelCanvas c(32, 32);
  // Circles go from large and faint (alpha 45 at radius 15) to small and strong (241 at radius 1),
  // so the faint ones do not cover the centre.
  for (int r = 15; r > 0; --r) c.FillCircle({16, 16}, static_cast<float>(r), Color::White().WithAlpha(static_cast<unsigned char>(255 - r * 14)));
  Sprites::Register("ui/particle", std::move(c));
}

// Prefers a dead particle, then adds a node while the pool is below maxParticles, then takes live
// ones in turn through next_. Growing the vector can move its elements, so use the reference
// before the next call.
ParticleBurst::Particle& ParticleBurst::Take() {
  for (auto& p : particles_)
    if (!p.live) return p;
  if (particles_.size() < maxParticles) {
    Particle p;
    p.node = &node().AddChild("Particle");
    p.handle = p.node->Handle();
    p.node->AddComponent<Image>(sprite);
    particles_.push_back(p);
    return particles_.back();
  }
  Particle& oldest = particles_[next_ % particles_.size()];
  ++next_;
  return oldest;
}

void ParticleBurst::Emit(Vec2 localPos, int n) { Emit(localPos, n, color); }

void ParticleBurst::Emit(Vec2 localPos, int n, Color tint) {
  if (!IsActiveAndEnabled()) return;
  if (sprite == "ui/particle") EnsureSprite();
  if (n < 0) n = count;
  for (int i = 0; i < n; ++i) {
    Particle& p = Take();
    const float angle = ParticleRandom(0.0f, 6.2831853f);
    const float speed = ParticleRandom(speedMinPx, speedMaxPx);
    p.pos = localPos;
    p.vel = {std::cos(angle) * speed, std::sin(angle) * speed};
    p.age = 0;
    p.life = lifetimeSec * ParticleRandom(0.7f, 1.0f);
    p.tint = tint;
    p.live = true;
    p.node->SetSize({sizePx, sizePx});
    p.node->SetLocalPosition(p.pos);
    p.node->SetLocalScale(1.0f);
    if (auto* img = p.node->GetComponent<Image>()) img->SetColor(tint);
    p.node->SetActive(true);
  }
  if (!IsRoutineRunning(running_)) running_ = StartRoutine(Animate());
}

std::size_t ParticleBurst::LiveCount() const {
  std::size_t n = 0;
  for (auto& p : particles_) n += p.live ? 1 : 0;
  return n;
}

void ParticleBurst::OnDisable() {
  for (auto& p : particles_) {
    p.live = false;
    if (Node* n = p.handle.Get()) n->SetActive(false);
  }
}

Routine ParticleBurst::Animate() {
  while (LiveCount() > 0) {
    co_await NextFrame();
    const float dt = Time::Delta();
    for (auto& p : particles_) {
      if (!p.live) continue;
      p.age += dt;
      if (p.age >= p.life) {
        p.live = false;
        p.node->SetActive(false);
        continue;
      }
      // The exponential ties the slowing to elapsed time, not frame count: two steps of 0.05 s
      // damp as much as one of 0.1 s, to about 0.74.
      p.vel = p.vel * std::exp(-3.0f * dt) + Vec2{0, gravityPx * dt};
      p.pos += p.vel * dt;
      // k falls from 1 towards 0: halfway through its life a particle has scale 0.4 + 0.6 * 0.5 =
      // 0.7 and half the tint's alpha.
      const float k = 1 - p.age / p.life;
      p.node->SetLocalPosition(p.pos);
      p.node->SetLocalScale(0.4f + 0.6f * k);
      if (auto* img = p.node->GetComponent<Image>())
        img->SetColor(p.tint.WithAlpha(static_cast<unsigned char>(p.tint.a * k)));
    }
  }
}

}  // namespace kelvra
