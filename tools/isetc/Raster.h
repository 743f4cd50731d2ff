#pragma once
// The image-set compiler's geometry: outlines flattened to polygons (chords
// within 1/256 pixel of the curve) and their anti-aliased coverage, rendered
// by FreeType's outline rasteriser. Pixel (x, y) covers [x, x+1) x [y, y+1),
// y down.

#include <cstdint>
#include <string>
#include <vector>

namespace zel::tools {

struct Point {
  double x = 0, y = 0;
};
using Contour = std::vector<Point>;
using Polygon = std::vector<Contour>;

// Largest distance of a chord from the curve it stands for, in pixels.
constexpr double kFlatness = 1.0 / 256.0;

// An ellipse's outline, as many chords as the flatness needs; a turn from
// `from` to `to` degrees (mathematical orientation, y up) when partial.
Contour ellipseContour(double cx, double cy, double rx, double ry, double from = 0.0, double to = 360.0);
// A rectangle, its corners rounded by r (clamped to half the shorter side).
Contour roundedRectContour(double x, double y, double w, double h, double r);
// A band along the arc from `from` to `to` degrees between radii r - width/2 and r + width/2.
Contour arcBandContour(double cx, double cy, double r, double width, double from, double to);
// A polyline stroked with round caps and joins: one quad per segment and a
// disc per point, all turning the same way, so that the non-zero rule joins them.
Polygon strokePolyline(const std::vector<Point>& points, double width);
// Appends the flattened quadratic and cubic Bezier curves from p0 (excluded).
void flattenQuadratic(Contour& out, Point p0, Point p1, Point p2);
void flattenCubic(Contour& out, Point p0, Point p1, Point p2, Point p3);
// An SVG-like path: M, L, H, V, Q, C, Z in absolute coordinates.
// Throws ToolError (without a place) for text it cannot read.
Polygon parsePath(const std::string& d);

// Coverage 0..1 of width x height pixels by the polygon, non-zero or
// even-odd; row-major, y down. Points are taken to 1/64 pixel.
std::vector<float> fillCoverage(const Polygon& polygon, bool evenOdd, int32_t width, int32_t height);

} // namespace zel::tools
