/*
 * Compiles an XML image set into the bytes of its resource, drawing the layers from vector shapes,
 * text and effects. run walks the document in order: images hands nodes to image and frame9 and
 * recurses through frames and ranges, and each layer is drawn on a float Canvas. A shape becomes a
 * polygon, then coverage, then paint, and makeLayer turns the finished canvas into bytes. Two
 * pieces of state run through the walk, the next free slot and the frame position at which num
 * reads a..b values, so the order of the document decides the result.
 */
#include "isetc/ImageSetCompiler.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <sstream>
#include <utility>
#include <vector>

#include "Core/CByteBuffer.h"
#include "Core/CWriteSeqBuffer.h"
#include "Other/CImage.h"
#include "Other/CImageLayer.h"
#include "Other/CImageSet.h"
#include "common/ToolError.h"
#include "gfx/FreeTypeFace.h"
#include "gfx/GfxSource.h"
#include "isetc/Raster.h"

namespace zel::tools {

namespace {

constexpr double kScale = 2.0;
constexpr int32_t kMaxSide = 2048;
constexpr int32_t kMaxFrames = 512;
constexpr int32_t kMaxSlot = 65535;
constexpr double kPi = 3.14159265358979323846;

// A layer being drawn: alpha and the alpha-weighted shade (format 2) or
// red, green, blue (format 4), as floats 0..255 per pixel.
struct Canvas {
  int32_t width = 0, height = 0, format = 2;
  // Whole numbers, since layerCanvas floors them; makeLayer relies on that when it casts them to
  // the layer's offset.
  double x = 0, y = 0; // the position of pixel (0, 0) relative to the drawing position
  double rotate = 0, pivotX = 0, pivotY = 0;
  // A fraction, which makeLayer multiplies by 255 to get the byte.
  std::vector<float> alpha;
  // Already multiplied by alpha: shade 200 at alpha 0.5 is held as 100. Code that changes alpha
  // has to scale these planes too, or the shade shifts when makeLayer divides by alpha. A shade
  // layer fills value[0] only.
  std::vector<float> value[3];

  // Needs width, height and format set first, as they decide the size and number of the planes. It
  // also clears them, so a canvas starts fully transparent.
  void allocate() {
    const size_t n = size_t(width) * size_t(height);
    alpha.assign(n, 0.0f);
    for (int c = 0; c < channels(); ++c) value[c].assign(n, 0.0f);
  }
  int channels() const { return format == 4 ? 3 : 1; }
  // Shape coordinates to canvas coordinates.
  Point map(Point p) const {
    // The pivot is in shape coordinates, so the turn has to come before the shift to the canvas.
    // With rotate 90 and the pivot at (0, 0), the point (10, 0) goes to (0, 10); as y grows
    // downwards, positive angles turn clockwise. Lengths don't change, so radii need no mapping.
    if (rotate != 0.0) {
      const double a = rotate * kPi / 180.0, c = std::cos(a), s = std::sin(a);
      const double dx = p.x - pivotX, dy = p.y - pivotY;
      p = {pivotX + dx * c - dy * s, pivotY + dx * s + dy * c};
    }
    return {p.x - x, p.y - y};
  }
};

// Compiles one document. m_set, m_t and m_next carry over from node to node, so an instance serves
// a single run.
class Compiler {
public:
  Compiler(const std::string& name, std::string_view xml, const std::string& faceDir)
      : m_source(name, xml), m_faceDir(faceDir) {}

  std::vector<uint8_t> run();

private:
  // Numbers: "a..b" is a + (b - a) t.
  double num(const pugi::xml_node& n, const char* attr, double def, bool required = false) const;
  std::vector<double> nums(const pugi::xml_node& n, const char* attr, size_t count) const;
  bool flag(const pugi::xml_node& n, const char* attr) const;

  void images(const pugi::xml_node& parent, bool inRange);
  void image(const pugi::xml_node& node);
  void frame9(const pugi::xml_node& node);
  Canvas layerCanvas(const pugi::xml_node& node, bool sized);
  void drawLayer(const pugi::xml_node& node, Canvas& canvas);
  void shape(const pugi::xml_node& node, Canvas& canvas);
  // Refuses attributes that neither the shape nor its paint take.
  void checkShapeAttributes(const pugi::xml_node& node) const;
  void paint(const pugi::xml_node& node, Canvas& canvas, const std::vector<float>& cover);
  void blur(const pugi::xml_node& node, Canvas& canvas);
  void noise(const pugi::xml_node& node, Canvas& canvas);
  Polygon text(const pugi::xml_node& node, const Canvas& canvas);
  CImageLayer* makeLayer(const pugi::xml_node& node, const Canvas& canvas, int32_t x0, int32_t y0, int32_t w, int32_t h,
                         bool autocrop);
  int32_t takeSlot(const pugi::xml_node& node);
  void color(const pugi::xml_node& n, const char* attr, float rgb[3]) const;

