// The font and image-set resource objects of the shared data: fonts by
// style slot, image sets kept or replaced by "file", and images found by
// path and range.

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "Core/CEventRegistry.h"
#include "Other/CFont.h"
#include "Other/CImage.h"
#include "Other/CImageLayer.h"
#include "Other/CImageSet.h"
#include "Support/ConsoleCapture.h"
#include "Support/DataSetLoad.h"
#include "Support/ObjectTree.h"
#include "Support/TempDir.h"
#include "UI/Resources/CFontObject.h"
#include "UI/Resources/CImageSetObject.h"
#include "UICreatorTable.h"

namespace zel {
namespace {

// Saves small font and image-set files to a temporary directory, loads XML naming them into an
// object tree, and checks what the resource objects then hold. Each file carries a mark that a
// load brings back, a font its height and an image its pixel value, so a check can tell which one
// it got. The tree's root is also made the shared root, because findImageSetImage takes only a
// path, with no tree to search. The files must be written before the XML that names them is
// loaded.
CImage* oneLayerImage(uint8_t value) {
  auto* image = new CImage;
  auto* layer = new CImageLayer;
  const uint8_t pixels[4] = {value, value, value, value};
  layer->setup(0, 2, 2, 0, 0, 0, 0, 0, 1, -1, pixels, 8, 2.0, 0.0);
  // The local array ends with this function while the image is saved later, so the layer gets its
  // own four bytes.
  layer->ownPixels.allocate(4);
  std::memcpy(layer->ownPixels.getData(), pixels, 4);
  image->layers.add(layer);
  return image;
}

// Files the objects load: fonts told apart by their height, sets by the
// value of their pixels.
class ResourceFiles {
public:
  // The height is the mark heightOf reads back after a load. A failed save is reported here but
  // does not stop the test, so the load that follows may fail as well.
  std::string font(const char* name, double height) {
    CFont font;
    font.setImage('x', oneLayerImage(1));
    font.height = height;
    const std::string path = m_dir / name;
    EXPECT_EQ(font.saveToFile(CString(path.c_str())), nullptr);
    return path;
  }
  // Images 0 to count - 1, each of the pixel value 10 + n; the range "R"
  // starts at rangeFirst.
  std::string set(const char* name, int32_t count, int32_t rangeFirst) {
    CImageSet set;
    for (int32_t n = 0; n < count; ++n) set.setImage(n, oneLayerImage(uint8_t(10 + n)));
    // Each range covers a single image. rangeFirst may lie past the last image, as with 7 in a set
    // of two, which gives a range that names no image.
    set.ranges.findOrInsert(CString("R"))->value = {rangeFirst, rangeFirst};
    // "Gap" is image 1, pixel value 11, whatever rangeFirst is.
    set.ranges.findOrInsert(CString("Gap"))->value = {1, 1};
    const std::string path = m_dir / name;
    EXPECT_EQ(set.saveToFile(CString(path.c_str())), nullptr);
    return path;
  }
  // Nothing writes this name into the directory, so loading it has to fail.
  std::string missing() const { return m_dir / "missing.is"; }

private:
  test::TempDir m_dir;
};

class ResourceTree {
public:
  ResourceTree() : root(new CEventRegistry()), m_shared(root.get()) { test::registerOnce(g_uiCreatorTable); }
  // Returns the text of the load's error, or an empty string when it succeeded.
  std::string load(const std::string& xml) {
    return test::takeAllLines(test::loadBytes(root.get(), test::compileText(xml), true));
  }
  // Null when the path leads to an object of another class, so callers check it before use.
  CFontObject* font(const char* path) { return dynamic_cast<CFontObject*>(root->findObject(CString(path))); }
  CImageSetObject* set(const char* path) { return dynamic_cast<CImageSetObject*>(root->findObject(CString(path))); }

