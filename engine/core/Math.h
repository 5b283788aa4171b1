/*
 * Gives plain value types for vectors, rectangles and colours, with the arithmetic that Node's
 * transforms are built on. Operations return new values, apart from += and -=, which change their
 * left side.
 */
#pragma once
#include <cmath>

namespace kelvra {

// 2D vector in canvas pixels or world units, depending on the space it is used in.
struct Vec2 {
  float x = 0, y = 0;
  constexpr Vec2() = default;
  constexpr Vec2(float xIn, float yIn) : x(xIn), y(yIn) {}
  constexpr Vec2 operator+(Vec2 o) const { return {x + o.x, y + o.y}; }
  constexpr Vec2 operator-(Vec2 o) const { return {x - o.x, y - o.y}; }
  constexpr Vec2 operator*(float s) const { return {x * s, y * s}; }
  constexpr Vec2 operator/(float s) const { return {x / s, y / s}; }
  constexpr Vec2 operator*(Vec2 o) const { return {x * o.x, y * o.y}; }
  constexpr Vec2& operator+=(Vec2 o) { x += o.x; y += o.y; return *this; }
  constexpr Vec2& operator-=(Vec2 o) { x -= o.x; y -= o.y; return *this; }
  constexpr bool operator==(const Vec2&) const = default;
  float Length() const { return std::sqrt(x * x + y * y); }
  // Turned by `degrees` (clockwise on screen, where y grows downwards).
  Vec2 Rotated(float degrees) const {
    // Returning early keeps an unrotated vector exact, free of rounding from cos and sin.
    if (degrees == 0) return *this;
    const float r = degrees * 3.14159265358979f / 180.0f;
    const float c = std::cos(r), s = std::sin(r);
    // (1, 0) turned by 90 degrees gives about (0, 1), which points down on screen.
    return {x * c - y * s, x * s + y * c};
  }
  static float Distance(Vec2 a, Vec2 b) { return (a - b).Length(); }
  // t isn't clamped: from 0 to 10, a t of 1.5 gives 15.
  static constexpr Vec2 Lerp(Vec2 a, Vec2 b, float t) { return a + (b - a) * t; }
};

struct Vec3 {
  float x = 0, y = 0, z = 0;
  constexpr bool operator==(const Vec3&) const = default;
  constexpr Vec3 operator*(float s) const { return {x * s, y * s, z * s}; }
  static constexpr Vec3 Lerp(Vec3 a, Vec3 b, float t) {
    return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t};
  }
};

// Axis-aligned rectangle: top-left corner and size.
struct Rect {
  float x = 0, y = 0, w = 0, h = 0;
  // The left and top edges are inside, the right and bottom ones outside, so a point on the border
  // between two adjoining rectangles belongs to just one: with x = 0 and w = 10, 0 is in and 10 is
  // out.
  constexpr bool Contains(Vec2 p) const { return p.x >= x && p.x < x + w && p.y >= y && p.y < y + h; }
  constexpr Vec2 Center() const { return {x + w * 0.5f, y + h * 0.5f}; }
  static constexpr Rect FromCenter(Vec2 c, Vec2 size) {
    return {c.x - size.x * 0.5f, c.y - size.y * 0.5f, size.x, size.y};
  }
};

struct Color {
  unsigned char r = 255, g = 255, b = 255, a = 255;
  constexpr bool operator==(const Color&) const = default;
  constexpr Color WithAlpha(unsigned char alpha) const { return {r, g, b, alpha}; }
  static constexpr Color White() { return {255, 255, 255, 255}; }
  static constexpr Color Black() { return {0, 0, 0, 255}; }
  static constexpr Color Clear() { return {0, 0, 0, 0}; }
};

// NaN fails both comparisons and is returned unchanged.
constexpr float Clamp01(float v) { return v < 0 ? 0 : (v > 1 ? 1 : v); }

}  // namespace kelvra
