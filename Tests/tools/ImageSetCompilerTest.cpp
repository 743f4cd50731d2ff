// The image-set compiler: coverage of flattened shapes against their exact
// areas, errors naming file and line, and the same bytes every time.

#include <gtest/gtest.h>

#include <cmath>
#include <numeric>
#include <string>
#include <vector>

#include "Core/CByteBuffer.h"
#include "Other/CImage.h"
#include "Other/CImageLayer.h"
#include "Other/CImageSet.h"
#include "common/ToolError.h"
#include "isetc/ImageSetCompiler.h"
#include "isetc/Raster.h"

namespace zel::tools {
namespace {

constexpr double kPi = 3.14159265358979323846;

// The start value 0.0 makes the sum run in double; an integer 0 would cut off the fraction at each
// step.
double area(const std::vector<float>& cover) { return std::accumulate(cover.begin(), cover.end(), 0.0); }

TEST(ImageSetCompiler, DiscsCoverTheirArea) {
  for (double r : {2.0, 2.5, 3.7, 5.0, 8.25, 13.0, 21.5, 34.0, 60.0}) {
    SCOPED_TRACE(r);
    // Leaves room around the disc so that nothing is clipped. For r = 2.5 the side is 5 + 4 = 9
    // and the centre's x is 4.8, so the disc spans 2.3 to 7.3.
    const int32_t side = int32_t(std::ceil(2 * r)) + 4;
    // Off the pixel grid, so that no symmetry hides an error.
    const std::vector<float> cover = fillCoverage({ellipseContour(side / 2.0 + 0.3, side / 2.0 + 0.15, r, r)}, false, side, side);
    EXPECT_NEAR(area(cover), kPi * r * r, kPi * r * r * 0.005);
  }
}

TEST(ImageSetCompiler, FractionalRectangleEdgesAreExact) {
  // Edges on quarters of a pixel: the partial columns and rows hold exactly
  // the covered part, to FreeType's 8-bit coverage.
  const std::vector<float> cover = fillCoverage({roundedRectContour(1.25, 2.5, 3.5, 2.75, 0)}, false, 8, 8);
  // The rectangle runs from 1.25 to 4.75 across and from 2.5 to 5.25 down. Pixel (1, 2) is thus
  // covered for 0.75 of its width and 0.5 of its height, and pixel (4, 5) for 0.75 by 0.25.
  // Columns 0 and 5 and row 6 lie outside and must stay empty.
  const struct {
    int32_t x, y;
    double expected;
  } cases[] = {{1, 2, 0.75 * 0.5}, {2, 2, 0.5},  {4, 2, 0.75 * 0.5}, {2, 3, 1.0}, {4, 4, 0.75},
               {2, 5, 0.25},       {4, 5, 0.75 * 0.25}, {0, 3, 0.0}, {5, 3, 0.0}, {2, 6, 0.0}, {3, 4, 1.0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y));
    // The coverage is stored row by row, 8 values to a row, so pixel (4, 5) is at index 44.
    EXPECT_NEAR(cover[size_t(c.y) * 8 + size_t(c.x)], c.expected, 1.5 / 255.0);
  }
  // Each of the 12 partial pixels within the tolerance above.
  EXPECT_NEAR(area(cover), 3.5 * 2.75, 12 * 1.5 / 255.0);
}

TEST(ImageSetCompiler, RingsStrokesAndPathsFill) {
  // A ring is the difference of its discs; a stroke's overlapping pieces
  // count once; a closed path of a square covers it.
  const double ring = area(fillCoverage({ellipseContour(20, 20, 15, 15), ellipseContour(20, 20, 10, 10)}, true, 40, 40));
  // The flag passed to fillCoverage decides what happens where contours overlap. With true the
  // area inside both discs stays empty, as a ring needs; with false it stays filled, so the pieces
  // of the stroke below do not cancel each other.
  EXPECT_NEAR(ring, kPi * (225 - 100), kPi * 125 * 0.005);
  const double stroke = area(fillCoverage(strokePolyline({{5, 20}, {20, 20}, {35, 20}}, 4), false, 40, 40));
  // The line is 30 long and 4 wide, and its two round ends add up to one disc of radius 2: 120 + 4
  // * pi, about 132.6. The middle point splits it into two segments that meet at x = 20.
  EXPECT_NEAR(stroke, 30 * 4 + kPi * 4, 0.5);
  // The square's edges lie on whole pixels, so there is no partial coverage and the tolerance can
  // be tight.
  EXPECT_NEAR(area(fillCoverage(parsePath("M 2 2 L 12 2 L 12 12 L 2 12 Z"), false, 16, 16)), 100.0, 0.01);
  // A point with its second number missing is an error, and so is a path that draws before any M
  // has set a starting point.
  EXPECT_THROW(parsePath("M 2 2 L 12"), ToolError);
  EXPECT_THROW(parsePath("L 2 2"), ToolError);
}

// Runs the whole compiler, so errors found after the XML is parsed are caught too. A set that
// compiles gives an empty string, which fails the prefix check below.
std::string imageSetErrorOf(const std::string& xml) {
  try {
    compileImageSet("set.xml", xml, ZEL_FONT_FACE_DIR);
  } catch (const ToolError& e) {
    return e.what();
  }
  return "";
}

TEST(ImageSetCompiler, ErrorsNameFileAndLine) {
  // The faulty element is mostly put on a later line than the root, so that a line number stuck at
  // 1 would be noticed. In the last row the first image takes slot 3, so the next free one is 4: a
  // slot may skip ahead but not go back.
  const struct {
    const char* xml;
    const char* error;
  } cases[] = {
      {"<imageset>\n<image>", "set.xml:2: "},
      {"<fonts/>", "set.xml:1: <fonts>: the root must be <imageset>"},
      {"<imageset>\n<image/>\n</imageset>", "set.xml:2: <image>: an image without layers"},
      {"<imageset>\n<image><layer width='4'/></image></imageset>", "set.xml:2: <layer>: attribute 'height' missing"},
      {"<imageset>\n<image><layer width='4' height='4'>\n<circle/></layer></image></imageset>",
       "set.xml:3: <circle>: unknown shape or effect"},
      {"<imageset><image><layer width='4' height='4'>\n<rect x='0' y='0' width='a' height='1'/></layer></image></imageset>",
       "set.xml:2: <rect>: 'a' of 'width' is not a number or a range a..b"},
      {"<imageset><image><layer width='4' height='4'>\n<path d='M 0 0 L 1'/></layer></image></imageset>",
       "set.xml:2: <path>: path: a number expected"},
      {"<imageset><image><layer width='4' height='4'>\n<rect x='0' y='0' width='1' height='1' color='#fff'/></layer></image></imageset>",
       "set.xml:2: <rect>: a shade layer takes 'shade', not 'color'"},
      {"<imageset><image><layer width='4' height='4' format='4'>\n<rect x='0' y='0' width='1' height='1' color='#ffg000'/></layer></image></imageset>",
       "set.xml:2: <rect>: 'color' must be #rrggbb"},
      {"<imageset><image><layer width='4' height='4'>\n<rect x='0' y='0' width='1' height='1' radius='1' rx='2'/></layer></image></imageset>",
       "set.xml:2: <rect>: unknown attribute 'rx'"},
      {"<imageset>\n<image><layer width='5000' height='4'/></image></imageset>",
       "set.xml:2: <layer>: '5000' of 'width' is not a whole number from 1 to 2048"},
      {"<imageset><range name='A'><image><layer width='1' height='1'/></image></range>\n<range name='A' first='0' last='0'/></imageset>",
       "set.xml:2: <range>: range 'A' given twice"},
      {"<imageset>\n<range name='A'/></imageset>", "set.xml:2: <range>: a range without images"},
      {"<imageset>\n<frames count='0'/></imageset>", "set.xml:2: <frames>: '0' of 'count' is not a whole number"},
      {"<imageset><image><layer width='4' height='4'>\n<text face='../x.ttf' size='4' x='0' y='0'>A</text></layer></image></imageset>",
       "set.xml:2: <text>: 'face' must be a file name in the face folder"},
      {"<imageset><image slot='3'><layer width='1' height='1'/></image>\n<image slot='2'><layer width='1' height='1'/></image></imageset>",
       "set.xml:2: <image>: '2' of 'slot' is not a whole number from 4"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.xml);
    const std::string error = imageSetErrorOf(c.xml);
    // Matches at the start of the message only, so the file and line must come first.
    EXPECT_EQ(error.rfind(c.error, 0), 0u) << error;
  }
}

// The order fixes the slots that the test below reads: the knob is image 0, the pointer's three
// frames are 1 to 3, the nine frame pieces 4 to 12 and the text image 13. Adding or moving an
// image here shifts those numbers.
const char* const kSample = R"(<imageset>
  <range name="Knob">
    <image><layer x="-10" y="-10" width="20" height="20"><ellipse cx="0" cy="0" r="8" shade="200" shade2="60" gradient="0 -8 0 8"/></layer></image>
  </range>
  <range name="Pointer">
    <frames count="3"><image><layer color="2" x="-10" y="-10" width="20" height="20" rotate="-135..135" autocrop="true">
      <line points="0,0 0,-8" width="2" shade="255"/></layer></image></frames>
  </range>
  <frame9 size="4" center="2"><layer format="4"><rect x="0" y="0" width="10" height="10" radius="3" color="#336699"/><blur radius="1"/></layer></frame9>
  <image><layer format="4" x="0" y="0" width="40" height="20"><text face="DejaVuSans.ttf" size="14" x="1" y="15" color="#ffffff">Ab</text><noise seed="4" amount="20"/></layer></image>
</imageset>)";

