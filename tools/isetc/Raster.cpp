/*
 * Turns shapes into anti-aliased coverage in two stages. The contour builders and parsePath
 * flatten curves to points in y-down pixel coordinates, with chord counts derived from kFlatness;
 * fillCoverage then flips y, converts the points to FreeType's 26.6 fixed point and renders them.
 * FreeType hands the result back through addSpans, which flips the rows again and writes into the
 * caller's coverage array. Nothing is kept between calls: each rendering opens and closes its own
 * FreeType library.
 */
#include "isetc/Raster.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>

#include "common/ToolError.h"

namespace zel::tools {

namespace {

constexpr double kPi = 3.14159265358979323846;

// Chords of a circle of radius r for an angle of `sweep` radians.
int32_t chordCount(double r, double sweep) {
  // Also keeps r = 0 out of the division below.
  if (r <= kFlatness) return 4;
  // A chord over angle s strays r(1 - cos(s/2)) from its arc; this solves for s. With r = 20 the
  // step is about 0.0395 radians, so a full circle takes 159 chords.
  const double step = 2.0 * std::acos(std::max(-1.0, 1.0 - kFlatness / r));
  return std::max(4, int32_t(std::ceil(std::fabs(sweep) / step)));
}

struct SpanTarget {
  std::vector<float>* cover;
  int32_t width, height;
};

void addSpans(int y, int count, const FT_Span* spans, void* user) {
  auto* t = static_cast<SpanTarget*>(user);
  const int32_t row = t->height - 1 - y; // FreeType counts rows upward
  if (row < 0 || row >= t->height) return;
  for (int i = 0; i < count; ++i) {
    const float c = float(spans[i].coverage) / 255.0f;
    // Clipped to the row, since a write past its end would land in the next row or outside the
    // array.
    for (int32_t x = std::max<int32_t>(0, spans[i].x); x < std::min<int32_t>(t->width, spans[i].x + spans[i].len); ++x)
      (*t->cover)[size_t(row) * size_t(t->width) + size_t(x)] = c;
  }
}

} // namespace

Contour ellipseContour(double cx, double cy, double rx, double ry, double from, double to) {
  const double sweep = (to - from) * kPi / 180.0;
  // The larger radius sets the count: an ellipse is that circle squeezed along one axis, which can
  // only shrink the error.
  const int32_t n = chordCount(std::max(rx, ry), sweep);
  const bool full = std::fabs(to - from) >= 360.0;
  Contour c;
  // A full circle leaves out its end point, which would repeat the first; a partial arc needs n +
  // 1 points for n chords.
  for (int32_t i = 0; i < (full ? n : n + 1); ++i) {
    const double a = from * kPi / 180.0 + sweep * i / n;
    // Sine is subtracted because y runs down: 90 degrees gives (cx, cy - ry), the top.
    c.push_back({cx + rx * std::cos(a), cy - ry * std::sin(a)});
  }
  return c;
}

Contour roundedRectContour(double x, double y, double w, double h, double r) {
  r = std::clamp(r, 0.0, std::min(w, h) / 2.0);
  if (r <= 0.0) return {{x, y}, {x + w, y}, {x + w, y + h}, {x, y + h}};
  // Corners in turn, each a quarter turn, the whole counter-clockwise as the ellipses are.
  const struct {
    double cx, cy, from;
  } corners[] = {{x + w - r, y + r, 0}, {x + r, y + r, 90}, {x + r, y + h - r, 180}, {x + w - r, y + h - r, 270}};
  Contour c;
  for (const auto& k : corners) {
    // The straight sides need no points of their own; they arise between the end of one arc and
    // the start of the next.
    Contour arc = ellipseContour(k.cx, k.cy, r, r, k.from, k.from + 90);
    c.insert(c.end(), arc.begin(), arc.end());
  }
  return c;
}

Contour arcBandContour(double cx, double cy, double r, double width, double from, double to) {
  Contour outer = ellipseContour(cx, cy, r + width / 2, r + width / 2, from, to);
  // A width above 2r holds the inner radius at 0, making a sector: r = 10, width = 30 gives radii
  // 0 and 25.
  Contour inner = ellipseContour(cx, cy, std::max(0.0, r - width / 2), std::max(0.0, r - width / 2), from, to);
  // Reversed so that the outline runs out along one arc and back along the other, with straight
  // ends between.
  std::reverse(inner.begin(), inner.end());
  outer.insert(outer.end(), inner.begin(), inner.end());
  return outer;
}

Polygon strokePolyline(const std::vector<Point>& points, double width) {
  Polygon p;
  const double h = width / 2;
  for (size_t i = 0; i < points.size(); ++i) {
    p.push_back(ellipseContour(points[i].x, points[i].y, h, h));
    if (i == 0) continue;
    const Point a = points[i - 1], b = points[i];
    const double dx = b.x - a.x, dy = b.y - a.y, len = std::hypot(dx, dy);
    // Repeated points have no direction to divide by; their discs already cover the spot.
    if (len <= 0) continue;
    const double nx = -dy / len * h, ny = dx / len * h;
    // The same turn as the discs: counter-clockwise with y up.
    Contour q = {{a.x - nx, a.y - ny}, {b.x - nx, b.y - ny}, {b.x + nx, b.y + ny}, {a.x + nx, a.y + ny}};
    // Twice the signed area of half the quad, positive when clockwise on screen. From (0,0) to
    // (10,0) at width 4 it is 40, so the quad is reversed; turning against the discs, it would
    // cancel them where they overlap.
    const double area = (q[1].x - q[0].x) * (q[2].y - q[0].y) - (q[2].x - q[0].x) * (q[1].y - q[0].y);
    if (area > 0) std::reverse(q.begin(), q.end());
    p.push_back(q);
  }
  return p;
}

void flattenQuadratic(Contour& out, Point p0, Point p1, Point p2) {
  const double dd = std::hypot(p0.x - 2 * p1.x + p2.x, p0.y - 2 * p1.y + p2.y);
  // n equal steps stray at most dd / (4n²). For (0,0), (10,0), (10,10), dd is about 14.14 and n is
  // 31; a straight, evenly spaced curve gets one chord.
  const int32_t n = std::max(1, int32_t(std::ceil(std::sqrt(dd / (4.0 * kFlatness)))));
  for (int32_t i = 1; i <= n; ++i) {
    const double t = double(i) / n, u = 1 - t;
    out.push_back({u * u * p0.x + 2 * u * t * p1.x + t * t * p2.x, u * u * p0.y + 2 * u * t * p1.y + t * t * p2.y});
  }
}

void flattenCubic(Contour& out, Point p0, Point p1, Point p2, Point p3) {
  const double d1 = std::hypot(p0.x - 2 * p1.x + p2.x, p0.y - 2 * p1.y + p2.y);
  const double d2 = std::hypot(p1.x - 2 * p2.x + p3.x, p1.y - 2 * p2.y + p3.y);
  // The same bound for a cubic, whose second derivative is at most 6 max(d1, d2); an eighth of
  // that gives the 0.75.
  const int32_t n = std::max(1, int32_t(std::ceil(std::sqrt(0.75 * std::max(d1, d2) / kFlatness))));
  for (int32_t i = 1; i <= n; ++i) {
    const double t = double(i) / n, u = 1 - t;
    const double a = u * u * u, b = 3 * u * u * t, c = 3 * u * t * t, d = t * t * t;
    out.push_back({a * p0.x + b * p1.x + c * p2.x + d * p3.x, a * p0.y + b * p1.y + c * p2.y + d * p3.y});
  }
}

Polygon parsePath(const std::string& d) {
  Polygon polygon;
  size_t pos = 0;
  auto skip = [&] {
    while (pos < d.size() && (std::isspace(uint8_t(d[pos])) || d[pos] == ',')) ++pos;
  };
  auto number = [&]() -> double {
    skip();
    const char* start = d.c_str() + pos;
    char* end = nullptr;
    const double v = std::strtod(start, &end);
    // strtod also accepts "inf" and "nan" and overflows to infinity, hence the finite test.
    if (end == start || !std::isfinite(v)) throw ToolError("path: a number expected at '" + d.substr(pos, 12) + "'");
    pos += size_t(end - start);
    return v;
  };
  auto point = [&]() -> Point {
    const double x = number();
    return {x, number()};
  };
  Point current, start;
  // Stays in force until the next letter, so "L 1 2 3 4" draws two lines.
  char command = 0;
  while (true) {
    skip();
    if (pos >= d.size()) break;
    if (std::isalpha(uint8_t(d[pos]))) command = d[pos++];
    else if (!command || command == 'Z') throw ToolError("path: a command expected at '" + d.substr(pos, 12) + "'");
    switch (command) {
    case 'M':
      start = current = point();
      polygon.push_back({current});
      command = 'L'; // further pairs are lines
      break;
    case 'L': case 'H': case 'V': case 'Q': case 'C': {
      if (polygon.empty()) throw ToolError("path: draws before its first M");
      Contour& c = polygon.back();
      if (command == 'L') current = point();
      else if (command == 'H') current.x = number();
      else if (command == 'V') current.y = number();
      if (command == 'Q') {
        const Point p1 = point(), p2 = point();
        flattenQuadratic(c, current, p1, p2);
        current = p2;
      } else if (command == 'C') {
        const Point p1 = point(), p2 = point(), p3 = point();
        flattenCubic(c, current, p1, p2, p3);
        current = p3;
      } else {
        c.push_back(current);
      }
      break;
    }
    case 'Z':
      // Adds no point, because filling closes every contour anyway; only the current point moves.
      current = start;
      break;
    default:
      throw ToolError(std::string("path: unknown command '") + command + "'");
    }
  }
  return polygon;
}

std::vector<float> fillCoverage(const Polygon& polygon, bool evenOdd, int32_t width, int32_t height) {
  std::vector<float> cover(size_t(std::max(0, width)) * size_t(std::max(0, height)), 0.0f);
  if (cover.empty()) return cover;
  std::vector<FT_Vector> points;
  std::vector<char> tags;
  std::vector<short> ends;
  for (const Contour& c : polygon) {
    // Fewer than three points enclose no area.
    if (c.size() < 3) continue;
    for (const Point& p : c) {
      // Outside a generous frame FreeType's 26.6 numbers would overflow.
      const double x = std::clamp(p.x, -65536.0, 65536.0), y = std::clamp(double(height) - p.y, -65536.0, 65536.0);
      points.push_back({FT_Pos(std::lround(x * 64.0)), FT_Pos(std::lround(y * 64.0))});
      tags.push_back(FT_CURVE_TAG_ON);
    }
    // FreeType's outline holds counts and indices as short; the limit applies to all contours of
    // the polygon together.
    if (points.size() > 32767) throw ToolError("a shape of more than 32767 points");
    ends.push_back(short(points.size() - 1));
  }
  if (points.empty()) return cover;

  FT_Library library = nullptr;
  if (FT_Init_FreeType(&library)) throw ToolError("FreeType cannot start");
  FT_Outline outline{};
  outline.n_contours = short(ends.size());
  outline.n_points = short(points.size());
  // The outline only borrows these arrays, so they must be complete before this and outlive the
  // rendering.
  outline.points = points.data();
  outline.tags = tags.data();
  outline.contours = ends.data();
  outline.flags = evenOdd ? FT_OUTLINE_EVEN_ODD_FILL : FT_OUTLINE_NONE;
  SpanTarget target{&cover, width, height};
  FT_Raster_Params params{};
  // Direct mode passes spans to addSpans instead of filling a bitmap.
  params.flags = FT_RASTER_FLAG_AA | FT_RASTER_FLAG_DIRECT | FT_RASTER_FLAG_CLIP;
  params.gray_spans = addSpans;
  params.user = &target;
  params.clip_box = {0, 0, width, height};
  const FT_Error error = FT_Outline_Render(library, &outline, &params);
  // Released before the error test, so that the throw does not leak it.
  FT_Done_FreeType(library);
  if (error) throw ToolError("FreeType cannot render a shape (error " + std::to_string(error) + ")");
  return cover;
}

} // namespace zel::tools
