/*
 * Draws anti-aliased shapes into an RGBA byte array held in memory. Most shapes follow one path:
 * Bounds gives the pixel box to visit, a signed distance function tells how far each pixel centre
 * lies from the edge, and that distance becomes a coverage which BlendPixel composites. Filled
 * convex shapes go through FillConvex, which hands the solid middle of each row to the faster
 * BlendRun. Rectangles and polygons work out covered area instead of distance. Pixel centres lie
 * at +0.5, so pixel 3 is sampled at 3.5.
 */
#include "engine/gfx/PixelCanvas.h"

#include <algorithm>
#include <cmath>

namespace kelvra {
namespace {

constexpr float kPi = 3.14159265358979f;

struct Box {
  int x0, y0, x1, y1;  // pixel bounds, x1/y1 exclusive
};

// The extra pixel on each side leaves room for the soft edge, and the clamps keep the box on the
// canvas. A shape from x = 3.2 to 7.5 gives columns 2 to 8, with x1 = 9.
Box Bounds(float minX, float minY, float maxX, float maxY, int w, int h) {
  Box b{static_cast<int>(std::floor(minX)) - 1, static_cast<int>(std::floor(minY)) - 1,
        static_cast<int>(std::ceil(maxX)) + 1, static_cast<int>(std::ceil(maxY)) + 1};
  b.x0 = std::max(b.x0, 0);
  b.y0 = std::max(b.y0, 0);
  b.x1 = std::min(b.x1, w);
  b.y1 = std::min(b.y1, h);
  return b;
}

// Coverage of a pixel whose centre lies at signed distance d from an edge (negative inside):
// a one-pixel linear ramp centred on the edge.
inline float CoverageFromDistance(float d) { return Clamp01(0.5f - d); }

// Measures to an inner box shrunk by the radius, then takes the radius off, which rounds the
// corners. For a 10 x 10 rectangle at the origin with radius 2, the point (12, 5) has qx = 4 and
// qy = -3, giving 4 - 2 = 2 outside; the centre gives -3 - 2 = -5.
float RoundRectDistance(Vec2 p, const Rect& r, float radius) {
  const float hx = r.w * 0.5f, hy = r.h * 0.5f;
  // A radius above half the shorter side would turn the inner box inside out.
  radius = std::clamp(radius, 0.0f, std::min(hx, hy));
  const float qx = std::fabs(p.x - (r.x + hx)) - (hx - radius);
  const float qy = std::fabs(p.y - (r.y + hy)) - (hy - radius);
  const float ox = std::max(qx, 0.0f), oy = std::max(qy, 0.0f);
  return std::sqrt(ox * ox + oy * oy) + std::min(std::max(qx, qy), 0.0f) - radius;
}

// The pixels of row y whose centres lie at least `inset` inside the rounded rectangle (distance
// <= -inset): [x0, x1), empty when x0 == x1. That region is the rectangle shrunk by inset, its
// corners rounded by what is left of the radius.
void InteriorSpan(const Rect& r, float radius, float inset, int y, int& x0, int& x1) {
  const float hx = r.w * 0.5f - inset, hy = r.h * 0.5f - inset;
  const float round = std::clamp(radius, 0.0f, std::min(r.w, r.h) * 0.5f);
  const float rest = std::max(0.0f, round - inset);
  const float dy = std::fabs(y + 0.5f - (r.y + r.h * 0.5f));
  float half = -1;
  // Rows beside the straight part of the sides get the full half width; rows level with the
  // corners get less, by the circle equation.
  if (hx > 0 && dy <= hy - rest) half = hx;
  else if (hx > 0 && dy <= hy) half = hx - rest + std::sqrt(std::max(0.0f, rest * rest - (dy - (hy - rest)) * (dy - (hy - rest))));
  half -= 0.01f;  // rounding: stay inside
  x0 = x1 = 0;
  if (half < 0) return;
  const float cx = r.x + r.w * 0.5f;
  // Picks the pixels whose centres fall within cx - half to cx + half. With x from 0 to 10 and
  // inset 0.5, half is 4.49 and the span is [1, 9); columns 0 and 9 are lost to the rounding
  // margin and left to the caller's distance test.
  x0 = static_cast<int>(std::ceil(cx - half - 0.5f));
  x1 = static_cast<int>(std::floor(cx + half - 0.5f)) + 1;
  if (x1 < x0) x1 = x0;
}

float SegmentDistance(Vec2 p, Vec2 a, Vec2 b) {
  const Vec2 ab = b - a, ap = p - a;
  const float len2 = ab.x * ab.x + ab.y * ab.y;
  // Clamping t to the segment makes the nearest point an end point beyond either end, which gives
  // lines round caps. A segment of no length uses t = 0 and so acts as a single dot.
  const float t = len2 > 0 ? std::clamp((ap.x * ab.x + ap.y * ab.y) / len2, 0.0f, 1.0f) : 0.0f;
  return Vec2::Distance(p, a + ab * t);
}

}  // namespace

// Negative sizes become 0. The member order matters: pixels_ is sized from width_ and height_,
// which are declared before it. The canvas starts fully transparent.
PixelCanvas::PixelCanvas(int width, int height)
    : width_(std::max(width, 0)), height_(std::max(height, 0)),
      pixels_(static_cast<std::size_t>(width_) * height_ * 4, 0) {}

void PixelCanvas::Clear(Color c) {
  for (std::size_t i = 0; i < pixels_.size(); i += 4) {
    pixels_[i] = c.r;
    pixels_[i + 1] = c.g;
    pixels_[i + 2] = c.b;
    pixels_[i + 3] = c.a;
  }
}

void PixelCanvas::SetPixel(int x, int y, Color c) {
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
  std::uint8_t* p = &pixels_[(static_cast<std::size_t>(y) * width_ + x) * 4];
  p[0] = c.r;
  p[1] = c.g;
  p[2] = c.b;
  p[3] = c.a;
}

Color PixelCanvas::GetPixel(int x, int y) const {
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return Color::Clear();
  const std::uint8_t* p = &pixels_[(static_cast<std::size_t>(y) * width_ + x) * 4];
  return {p[0], p[1], p[2], p[3]};
}

// Source-over compositing of non-premultiplied colours.
void PixelCanvas::BlendPixel(int x, int y, Color c, float coverage) {
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
  // The colour's own alpha and the shape's coverage multiply into one source alpha.
  const float sa = (c.a / 255.0f) * Clamp01(coverage);
  if (sa <= 0) return;
  std::uint8_t* p = &pixels_[(static_cast<std::size_t>(y) * width_ + x) * 4];
  if (sa >= 1.0f || p[3] == 0) {  // covers all, or nothing below: the colour itself
    p[0] = c.r;
    p[1] = c.g;
    p[2] = c.b;
    p[3] = static_cast<std::uint8_t>(sa * 255.0f + 0.5f);
    return;
  }
  const float da = p[3] / 255.0f;
  // The weights keep and take add up to 1, so colours stay non-premultiplied. With sa = 0.5 over
  // da = 0.5, oa is 0.75, take is 2/3 and keep is 1/3. oa cannot be 0 here because sa is above 0.
  const float oa = sa + da * (1 - sa);
  const float keep = da * (1 - sa) / oa, take = sa / oa;
  auto mix = [&](std::uint8_t s, std::uint8_t d) {
    return static_cast<std::uint8_t>(std::min(255.0f, s * take + d * keep + 0.5f));
  };
  p[0] = mix(c.r, p[0]);
  p[1] = mix(c.g, p[1]);
  p[2] = mix(c.b, p[2]);
  p[3] = static_cast<std::uint8_t>(std::min(255.0f, oa * 255.0f + 0.5f));
}

// Fills a convex shape given by its signed distance: in each row the soft edge pixels are found
// from both ends, and the fully covered run between them is filled without distance tests.
template <typename Distance, typename RowColor>
void PixelCanvas::FillConvex(int x0, int y0, int x1, int y1, Distance dist, RowColor rowColor) {
  for (int y = y0; y < y1; ++y) {
    // The colour is asked for once a row, so it can vary from top to bottom but not along a row.
    const Color c = rowColor(y);
    const float py = y + 0.5f;
    int left = x0;
    for (; left < x1; ++left) {
      const float d = dist(left + 0.5f, py);
      // At half a pixel inside the edge, coverage reaches 1 and the solid run begins.
      if (d <= -0.5f) break;
      if (d < 0.5f) BlendPixel(left, y, c, CoverageFromDistance(d));
    }
    // The scan from the left crossed the whole row without finding a solid pixel, so it has
    // already blended the soft ones. Scanning from the right as well would blend them twice.
    if (left == x1) continue;
    int right = x1 - 1;
    // Stops short of left, which is known to be solid. Because the shape is convex, everything
    // between the two stops is solid too.
    for (; right > left; --right) {
      const float d = dist(right + 0.5f, py);
      if (d <= -0.5f) break;
      if (d < 0.5f) BlendPixel(right, y, c, CoverageFromDistance(d));
    }
    BlendRun(left, right + 1, y, c);
  }
}

// Full coverage over a run of one row; the common cases (opaque paint, opaque ground) in integers.
void PixelCanvas::BlendRun(int x0, int x1, int y, Color c) {
  if (c.a == 0 || y < 0 || y >= height_) return;
  x0 = std::max(x0, 0);
  x1 = std::min(x1, width_);
  std::uint8_t* p = &pixels_[(static_cast<std::size_t>(y) * width_ + x0) * 4];
  const unsigned a = c.a, ia = 255 - a;
  // Divides by 255 with rounding, using only adds and shifts: 255 * 128 = 32640 comes back as 128.
  auto div255 = [](unsigned v) { return (v + 128 + ((v + 128) >> 8)) >> 8; };
  for (int x = x0; x < x1; ++x, p += 4) {
    if (a == 255) {
      p[0] = c.r;
      p[1] = c.g;
      p[2] = c.b;
      p[3] = 255;
    } else if (p[3] == 255) {
      // Opaque ground stays opaque, so p[3] is left alone. Red 200 at alpha 128 over red 100 gives
      // 38300 / 255, rounded to 150.
      p[0] = static_cast<std::uint8_t>(div255(c.r * a + p[0] * ia));
      p[1] = static_cast<std::uint8_t>(div255(c.g * a + p[1] * ia));
      p[2] = static_cast<std::uint8_t>(div255(c.b * a + p[2] * ia));
    } else if (p[3] == 0) {
      p[0] = c.r;
      p[1] = c.g;
      p[2] = c.b;
      p[3] = static_cast<std::uint8_t>(a);
    } else {
      // Both partly transparent: out = (s*a*255 + d*da*(255-a)) / (a*255 + da*(255-a)).
      const unsigned wd = p[3] * ia;
      // Both weights are scaled by 255 * 255, and a is at least 1 here, so their sum is not 0.
      // With both alphas at 128, ws = 32640 and wd = 16256, and the new alpha is 192.
      const unsigned ws = a * 255;
      const float inv = 1.0f / static_cast<float>(ws + wd);
      p[0] = static_cast<std::uint8_t>((c.r * ws + p[0] * wd) * inv + 0.5f);
      p[1] = static_cast<std::uint8_t>((c.g * ws + p[1] * wd) * inv + 0.5f);
      p[2] = static_cast<std::uint8_t>((c.b * ws + p[2] * wd) * inv + 0.5f);
      p[3] = static_cast<std::uint8_t>(div255(ws + wd));
    }
  }
}

// Exact area coverage of an axis-aligned rectangle.
void PixelCanvas::FillRect(const Rect& r, Color c) {
  const Box b = Bounds(r.x, r.y, r.x + r.w, r.y + r.h, width_, height_);
  for (int y = b.y0; y < b.y1; ++y) {
    // Height of the overlap between this pixel row and the rectangle. A rectangle from y = 2.25 to
    // 3.25 covers row 2 by 0.75 and row 3 by 0.25. A size of zero or less gives no overlap and
    // draws nothing.
    const float cy = std::clamp(std::min(y + 1.0f, r.y + r.h) - std::max<float>(y, r.y), 0.0f, 1.0f);
    if (cy <= 0) continue;
    for (int x = b.x0; x < b.x1; ++x) {
      const float cx = std::clamp(std::min(x + 1.0f, r.x + r.w) - std::max<float>(x, r.x), 0.0f, 1.0f);
      if (cx > 0) BlendPixel(x, y, c, cx * cy);
    }
  }
}

void PixelCanvas::FillRoundRect(const Rect& r, float radius, Color c) {
  const Box b = Bounds(r.x, r.y, r.x + r.w, r.y + r.h, width_, height_);
  // RoundRectDistance limits the radius, so a very large one gives fully rounded ends.
  FillConvex(b.x0, b.y0, b.x1, b.y1, [&](float x, float y) { return RoundRectDistance({x, y}, r, radius); },
             [c](int) { return c; });
}

void PixelCanvas::FillRoundRectShadow(const Rect& r, float radius, int layers, Color c) {
  if (layers < 1 || c.a == 0) return;
  const float grow = static_cast<float>(layers);
  const Box b = Bounds(r.x - grow, r.y - grow, r.x + r.w + grow, r.y + r.h + grow, width_, height_);
  // The layer grown by i covers a pixel at distance d from the rectangle by Coverage(d - i); its
  // light passes (1 - a * coverage). Fully covering layers multiply up to a power of (1 - a).
  const float a = c.a / 255.0f;
  std::vector<float> through(static_cast<std::size_t>(layers) + 1, 1.0f);
  // through[n] is the light left after n full layers. With a = 0.5 and three layers it holds 1,
  // 0.5, 0.25, 0.125, so the inside alpha becomes 223.
  for (int n = 1; n <= layers; ++n) through[n] = through[n - 1] * (1 - a);
  // The alpha goes into BlendPixel as coverage, so the colour itself must be opaque or its alpha
  // would count twice.
  const Color solid = c.WithAlpha(255);
  const Color inside = c.WithAlpha(static_cast<std::uint8_t>((1 - through[layers]) * 255.0f + 0.5f));
  for (int y = b.y0; y < b.y1; ++y) {
    // Pixels well inside the rectangle (every layer covers them fully) are one run.
    int in0, in1;
    InteriorSpan(r, radius, 0.5f, y, in0, in1);
    in0 = std::max(in0, b.x0);
    in1 = std::min(in1, b.x1);
    // An empty span is moved to the end of the row, where x never meets it. Otherwise x = in1 - 1
    // could step backwards and the loop would never end.
    if (in1 <= in0) in0 = in1 = b.x1;
    for (int x = b.x0; x < b.x1; ++x) {
      if (x == in0) {
        BlendRun(in0, in1, y, inside);
        x = in1 - 1;
        continue;
      }
      const float d = RoundRectDistance({x + 0.5f, y + 0.5f}, r, radius);
      // Beyond the reach of the outermost layer. This also keeps firstFull at layers + 1 or less,
      // so the partly covering layer below is one that exists.
      if (d >= grow + 0.5f) continue;
      // Layers i >= d + 0.5 cover the pixel fully; the one below that, partly.
      const int firstFull = std::max(1, static_cast<int>(std::ceil(d + 0.5f)));
      // With three layers, a = 0.5 and d = 1.2, firstFull is 2: layers 2 and 3 leave through[2] =
      // 0.25. Layer 1 covers 0.3 of the pixel and passes 0.85, so light ends at 0.2125.
      float light = firstFull <= layers ? through[layers - firstFull + 1] : 1.0f;
      if (firstFull - 1 >= 1) light *= 1 - a * CoverageFromDistance(d - static_cast<float>(firstFull - 1));
      if (light < 1.0f) BlendPixel(x, y, solid, 1 - light);
    }
  }
}

void PixelCanvas::StrokeRoundRect(const Rect& r, float radius, float width, Color c) {
  // The line straddles the edge, half its width outside the rectangle and half inside.
  const float hw = width * 0.5f;
  const Box b = Bounds(r.x - hw, r.y - hw, r.x + r.w + hw, r.y + r.h + hw, width_, height_);
  for (int y = b.y0; y < b.y1; ++y) {
    int in0, in1;  // well inside the line: nothing to draw
    InteriorSpan(r, radius, hw + 0.5f, y, in0, in1);
    in0 = std::max(in0, b.x0);
    for (int x = b.x0; x < b.x1; ++x) {
      // The in1 > in0 test keeps an empty span from sending x backwards.
      if (x == in0 && in1 > in0) {
        x = in1 - 1;
        continue;
      }
      // The absolute value turns distance from the shape into distance from its edge; taking off
      // hw makes it negative within the line.
      const float d = std::fabs(RoundRectDistance({x + 0.5f, y + 0.5f}, r, radius)) - hw;
      if (d < 0.5f) BlendPixel(x, y, c, CoverageFromDistance(d));
    }
  }
}

void PixelCanvas::FillCircle(Vec2 center, float radius, Color c) {
  const Box b = Bounds(center.x - radius, center.y - radius, center.x + radius, center.y + radius,
                       width_, height_);
  FillConvex(b.x0, b.y0, b.x1, b.y1, [&](float x, float y) { return Vec2::Distance({x, y}, center) - radius; },
             [c](int) { return c; });
}

void PixelCanvas::StrokeCircle(Vec2 center, float radius, float width, Color c) {
  const float hw = width * 0.5f, outer = radius + hw;
  const Box b = Bounds(center.x - outer, center.y - outer, center.x + outer, center.y + outer,
                       width_, height_);
  for (int y = b.y0; y < b.y1; ++y)
    for (int x = b.x0; x < b.x1; ++x) {
      const float d = std::fabs(Vec2::Distance({x + 0.5f, y + 0.5f}, center) - radius) - hw;
      if (d < 0.5f) BlendPixel(x, y, c, CoverageFromDistance(d));
    }
}

void PixelCanvas::FillEllipse(Vec2 center, Vec2 radii, Color c) {
  // The inverse radii below need values above zero.
  if (radii.x <= 0 || radii.y <= 0) return;
  const Box b = Bounds(center.x - radii.x, center.y - radii.y, center.x + radii.x,
                       center.y + radii.y, width_, height_);
  // Distance estimate: (|p/r| - 1) scaled by the gradient length.
  const float ix = 1 / radii.x, iy = 1 / radii.y;
  auto dist = [&](float x, float y) {
    const float px = x - center.x, py = y - center.y;
    const float k0 = std::sqrt(px * ix * px * ix + py * iy * py * iy);
    const float k1 = std::sqrt(px * ix * ix * px * ix * ix + py * iy * iy * py * iy * iy);
    // On an axis outside the ellipse this is exact: with radii 10 and 5, a point 12 to the right
    // has k0 = 1.2 and k1 = 0.12, giving 2. At the centre k1 is 0, so a plain inside distance is
    // returned instead of dividing.
    return k1 > 0 ? k0 * (k0 - 1) / k1 : -std::min(radii.x, radii.y);
  };
  FillConvex(b.x0, b.y0, b.x1, b.y1, dist, [c](int) { return c; });
}

// Scanline fill with 4 sub-rows per pixel and exact horizontal span coverage; even-odd rule.
void PixelCanvas::FillPolygon(const std::vector<Vec2>& points, Color c) {
  if (points.size() < 3) return;
  float minX = points[0].x, maxX = minX, minY = points[0].y, maxY = minY;
  for (auto& p : points) {
    minX = std::min(minX, p.x);
    maxX = std::max(maxX, p.x);
    minY = std::min(minY, p.y);
    maxY = std::max(maxY, p.y);
  }
  const Box b = Bounds(minX, minY, maxX, maxY, width_, height_);
  if (b.x1 <= b.x0 || b.y1 <= b.y0) return;
  constexpr int kSubRows = 4;
  // Coverage of one pixel row, gathered over all sub-rows so that each pixel is blended once.
  std::vector<float> cover(static_cast<std::size_t>(b.x1 - b.x0));
  std::vector<float> xs;
  for (int y = b.y0; y < b.y1; ++y) {
    std::fill(cover.begin(), cover.end(), 0.0f);
    for (int s = 0; s < kSubRows; ++s) {
      const float sy = y + (s + 0.5f) / kSubRows;
      xs.clear();
      for (std::size_t i = 0; i < points.size(); ++i) {
        const Vec2 a = points[i], e = points[(i + 1) % points.size()];
        // Comparing both ends with <= counts a corner lying on the sub-row consistently for the
        // two edges that meet there, so crossings stay paired. Horizontal edges never pass the
        // test, which keeps e.y - a.y from being 0.
        if ((a.y <= sy) != (e.y <= sy)) xs.push_back(a.x + (sy - a.y) / (e.y - a.y) * (e.x - a.x));
      }
      std::sort(xs.begin(), xs.end());
      // By the even-odd rule, the inside runs from each odd crossing to the next one, so sorted
      // crossings are taken in pairs.
      for (std::size_t i = 0; i + 1 < xs.size(); i += 2) {
        const float x0 = std::max(xs[i], static_cast<float>(b.x0));
        const float x1 = std::min(xs[i + 1], static_cast<float>(b.x1));
        for (int x = static_cast<int>(std::floor(x0)); x < x1 && x < b.x1; ++x) {
          const float part = std::min(x + 1.0f, x1) - std::max<float>(x, x0);
          // Each sub-row adds up to a quarter. A span starting at x = 2.25 in all four gives
          // column 2 a coverage of 0.75.
          if (part > 0) cover[x - b.x0] += part / kSubRows;
        }
      }
    }
    for (int x = b.x0; x < b.x1; ++x)
      if (cover[x - b.x0] > 0) BlendPixel(x, y, c, cover[x - b.x0]);
  }
}

// The outline is the union of round-capped segments; each pixel is blended once with the largest
// coverage, so joints do not darken.
void PixelCanvas::StrokePolygon(const std::vector<Vec2>& points, float width, Color c) {
  if (points.size() < 2) return;
  const float hw = width * 0.5f;
  float minX = points[0].x, maxX = minX, minY = points[0].y, maxY = minY;
  for (auto& p : points) {
    minX = std::min(minX, p.x);
    maxX = std::max(maxX, p.x);
    minY = std::min(minY, p.y);
    maxY = std::max(maxY, p.y);
  }
  const Box b = Bounds(minX - hw, minY - hw, maxX + hw, maxY + hw, width_, height_);
  for (int y = b.y0; y < b.y1; ++y)
    for (int x = b.x0; x < b.x1; ++x) {
      const Vec2 p{x + 0.5f, y + 0.5f};
      float d = 1e9f;
      // The modulo joins the last point back to the first, closing the outline.
      for (std::size_t i = 0; i < points.size(); ++i)
        d = std::min(d, SegmentDistance(p, points[i], points[(i + 1) % points.size()]));
      d -= hw;
      if (d < 0.5f) BlendPixel(x, y, c, CoverageFromDistance(d));
    }
}

void PixelCanvas::DrawLine(Vec2 a, Vec2 b, float width, Color c) {
  // A negative width counts as 0, and even that leaves a faint line: a pixel centre right on it
  // gets coverage 0.5.
  const float hw = std::max(width, 0.0f) * 0.5f;
  const Box bx = Bounds(std::min(a.x, b.x) - hw, std::min(a.y, b.y) - hw, std::max(a.x, b.x) + hw,
                        std::max(a.y, b.y) + hw, width_, height_);
  for (int y = bx.y0; y < bx.y1; ++y)
    for (int x = bx.x0; x < bx.x1; ++x) {
      const float d = SegmentDistance({x + 0.5f, y + 0.5f}, a, b) - hw;
      if (d < 0.5f) BlendPixel(x, y, c, CoverageFromDistance(d));
    }
}

void PixelCanvas::FillRoundRectGradient(const Rect& r, float radius, Color top, Color bottom) {
  const Box b = Bounds(r.x, r.y, r.x + r.w, r.y + r.h, width_, height_);
  auto rowColor = [&](int y) {
    // Sampled at the row's centre: in a rectangle 10 high at y = 0, row 0 has t = 0.05. Zero
    // height would divide by zero, so t is 0 there.
    const float t = r.h > 0 ? Clamp01((y + 0.5f - r.y) / r.h) : 0.0f;
    auto lerp = [t](std::uint8_t u, std::uint8_t v) {
      // v - u is an int and may be negative, so a channel can fall as well as rise: 200 to 100 at
      // t = 0.05 gives 195.
      return static_cast<std::uint8_t>(std::lround(u + (v - u) * t));
    };
    return Color{lerp(top.r, bottom.r), lerp(top.g, bottom.g), lerp(top.b, bottom.b), lerp(top.a, bottom.a)};
  };
  FillConvex(b.x0, b.y0, b.x1, b.y1, [&](float x, float y) { return RoundRectDistance({x, y}, r, radius); },
             rowColor);
}

std::vector<Vec2> PixelCanvas::RegularPolygon(Vec2 center, float radius, int sides, float rotationDeg) {
  std::vector<Vec2> out;
  if (sides < 3) return out;
  // Rotation 0 puts the first corner straight up.
  for (int i = 0; i < sides; ++i) {
    // Four sides at rotation 0 put corners at -90, 0, 90 and 180 degrees, a diamond.
    const float a = (rotationDeg - 90.0f) * kPi / 180.0f + i * 2 * kPi / sides;
    out.push_back({center.x + radius * std::cos(a), center.y + radius * std::sin(a)});
  }
  return out;
}

std::vector<Vec2> PixelCanvas::Star(Vec2 center, float outer, float inner, int points, float rotationDeg) {
  std::vector<Vec2> out;
  if (points < 2) return out;
  for (int i = 0; i < points * 2; ++i) {
    const float a = (rotationDeg - 90.0f) * kPi / 180.0f + i * kPi / points;
    // Even corners use the outer radius and odd ones the inner. Five points make ten corners 36
    // degrees apart, starting with an outer one.
    const float r = (i % 2 == 0) ? outer : inner;
    out.push_back({center.x + r * std::cos(a), center.y + r * std::sin(a)});
  }
  return out;
}

}  // namespace kelvra