  test::RootObject root;

private:
  // Declared after root, so it is built from a finished root and destroyed before that root goes.
  test::SharedRootScope m_shared;
};

// An empty slot gives -1, which is distinct from 0, the height expected of a font object whose
// file could not be read.
double heightOf(CFontObject* object, int32_t style) {
  const CFont* font = object->getFont(style);
  return font ? font->height : -1.0;
}

// The expected heights show the slot order: bold 0, bold-italic 1, italic 2, regular 3,
// superscript 4. In the first case regular has height 1.0 and bold 2.0, hence 2.0 in slot 0 and
// 1.0 in slot 3. A failing child ends the filling: the italic behind the unknown 'Bold' is
// expected to leave slot 2 empty.
TEST(CFontObject, StylesFillTheirSlots) {
  ResourceFiles files;
  const std::string a = files.font("a.fnt", 1.0), b = files.font("b.fnt", 2.0), c = files.font("c.fnt", 3.0);
  struct Case {
    const char* name;
    std::string children;
    const char* error; // start of the load's error, null for none
    double heights[5]; // -1: no font in the slot
  } cases[] = {
      {"regular and bold",
       "<core:object name='regular' is-font-style='true' file='" + a + "'/><core:object name='bold' is-font-style='true' file='" +
           b + "'/>",
       nullptr, {2.0, -1, -1, 1.0, -1}},
      {"two regular: the second stays",
       "<core:object name='regular' is-font-style='true' file='" + a + "'/><core:object name='regular' is-font-style='true' file='" +
           c + "'/>",
       nullptr, {-1, -1, -1, 3.0, -1}},
      {"children without is-font-style are ignored",
       "<core:object name='Bogus' file='" + a + "'/><core:object name='italic' file='" + a +
           "'/><core:object name='superscript' is-font-style='true' file='" + b + "'/>",
       nullptr, {-1, -1, -1, -1, 2.0}},
      {"a name differing in case is unknown",
       "<core:object name='regular' is-font-style='true' file='" + a + "'/><core:object name='Bold' is-font-style='true' file='" +
           b + "'/><core:object name='italic' is-font-style='true' file='" + c + "'/>",
       "Unknown font style 'Bold'.", {-1, -1, -1, 1.0, -1}},
      {"a font that cannot be read",
       "<core:object name='bold-italic' is-font-style='true' file='" + b +
           "'/><core:object name='italic' is-font-style='true' file='" + files.missing() + "'/>",
       "", {-1, 2.0, 0.0, -1, -1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new tree for each case keeps fonts of an earlier case out of the slots.
    ResourceTree tree;
    const std::string error = tree.load("<data-set><font name='f'>" + c.children + "</font></data-set>");
    if (c.error) {
      EXPECT_NE(error, "");
      // rfind from position 0 matches only at the start. An empty expected text matches any
      // message, so for that case the check above is the one that proves an error came.
      EXPECT_EQ(error.rfind(c.error, 0), 0u) << error;
    } else {
      EXPECT_EQ(error, "");
    }
    CFontObject* object = tree.font("f");
    // A font object whose children fail may be dropped by the load.
    if (c.error && !object) continue;
    ASSERT_NE(object, nullptr);
    for (int32_t s = 0; s < 5; ++s) EXPECT_EQ(heightOf(object, s), c.heights[s]) << "slot " << s;
    // Slot 4 is the last; an index past it must give null.
    EXPECT_EQ(object->getFont(5), nullptr);
  }
}

// The first file holds two images and the second three, so the image count tells which set the
// object has.
TEST(CImageSetObject, FileReplacesTheSetOnlyWhenItLoads) {
  ResourceFiles files;
  const std::string first = files.set("first.is", 2, 0), second = files.set("second.is", 3, 0);
  ResourceTree tree;
  ASSERT_EQ(tree.load("<data-set><imageset name='s' file='" + first + "'/></data-set>"), "");
  CImageSetObject* object = tree.set("s");
  ASSERT_NE(object, nullptr);
  ASSERT_NE(object->getImageSet(), nullptr);
  EXPECT_EQ(object->getImageSet()->images.count, 2);

  // The steps run on one object, so each count builds on the step before: an empty value keeps the
  // set without an error, a missing file keeps it with one, and only the readable file moves the
  // count from 2 to 3.
  const struct {
    std::string value;
    bool fails;
    int32_t count; // images afterwards
  } steps[] = {{"", false, 2}, {files.missing(), true, 2}, {second, false, 3}, {"", false, 3}};
  for (const auto& step : steps) {
    SCOPED_TRACE(step.value);
    CError* e = object->setAttribute(CString("file"), CString(step.value.c_str()), 1);
    EXPECT_EQ(e != nullptr, step.fails);
    // The caller owns the returned error; after a success this deletes null, which does nothing.
    delete e;
    EXPECT_EQ(object->getImageSet()->images.count, step.count);
  }
}

// In set "s" the range "R" starts at image 2, so 12 is found. In "p" it starts at 7 with only two
// images: nothing is found unless the fallback is on, which gives the first image, 10. An unknown
// range gives the first image even without the fallback. A set without a file, a font and a
// missing path give null either way.
TEST(FindImageSetImage, RangesFallbackAndPaths) {
  ResourceFiles files;
  const std::string set = files.set("set.is", 3, 2), past = files.set("past.is", 2, 7), font = files.font("f.fnt", 1.0);
  ResourceTree tree;
  ASSERT_EQ(tree.load("<data-set><core:object name='is'><imageset name='s' file='" + set + "'/><imageset name='p' file='" + past +
                      "'/><imageset name='none'/></core:object><font name='f'><core:object name='regular' is-font-style='true' file='" +
                      font + "'/></font></data-set>"),
            "");
  // Capture starts after the load, so the lines searched below come from the lookups.
  test::ConsoleCapture log;
  const struct {
    const char* path;
    const char* range;
    bool fallback;
    int32_t pixel; // the found image's pixel value; -1 for none
  } cases[] = {
      {"is.s", "R", false, 12},          {"is.s", "", false, 10},         {"is.s", "Unknown", false, 10},
      {"is.p", "R", false, -1},          {"is.p", "R", true, 10},         {"is.s", "Gap", false, 11},
      {"is.none", "", true, -1},         {"f", "", true, -1},             {"is.missing", "", true, -1},
      {"", "", true, -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.path) + " " + c.range);
    const CImage* image = findImageSetImage(CString(c.path), CString(c.range), c.fallback);
    // Pixel values are bytes, so -1 cannot be mistaken for one.
    EXPECT_EQ(image ? image->layers[0]->pixelData()[0] : -1, c.pixel);
  }
  // The unknown range still yields an image, so the logged line is the only sign that the name was
  // wrong.
  bool logged = false;
  for (const std::string& line : log.lines()) logged = logged || line.find("Range not found <Unknown>") != std::string::npos;
  EXPECT_TRUE(logged);
}

} // namespace
} // namespace zel