  GfxSource m_source;
  std::string m_faceDir;
  CImageSet m_set;
  // Position in the current run of frames, 0 at the first and 1 at the last; 0 outside frames.
  double m_t = 0.0;
  // The lowest slot not yet passed; it only grows, which keeps two images from sharing a slot.
  int32_t m_next = 0;
};

// A plain number ignores m_t. "10..20" gives 10 in the first frame, 12.5 at t 0.25 and 20 in the
// last. Each side must be a complete number, so "10.." and "1..2..3" are errors.
double Compiler::num(const pugi::xml_node& n, const char* attr, double def, bool required) const {
  const pugi::xml_attribute a = n.attribute(attr);
  if (!a) {
    if (required) m_source.fail(n, std::string("attribute '") + attr + "' missing");
    return def;
  }
  const std::string text = a.value();
  const size_t dots = text.find("..");
  auto parse = [&](const std::string& part) {
    char* end = nullptr;
    const double v = std::strtod(part.c_str(), &end);
    if (part.empty() || *end || !std::isfinite(v))
      m_source.fail(n, "'" + text + "' of '" + attr + "' is not a number or a range a..b");
    return v;
  };
  if (dots == std::string::npos) return parse(text);
  const double from = parse(text.substr(0, dots)), to = parse(text.substr(dots + 2));
  return from + (to - from) * m_t;
}

// The numbers are separated by white space and are not interpolated over m_t, so a gradient's own
// coordinates stay the same in all frames. A missing attribute reads as an empty string and fails
// on the count. The eof test catches a list that stops at something other than a number.
std::vector<double> Compiler::nums(const pugi::xml_node& n, const char* attr, size_t count) const {
  std::istringstream in(n.attribute(attr).value());
  std::vector<double> v;
  double d = 0;
  while (in >> d) v.push_back(d);
  if (v.size() != count || !in.eof())
    m_source.fail(n, std::string("'") + attr + "' needs " + std::to_string(count) + " numbers");
  return v;
}

// An absent attribute reads as an empty string and so counts as false.
bool Compiler::flag(const pugi::xml_node& n, const char* attr) const {
  const std::string v = n.attribute(attr).value();
  if (v.empty() || v == "false") return false;
  if (v == "true") return true;
  m_source.fail(n, std::string("'") + attr + "' must be true or false");
}

void Compiler::color(const pugi::xml_node& n, const char* attr, float rgb[3]) const {
  const std::string v = n.attribute(attr).value();
  if (v.size() != 7 || v[0] != '#' || v.find_first_not_of("0123456789abcdefABCDEF", 1) != std::string::npos)
    m_source.fail(n, std::string("'") + attr + "' must be #rrggbb");
  // The digits were checked above, so stoi cannot throw. #ff8000 gives 255, 128, 0.
  for (int i = 0; i < 3; ++i) rgb[i] = float(std::stoi(v.substr(1 + 2 * i, 2), nullptr, 16));
}

int32_t Compiler::takeSlot(const pugi::xml_node& node) {
  // m_next is both the default and the lower bound: a slot can skip ahead but not go back. With
  // m_next at 5, slot="10" takes 10 and the next image gets 11, while slot="4" is an error.
  const int32_t slot = int32_t(m_source.integer(node, "slot", m_next, m_next, kMaxSlot));
  m_next = slot + 1;
  return slot;
}

std::vector<uint8_t> Compiler::run() {
  const pugi::xml_node root = m_source.root("imageset");
  m_source.onlyAttributes(root, {});
  images(root, false);
  CWriteSeqBuffer out;
  // The set is written only once the whole document has been drawn, so an error anywhere leaves no
  // partial result.
  throwIfError(m_set.write(out), m_source.name());
  CByteBuffer bytes;
  out.takeData(bytes);
  return std::vector<uint8_t>(bytes.getData(), bytes.getData() + bytes.getSize());
}

// Calls itself for the contents of frames and ranges. Both pass inRange as true, so a range cannot
// stand inside either of them.
void Compiler::images(const pugi::xml_node& parent, bool inRange) {
  m_source.onlyElements(parent);
  for (const pugi::xml_node& node : parent.children()) {
    if (node.type() != pugi::node_element) continue;
    const std::string tag = node.name();
    if (tag == "image") {
      image(node);
    } else if (tag == "frames") {
      m_source.onlyAttributes(node, {"count"});
      const int32_t count = int32_t(m_source.integer(node, "count", 0, 1, kMaxFrames, true));
      for (int32_t i = 0; i < count; ++i) {
        // Dividing by count - 1 puts the last frame exactly on the end of a range: five frames get
        // 0, 0.25, 0.5, 0.75 and 1. A single frame takes 0, which avoids a division by zero.
        m_t = count > 1 ? double(i) / (count - 1) : 0.0;
        // The same children are compiled again for every frame, each pass taking new slots. An
        // image in a run of several frames therefore can't name a fixed slot, as the second pass
        // would find it already used.
        images(node, true);
      }
      // Images after the run are drawn at the start of their a..b values again.
      m_t = 0.0;
    } else if (tag == "frame9") {
      frame9(node);
    } else if (tag == "range" && !inRange) {
      m_source.onlyAttributes(node, {"name", "first", "last"});
      const CString name(m_source.text(node, "name").c_str());
      if (m_set.ranges.find(name)) m_source.fail(node, "range '" + m_source.text(node, "name") + "' given twice");
      CImageSet::Range range;
      if (node.attribute("first")) {
        if (node.first_child()) m_source.fail(node, "a range by numbers has no images");
        // A range by numbers only names slots. It draws nothing and leaves m_next alone.
        range.first = int32_t(m_source.integer(node, "first", 0, 0, kMaxSlot, true));
        range.last = int32_t(m_source.integer(node, "last", 0, range.first, kMaxSlot, true));
      } else {
        // The range runs from the next free slot before its contents to the last one taken by
        // them, including slots skipped in between. When nothing was taken, last is first - 1,
        // which the check below reports.
        range.first = m_next;
        images(node, true);
        range.last = m_next - 1;
        if (range.last < range.first) m_source.fail(node, "a range without images");
      }
      m_set.ranges.findOrInsert(name)->value = range;
    } else {
      m_source.fail(node, inRange ? "expected <image>, <frames> or <frame9>" : "expected <range>, <image>, <frames> or <frame9>");
    }
  }
}

void Compiler::image(const pugi::xml_node& node) {
  m_source.onlyAttributes(node, {"slot"});
  const int32_t slot = takeSlot(node);
  // Held by unique_ptr until setImage, so an error in a later layer frees the image.
  auto image = std::make_unique<CImage>();
  for (const pugi::xml_node& child : node.children()) {
    if (child.type() == pugi::node_comment) continue;
    if (child.type() != pugi::node_element || std::string_view(child.name()) != "layer")
      m_source.fail(node, "only <layer> elements belong here");
    Canvas canvas = layerCanvas(child, true);
    drawLayer(child, canvas);
    image->layers.add(makeLayer(child, canvas, 0, 0, canvas.width, canvas.height, flag(child, "autocrop")));
  }
  if (image->layers.count == 0) m_source.fail(node, "an image without layers");
  m_set.setImage(slot, image.release());
}

void Compiler::frame9(const pugi::xml_node& node) {
  m_source.onlyAttributes(node, {"size", "center"});
  // With size and center at most 512 each, the canvas side 2 * size + center is at most 1536 and
  // stays within kMaxSide.
  const int32_t s = int32_t(m_source.integer(node, "size", 0, 1, kMaxSide / 4, true));
  const int32_t c = int32_t(m_source.integer(node, "center", 1, 1, kMaxSide / 4));
  // Each piece is x, y, width, height on the canvas, and its index is its offset from the frame's
  // first slot: bottom, left, right and top edge, then the corners bottom left, bottom right, top
  // left and top right, then the centre. With size 8 and center 1 the canvas is 17 x 17 and the
  // bottom edge is {8, 9, 1, 8}. Reordering the entries changes which slot holds which piece.
  const int32_t pieces[9][4] = {{s, s + c, c, s}, {0, s, s, c},         {s + c, s, s, c},
                                {s, 0, c, s},     {0, s + c, s, s},     {s + c, s + c, s, s},
                                {0, 0, s, s},     {s + c, 0, s, s},     {s, s, c, c}};
  std::vector<std::unique_ptr<CImage>> images(9);
  for (auto& image : images) image = std::make_unique<CImage>();
  for (const pugi::xml_node& child : node.children()) {
    if (child.type() == pugi::node_comment) continue;
    if (child.type() != pugi::node_element || std::string_view(child.name()) != "layer")
      m_source.fail(node, "only <layer> elements belong here");
    Canvas canvas = layerCanvas(child, false);
    // layerCanvas leaves an unsized canvas without planes, so the side is set and the planes are
    // allocated here, before drawing.
    canvas.width = canvas.height = 2 * s + c;
    canvas.allocate();
    // The layer is drawn whole and cut afterwards, so gradients and blurs run on across the seams
    // between the pieces.
    drawLayer(child, canvas);
    for (int i = 0; i < 9; ++i)
      images[i]->layers.add(makeLayer(child, canvas, pieces[i][0], pieces[i][1], pieces[i][2], pieces[i][3], false));
  }
  if (images[0]->layers.count == 0) m_source.fail(node, "a frame without layers");
  // The attribute check above doesn't admit slot, so the nine images start at m_next. takeSlot
  // moves it by one only; the next line reserves the other eight.
  const int32_t first = takeSlot(node);
  m_next = first + 9;
  for (int i = 0; i < 9; ++i) m_set.setImage(first + i, images[i].release());
}

Canvas Compiler::layerCanvas(const pugi::xml_node& node, bool sized) {
  if (sized)
    m_source.onlyAttributes(node, {"color", "format", "x", "y", "width", "height", "extra-width", "extra-height", "anchors",
                                   "fill", "rotate", "pivot-x", "pivot-y", "autocrop"});
  else
    m_source.onlyAttributes(node, {"color", "format", "fill", "rotate", "pivot-x", "pivot-y"});
  Canvas canvas;
  canvas.format = int32_t(m_source.integer(node, "format", 2, 2, 4));
  if (canvas.format == 3) m_source.fail(node, "'format' must be 2 or 4");
  if (sized) {
    // Floored instead of truncated, so a position moving through zero steps evenly: -2.5 becomes
    // -3. The fraction is dropped from the canvas origin only; shapes keep their own fractional
    // coordinates.
    canvas.x = std::floor(num(node, "x", 0));
    canvas.y = std::floor(num(node, "y", 0));
    // Read as whole numbers and not through num, so the size can't vary over the frames with a..b.
    canvas.width = int32_t(m_source.integer(node, "width", 0, 1, kMaxSide, true));
    canvas.height = int32_t(m_source.integer(node, "height", 0, 1, kMaxSide, true));
    canvas.allocate();
  }
  canvas.rotate = num(node, "rotate", 0);
  canvas.pivotX = num(node, "pivot-x", 0);
  canvas.pivotY = num(node, "pivot-y", 0);
  return canvas;
}

// Document order is drawing order. A shape covers what came before it, and a blur or noise changes
// only what is already on the canvas, leaving later shapes untouched.
void Compiler::drawLayer(const pugi::xml_node& node, Canvas& canvas) {
  for (const pugi::xml_node& child : node.children()) {
    if (child.type() == pugi::node_comment) continue;
    if (child.type() != pugi::node_element) m_source.fail(node, "only shapes and effects belong here");
    const std::string tag = child.name();
    if (tag == "blur") blur(child, canvas);
    else if (tag == "noise") noise(child, canvas);
    else shape(child, canvas);
  }
}

// A tag that isn't in the table passes without a word; shape reports it in its last branch. A new
// shape therefore needs an entry here as well as a branch there, or its attributes go unchecked.
void Compiler::checkShapeAttributes(const pugi::xml_node& node) const {
  static const std::vector<std::pair<std::string, std::vector<std::string>>> kShapes = {
      {"rect", {"x", "y", "width", "height", "radius"}}, {"ellipse", {"cx", "cy", "r", "rx", "ry"}},
      {"ring", {"cx", "cy", "r", "inner"}},               {"arc", {"cx", "cy", "r", "width", "from", "to"}},
      {"path", {"d"}},                                    {"line", {"points", "width"}},
      {"text", {"face", "size", "x", "y", "spacing"}}};
  static const std::vector<std::string> kPaint = {"shade",    "shade2", "color", "color2",   "gradient",
                                                  "radial",   "opacity", "opacity2", "mode", "fill-rule"};
  for (const auto& [tag, own] : kShapes) {
    if (tag != node.name()) continue;
    for (const pugi::xml_attribute& a : node.attributes()) {
      const std::string name = a.name();
      if (std::find(own.begin(), own.end(), name) == own.end() && std::find(kPaint.begin(), kPaint.end(), name) == kPaint.end())
        m_source.fail(node, "unknown attribute '" + name + "'");
    }
    const std::string mode = node.attribute("mode").value(), rule = node.attribute("fill-rule").value();
    if (!mode.empty() && mode != "erase") m_source.fail(node, "'mode' must be erase when given");
    if (!rule.empty() && rule != "evenodd" && rule != "nonzero") m_source.fail(node, "'fill-rule' must be nonzero or evenodd");
  }
}

void Compiler::shape(const pugi::xml_node& node, Canvas& canvas) {
  const std::string tag = node.name();
  checkShapeAttributes(node);
  Polygon polygon;
  bool evenOdd = std::string_view(node.attribute("fill-rule").value()) == "evenodd";
  try {
    if (tag == "rect") {
      polygon.push_back(roundedRectContour(num(node, "x", 0, true), num(node, "y", 0, true), num(node, "width", 0, true),
                                           num(node, "height", 0, true), num(node, "radius", 0)));
    } else if (tag == "ellipse") {
      // r is the default for both radii, so rx or ry alone can override one axis.
      const double r = num(node, "r", 0);
      polygon.push_back(ellipseContour(num(node, "cx", 0, true), num(node, "cy", 0, true), num(node, "rx", r),
                                       num(node, "ry", r)));
    } else if (tag == "ring") {
      const double cx = num(node, "cx", 0, true), cy = num(node, "cy", 0, true);
      polygon.push_back(ellipseContour(cx, cy, num(node, "r", 0, true), num(node, "r", 0, true)));
      polygon.push_back(ellipseContour(cx, cy, num(node, "inner", 0, true), num(node, "inner", 0, true)));
      // Under the even-odd rule the inner ellipse cuts a hole whichever way the two contours run.
      // It overrides any fill-rule on the node.
      evenOdd = true;
    } else if (tag == "arc") {
      polygon.push_back(arcBandContour(num(node, "cx", 0, true), num(node, "cy", 0, true), num(node, "r", 0, true),
                                       num(node, "width", 0, true), num(node, "from", 0, true), num(node, "to", 0, true)));
    } else if (tag == "path") {
      polygon = parsePath(m_source.text(node, "d"));
    } else if (tag == "line") {
      std::vector<Point> points;
      std::string list = m_source.text(node, "points");
      // Commas become blanks, so "0,0 10,5" and "0 0 10 5" read the same.
      std::replace(list.begin(), list.end(), ',', ' ');
      std::istringstream in(list);
      double x = 0, y = 0;
      while (in >> x >> y) points.push_back({x, y});
      if (points.size() < 2 || !in.eof()) m_source.fail(node, "'points' needs two or more pairs x,y");
      polygon = strokePolyline(points, num(node, "width", 0, true));
    } else if (tag == "text") {
      polygon = text(node, canvas);
    } else {
      m_source.fail(node, "unknown shape or effect");
    }
  } catch (const ToolError& e) {
    // An error from m_source.fail already begins with the source name and a line, and passes on
    // unchanged. Other ToolErrors, such as those of the geometry helpers, carry no position and
    // get this node's.
    if (std::string_view(e.what()).rfind(m_source.name() + ":", 0) == 0) throw;
    m_source.fail(node, e.what());
  }
  // text maps its points while it walks the outlines; mapping them again would shift and rotate
  // them twice.
  if (tag != "text")
    for (Contour& c : polygon)
      for (Point& p : c) p = canvas.map(p);
  paint(node, canvas, fillCoverage(polygon, evenOdd, canvas.width, canvas.height));
}

Polygon Compiler::text(const pugi::xml_node& node, const Canvas& canvas) {
  const std::string face = m_source.text(node, "face");
  if (face.find('/') != std::string::npos) m_source.fail(node, "'face' must be a file name in the face folder");
  const std::string path = m_faceDir + "/" + face;
  // Built inside the try so that an unreadable typeface is reported at this node, yet kept outside
  // it because the face is used to the end of the method.
  std::unique_ptr<FreeTypeFace> holder;
  try {
    holder = std::make_unique<FreeTypeFace>(path);
  } catch (const ToolError& e) {
    m_source.fail(node, e.what());
  }
  FT_Face ftFace = holder->get();
  const double size = num(node, "size", 0, true);
  if (size <= 0 || size > kMaxSide) m_source.fail(node, "'size' must be above 0");
  // At 72 dpi the size is in pixels.
  FT_Set_Char_Size(ftFace, 0, FT_F26Dot6(std::lround(size * 64)), 72, 72);
  const std::string content = node.child_value();
  double penX = num(node, "x", 0, true);
  const double baseline = num(node, "y", 0, true);
  const double spacing = num(node, "spacing", 0);

  // The state FreeType hands back to each callback through its void pointer. The callbacks are
  // lambdas without captures, as only those convert to the plain function pointers FreeType takes.
  struct Walk {
    Polygon* polygon;
    const Canvas* canvas;
    double penX, baseline;
    Point last;
    // Outline coordinates are 26.6 fixed point with y upwards, hence the division by 64 and the
    // subtraction from the baseline.
    Point at(const FT_Vector* v) const { return canvas->map({penX + v->x / 64.0, baseline - v->y / 64.0}); }
  };
  Polygon polygon;
  Walk walk{&polygon, &canvas, 0, baseline, {}};
  FT_Outline_Funcs funcs{};
  funcs.move_to = [](const FT_Vector* to, void* u) {
    auto* w = static_cast<Walk*>(u);
    w->last = w->at(to);
    // Each move_to opens a new contour, and the other callbacks extend the last one. FreeType
    // starts every contour with it, so back() has something to return.
    w->polygon->push_back({w->last});
    return 0;
  };
  funcs.line_to = [](const FT_Vector* to, void* u) {
    auto* w = static_cast<Walk*>(u);
    w->last = w->at(to);
    w->polygon->back().push_back(w->last);
    return 0;
  };
  funcs.conic_to = [](const FT_Vector* c, const FT_Vector* to, void* u) {
    auto* w = static_cast<Walk*>(u);
    const Point p2 = w->at(to);
    // The curve starts at last, so last may move to the end point only after the flattening.
    flattenQuadratic(w->polygon->back(), w->last, w->at(c), p2);
    w->last = p2;
    return 0;
  };
  funcs.cubic_to = [](const FT_Vector* c1, const FT_Vector* c2, const FT_Vector* to, void* u) {
    auto* w = static_cast<Walk*>(u);
    const Point p3 = w->at(to);
    flattenCubic(w->polygon->back(), w->last, w->at(c1), w->at(c2), p3);
    w->last = p3;
    return 0;
  };
  for (unsigned char ch : content) {
    // Each byte is passed to FreeType as a character code, which holds for ASCII but not for the
    // bytes of a longer UTF-8 sequence.
    if (ch < 0x20 || ch > 0x7E) m_source.fail(node, "the text must be printable ASCII");
    if (FT_Load_Char(ftFace, ch, FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) ||
        ftFace->glyph->format != FT_GLYPH_FORMAT_OUTLINE)
      m_source.fail(node, "the typeface cannot give an outline for '" + std::string(1, char(ch)) + "'");
    walk.penX = penX;
    FT_Outline_Decompose(&ftFace->glyph->outline, &funcs, &walk);
    // The advance is 16.16 fixed point and unhinted, so fractions add up instead of being rounded
    // per letter: 688128 is 10.5 pixels, and with spacing 1 the pen moves by 11.5.
    penX += ftFace->glyph->linearHoriAdvance / 65536.0 + spacing;
  }
  return polygon;
}

void Compiler::paint(const pugi::xml_node& node, Canvas& canvas, const std::vector<float>& cover) {
  const bool erase = std::string_view(node.attribute("mode").value()) == "erase";
  const double opacity = std::clamp(num(node, "opacity", 1.0), 0.0, 1.0);
  // opacity2 falls back to opacity, as shade2 and color2 fall back to the first shade or colour,
  // so a shape without second values is painted evenly.
  const double opacity2 = std::clamp(num(node, "opacity2", opacity), 0.0, 1.0);
  float from[3] = {255, 255, 255}, to[3];
  if (canvas.format == 2) {
    if (node.attribute("color") || node.attribute("color2")) m_source.fail(node, "a shade layer takes 'shade', not 'color'");
    from[0] = float(std::clamp(num(node, "shade", 255), 0.0, 255.0));
    // Only index 0 of to is set in a shade layer. The loops below stop at channels(), which is 1
    // here, and so don't read the others.
    to[0] = float(std::clamp(num(node, "shade2", from[0]), 0.0, 255.0));
  } else {
    if (node.attribute("shade") || node.attribute("shade2")) m_source.fail(node, "a colour layer takes 'color', not 'shade'");
    if (node.attribute("color")) color(node, "color", from);
    std::copy(from, from + 3, to);
    if (node.attribute("color2")) color(node, "color2", to);
  }
  // Gradient position of a canvas pixel: 0 at the start, 1 at the end.
  std::vector<double> g;
  int kind = 0;
  // When both attributes are given, gradient wins and radial is not read.
  if (node.attribute("gradient")) {
    g = nums(node, "gradient", 4);
    kind = 1;
  } else if (node.attribute("radial")) {
    g = nums(node, "radial", 3);
    kind = 2;
  }
  // The gradient's points go through the same mapping as the shape, so the gradient turns and
  // moves with it.
  const Point a = kind ? canvas.map({g[0], g[1]}) : Point{}, b = kind == 1 ? canvas.map({g[2], g[3]}) : Point{};
  const double len2 = kind == 1 ? (b.x - a.x) * (b.x - a.x) + (b.y - a.y) * (b.y - a.y) : 0;
  const int channels = canvas.channels();
  for (int32_t y = 0; y < canvas.height; ++y) {
    for (int32_t x = 0; x < canvas.width; ++x) {
      const size_t i = size_t(y) * size_t(canvas.width) + size_t(x);
      if (cover[i] <= 0.0f) continue;
      double t = 0.0;
      const double px = x + 0.5, py = y + 0.5;
      // Projects the pixel's centre on the line from a to b. From (0, 0) to (0, 10), row 2 has its
      // centre at 2.5 and gets t = 0.25; going from shade 255 to 55 it is painted 205. A gradient
      // of zero length leaves t at 0, the first colour.
      if (kind == 1 && len2 > 0) t = ((px - a.x) * (b.x - a.x) + (py - a.y) * (b.y - a.y)) / len2;
      if (kind == 2 && g[2] > 0) t = std::hypot(px - a.x, py - a.y) / g[2];
      t = std::clamp(t, 0.0, 1.0);
      const float as = float(cover[i] * (opacity + (opacity2 - opacity) * t));
      if (as <= 0.0f) continue;
      if (erase) {
        // Alpha and values shrink by the same factor, so what remains keeps its shade. Colours on
        // an erasing shape have no effect; opacity and the gradient do.
        canvas.alpha[i] *= 1.0f - as;
        for (int c = 0; c < channels; ++c) canvas.value[c][i] *= 1.0f - as;
        continue;
      }
      for (int c = 0; c < channels; ++c) {
        const float v = float(from[c] + (to[c] - from[c]) * t);
        // Source-over on values weighted by alpha. Shade 200 at 0.5 on an empty pixel gives value
        // 100 and alpha 0.5, which makeLayer divides back to 200; on opaque shade 100 it gives
        // value 150 and alpha 1.
        canvas.value[c][i] = v * as + canvas.value[c][i] * (1.0f - as);
      }
      canvas.alpha[i] = as + canvas.alpha[i] * (1.0f - as);
    }
  }
}

void Compiler::blur(const pugi::xml_node& node, Canvas& canvas) {
  m_source.onlyAttributes(node, {"radius"});
  const int32_t r = int32_t(std::lround(num(node, "radius", 0, true)));
  if (r < 0 || r > 256) m_source.fail(node, "'radius' must be 0 to 256");
  if (r == 0) return;
  const int32_t w = canvas.width, h = canvas.height;
  std::vector<float> tmp(canvas.alpha.size());
  // Three box passes each way approach a Gaussian; alpha and the weighted
  // values blur alike, so colours stay where their alpha goes.
  auto boxPass = [&](std::vector<float>& plane) {
    for (int pass = 0; pass < 3; ++pass) {
      // A running sum over 2r + 1 pixels, so the cost doesn't grow with the radius. Pixels beyond
      // the edge count as 0 while the divisor stays the same, which fades the picture towards the
      // canvas edge. With r = 1 the row 0, 3, 0 becomes 1, 1, 1.
      for (int32_t y = 0; y < h; ++y) {
        double sum = 0;
        for (int32_t x = -r; x <= r; ++x) sum += (x >= 0 && x < w) ? plane[size_t(y) * w + x] : 0.0;
        for (int32_t x = 0; x < w; ++x) {
          tmp[size_t(y) * w + x] = float(sum / (2 * r + 1));
          const int32_t out = x - r, in = x + r + 1;
          if (out >= 0) sum -= plane[size_t(y) * w + out];
          if (in < w) sum += plane[size_t(y) * w + in];
        }
      }
      // The columns read the finished rows from tmp and write back to plane, so neither loop reads
      // values it has already overwritten.
      for (int32_t x = 0; x < w; ++x) {
        double sum = 0;
        for (int32_t y = -r; y <= r; ++y) sum += (y >= 0 && y < h) ? tmp[size_t(y) * w + x] : 0.0;
        for (int32_t y = 0; y < h; ++y) {
          plane[size_t(y) * w + x] = float(sum / (2 * r + 1));
          const int32_t out = y - r, in = y + r + 1;
          if (out >= 0) sum -= tmp[size_t(out) * w + x];
          if (in < h) sum += tmp[size_t(in) * w + x];
        }
      }
    }
  };
  boxPass(canvas.alpha);
  for (int c = 0; c < canvas.channels(); ++c) boxPass(canvas.value[c]);
}

void Compiler::noise(const pugi::xml_node& node, Canvas& canvas) {
  m_source.onlyAttributes(node, {"seed", "amount"});
  uint32_t state = uint32_t(m_source.integer(node, "seed", 1, 0, 0xFFFFFFFF)) * 2654435761u + 1u;
  const double amount = num(node, "amount", 0, true);
  for (size_t i = 0; i < canvas.alpha.size(); ++i) {
    // Unsigned arithmetic wraps, so a seed gives the same sequence everywhere. The state advances
    // for transparent pixels too, which ties the pattern to seed and pixel index and not to what
    // was drawn.
    state = state * 1664525u + 1013904223u;
    // The upper 24 bits give a fraction from 0 to just below 1, so amount 20 shifts by -10 to just
    // under 10. One shift serves all channels of a pixel.
    const float d = float((double(state >> 8) / double(1u << 24) - 0.5) * amount);
    // The shift is weighted by alpha like the values themselves, and the upper bound 255 * alpha
    // keeps the divided result within a byte. A fully transparent pixel stays at 0.
    for (int c = 0; c < canvas.channels(); ++c)
      canvas.value[c][i] = std::clamp(canvas.value[c][i] + d * canvas.alpha[i], 0.0f, 255.0f * canvas.alpha[i]);
  }
}

CImageLayer* Compiler::makeLayer(const pugi::xml_node& node, const Canvas& canvas, int32_t x0, int32_t y0, int32_t w,
                                 int32_t h, bool autocrop) {
  // Also used for cropping, so pixels whose alpha rounds to the byte 0 count as empty there.
  auto alphaAt = [&](int32_t x, int32_t y) {
    return int32_t(std::lround(canvas.alpha[size_t(y) * canvas.width + x] * 255.0f));
  };
  if (autocrop) {
    // Starts as an inverted box that the first visible pixel replaces; right stays -1 when there
    // is none.
    int32_t left = w, top = h, right = -1, bottom = -1;
    for (int32_t y = y0; y < y0 + h; ++y)
      for (int32_t x = x0; x < x0 + w; ++x)
        if (alphaAt(x, y) > 0) {
          left = std::min(left, x);
          right = std::max(right, x);
          top = std::min(top, y);
          bottom = std::max(bottom, y);
        }
    if (right < 0) {
      // A layer without a visible pixel keeps one transparent pixel, so its size is never zero.
      w = h = 1;
    } else {
      x0 = left;
      y0 = top;
      w = right - left + 1;
      h = bottom - top + 1;
    }
  }
  // The format number is also the bytes per pixel: 2 for shade and alpha, 4 for colour and alpha.
  const int32_t bytes = canvas.format;
  std::vector<uint8_t> raw(size_t(w) * size_t(h) * size_t(bytes));
  for (int32_t y = 0; y < h; ++y) {
    for (int32_t x = 0; x < w; ++x) {
      const size_t i = size_t(y0 + y) * canvas.width + size_t(x0 + x);
      uint8_t* p = &raw[(size_t(y) * w + x) * bytes];
      const int32_t a = alphaAt(x0 + x, y0 + y);
      const float at = canvas.alpha[i];
      // Divides the alpha weight out again. Testing the rounded alpha first avoids dividing by
      // zero and leaves invisible pixels at 0.
      auto value = [&](int c) { return uint8_t(a > 0 ? std::clamp(std::lround(canvas.value[c][i] / at), 0L, 255L) : 0); };
      if (bytes == 2) {
        p[0] = value(0);
        p[1] = uint8_t(a);
      } else {
        p[0] = value(2); // blue, green, red, alpha
        p[1] = value(1);
        p[2] = value(0);
        p[3] = uint8_t(a);
      }
    }
  }
  auto* layer = new CImageLayer;
  const int32_t colorSlot = int32_t(m_source.integer(node, "color", 0, 0, 2));
  // A cropped layer keeps its pixels where they were; a frame piece is placed
  // by the frame, from its own corner.
  layer->setup(colorSlot, w, h, int32_t(canvas.x) + (autocrop ? x0 : 0), int32_t(canvas.y) + (autocrop ? y0 : 0),
               int32_t(m_source.integer(node, "extra-width", 0, -kMaxSide, kMaxSide)),
               int32_t(m_source.integer(node, "extra-height", 0, -kMaxSide, kMaxSide)),
               int32_t(m_source.integer(node, "anchors", 0, 0, 0x7FFF)), canvas.format,
               int32_t(m_source.integer(node, "fill", -1, -1, 255)), raw.data(), bytes * 8, kScale, 0.0);
  // raw ends with this method, so the layer gets its own copy. It holds at least one pixel, as no
  // path above allows an empty size.
  layer->ownPixels.allocate(uint32_t(raw.size()));
  std::memcpy(layer->ownPixels.getData(), raw.data(), raw.size());
  return layer;
}

} // namespace

std::vector<uint8_t> compileImageSet(const std::string& sourceName, std::string_view xml, const std::string& faceDir) {
  // A new Compiler for each call, so slots and ranges of one set don't reach the next.
  Compiler compiler(sourceName, xml, faceDir);
  return compiler.run();
}

} // namespace zel::tools