TEST(ImageSetCompiler, SourceMakesTheSetTheSameEveryTime) {
  const std::vector<uint8_t> bytes = compileImageSet("set.xml", kSample, ZEL_FONT_FACE_DIR);
  // The sample includes noise, so equal bytes also show that the noise repeats for the same seed.
  EXPECT_EQ(compileImageSet("set.xml", kSample, ZEL_FONT_FACE_DIR), bytes);

  CByteBuffer stored(int32_t(bytes.size()));
  std::copy(bytes.begin(), bytes.end(), stored.getData());
  CImageSet set;
  // Null means the set loaded; the checks below would have nothing to read otherwise.
  ASSERT_EQ(set.loadFromMemory(stored), nullptr);
  EXPECT_EQ(set.images.count, 1 + 3 + 9 + 1);
  EXPECT_EQ(set.findRange(CString("Pointer")), 1);
  // The last slot is inclusive: three frames starting at 1 end at 3.
  EXPECT_EQ(set.ranges.find(CString("Pointer"))->value.last, 3);
  const CImageLayer& knob = *set.getImage(0)->layers[0];
  // The ellipse has a radius of 8 in a box reaching 10 each way. Without autocrop the layer keeps
  // the declared box, so offset and width come back as written.
  EXPECT_EQ(knob.xOffset, -10);
  EXPECT_EQ(knob.width, 20);
  // The knob's layer gives neither a format nor a scale, so these two are the defaults.
  EXPECT_EQ(knob.format, 2);
  EXPECT_EQ(knob.scale, 2.0);
  // The pointer turned to the lower left is cropped to its pixels there.
  const CImageLayer& pointer = *set.getImage(1)->layers[0];
  EXPECT_EQ(pointer.colorSlot, 2);
  // The line points straight up for 8 units. Turned by -135 degrees its tip is near (-5.7, 5.7),
  // so the cropped layer starts left of -4 and not far above 0. Uncropped, it would start at -10
  // both ways and be 20 wide.
  EXPECT_LT(pointer.xOffset, -4);
  EXPECT_GT(pointer.yOffset, -3);
  EXPECT_LT(pointer.width, 10);
  // The frame's corner and edge pieces.
  EXPECT_EQ(set.getImage(4 + 6)->layers[0]->width, 4);
  // The 10 wide rectangle is cut into columns of 4, 2 and 4 by size and center. This piece comes
  // from the middle column, the one checked before it from an outer one.
  EXPECT_EQ(set.getImage(4 + 3)->layers[0]->width, 2);
  // The pieces keep the format of the layer they are cut from.
  EXPECT_EQ(set.getImage(4 + 8)->layers[0]->format, 4);
  EXPECT_EQ(set.getImage(4 + 0)->layers[0]->xOffset, 0);
}

} // namespace
} // namespace zel::tools
