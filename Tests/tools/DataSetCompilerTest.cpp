#include <gtest/gtest.h>

#include <numeric>
#include <set>
#include <string>
#include <vector>

#include "common/ToolError.h"
#include "datasetc/DataSetCompiler.h"
#include "datasetc/DataSetDecoder.h"
#include "datasetc/DataSetEncoder.h"
#include "datasetc/DataSetTextReader.h"
#include "tools/DataSetBytes.h"

namespace zel::tools {
namespace {

using test::Bytes;

std::uint32_t at32(const std::vector<std::uint8_t>& d, std::size_t i) {
  return d[i] | d[i + 1] << 8 | d[i + 2] << 16 | static_cast<std::uint32_t>(d[i + 3]) << 24;
}
std::uint16_t at16(const std::vector<std::uint8_t>& d, std::size_t i) {
  return static_cast<std::uint16_t>(d[i] | d[i + 1] << 8);
}

// The strings of a compiled data set by id, read straight from the header.
std::vector<std::string> stringsById(const std::vector<std::uint8_t>& d) {
  std::vector<std::string> strings;
  for (std::uint32_t k = 0; k < at32(d, 0); ++k) {
    strings.emplace_back(reinterpret_cast<const char*>(d.data() + 8 + at32(d, 8 + 4 * k)));
  }
  return strings;
}

// Ids in the order the records first use them, walking the element data.
class FirstUse {
public:
  explicit FirstUse(const std::vector<std::uint8_t>& d) : d_(d), pos_(8 + at32(d, 4)) {
    see(at32(d_, pos_));
    pos_ += 5; // document tag, root kind
    element();
  }
  std::vector<std::uint32_t> order;

private:
  void see(std::uint32_t id) {
    if (seen_.insert(id).second) {
      order.push_back(id);
    }
  }
  std::uint16_t next16() {
    pos_ += 2;
    return at16(d_, pos_ - 2);
  }
  void element() {
    for (std::uint16_t a = next16(); a > 0; --a) {
      see(next16());
      see(next16());
    }
    for (std::uint16_t c = next16(); c > 0; --c) {
      see(next16());
      see(next16());
      if (d_[pos_++] != 0) {
        see(next16());
        pos_ += 4 + 4 + 1; // body length, body tag, root kind
      }
      element();
    }
  }
  const std::vector<std::uint8_t>& d_;
  std::size_t pos_;
  std::set<std::uint32_t> seen_;
};

// What every data set we write must show: id 0 is the empty string, ids follow
// first use, each string once in a pool sorted by bytes and packed, E = 4N + pool.
void expectProducerLayout(const std::vector<std::uint8_t>& d) {
  const std::uint32_t n = at32(d, 0);
  const std::vector<std::string> strings = stringsById(d);
  ASSERT_FALSE(strings.empty());
  EXPECT_EQ(strings[0], "");

  std::vector<std::uint32_t> byOffset(n);
  std::iota(byOffset.begin(), byOffset.end(), 0u);
  std::sort(byOffset.begin(), byOffset.end(),
            [&](std::uint32_t a, std::uint32_t b) { return at32(d, 8 + 4 * a) < at32(d, 8 + 4 * b); });
  std::uint32_t expected = 4 * n;
  for (std::size_t i = 0; i < n; ++i) {
    EXPECT_EQ(at32(d, 8 + 4 * byOffset[i]), expected) << "pool is not packed at string " << byOffset[i];
    if (i > 0) {
      EXPECT_LT(strings[byOffset[i - 1]], strings[byOffset[i]]) << "pool is not sorted or repeats";
    }
    expected += static_cast<std::uint32_t>(strings[byOffset[i]].size()) + 1;
  }
  EXPECT_EQ(at32(d, 4), expected) << "E must be 4N + pool size";

  std::vector<std::uint32_t> ids(n);
  std::iota(ids.begin(), ids.end(), 0u);
  EXPECT_EQ(FirstUse(d).order, ids);
}

std::vector<std::uint8_t> compile(std::string_view text) {
  return compileDataSet(text);
}

TEST(DataSetCompiler, MinimalDocumentByteForByte) {
  const std::vector<std::uint8_t> expected =
      Bytes().u32(1).u32(5).u32(4).u8(0)     // N, E, offset of "", pool
          .u32(0).u8(0).u16(0).u16(0)        // document tag, kind, no attributes, no children
          .data;
  EXPECT_EQ(compile("<data-set/>"), expected);
}

TEST(DataSetCompiler, ShortestTemplateBodyByteForByte) {
  // Ids: "" 0, "template" 1, "win" 2, "drag" 3; pool order "", drag, template, win.
  const std::vector<std::uint8_t> expected =
      Bytes()
          .u32(4).u32(16 + 19)
          .u32(16).u32(22).u32(31).u32(17)
          .text(std::string("\0drag\0template\0win\0", 19))
          .u32(0).u8(0).u16(0).u16(1)        // document root: one child
          .u16(1).u16(2)                     // tag "template", name "win"
          .u8(1).u16(3).u32(9)               // template, creator "drag", body length
          .u32(3).u8(0).u16(0).u16(0)        // the 9-byte body: an empty root
          .data;
  EXPECT_EQ(compile(R"(<data-set><template name="win" creator="drag"/></data-set>)"), expected);
}

TEST(DataSetCompiler, IdsFollowFirstUseAndFalseOrEmptyValuesStay) {
  const std::vector<std::uint8_t> compiled =
      compile(R"(<data-set b="false" a=""><z name="y" c="b"><w/></z></data-set>)");
  EXPECT_EQ(stringsById(compiled), (std::vector<std::string>{"", "b", "false", "a", "z", "y", "c", "w"}));
  expectProducerLayout(compiled);

  const DataSetElement root = decodeDataSet(compiled);
  EXPECT_EQ(root.attributes, (std::vector<DataSetAttribute>{{"b", "false"}, {"a", ""}}));
  ASSERT_EQ(root.children.size(), 1u);
  EXPECT_EQ(root.children[0].name, "y");
  EXPECT_EQ(root.children[0].children[0].name, "");
}

TEST(DataSetCompiler, FixtureRoundTripsThroughTheDumper) {
  const std::string text = test::readTestFile("tools/data/Fixture.xml");
  ASSERT_FALSE(text.empty());
  const std::vector<std::uint8_t> compiled = compile(text);
  expectProducerLayout(compiled);

  const DataSetElement tree = decodeDataSet(compiled);
  EXPECT_EQ(tree, readDataSetText(text));
  const DataSetElement& plugin = tree.children[3];
  ASSERT_TRUE(plugin.isTemplate);
  EXPECT_EQ(plugin.creator, "plugin");
  const DataSetElement& inner = plugin.children[1];
  ASSERT_TRUE(inner.isTemplate);
  EXPECT_EQ(inner.tag, "template");
  EXPECT_EQ(inner.name, "ui:value-list-manual");
  ASSERT_TRUE(inner.children[1].isTemplate);
  EXPECT_EQ(inner.children[1].creator, "ui:window-drag");
  EXPECT_EQ(tree.children[2].attributes[5].value, "line\ntwo\ttab\r");

  const std::string dumped = dumpDataSet(compiled);
  EXPECT_EQ(compile(dumped), compiled);
  EXPECT_EQ(dumpDataSet(compile(dumped)), dumped);
}

TEST(DataSetCompiler, RejectsTextOutsideTheForm) {
  // The document element is level 1.
  const auto nested = [](int levels) {
    std::string open;
    std::string close;
    for (int i = 1; i < levels; ++i) {
      open += "<e>";
      close = "</e>" + close;
    }
    return "<data-set>" + open + close + "</data-set>";
  };
  EXPECT_NO_THROW(compile(nested(kMaxDataSetNesting)));

  const struct {
    std::string text;
    const char* message;
  } cases[] = {
      {"<data-set><a></data-set>", "line 1: Start-end tags mismatch"},
      {"\n\n<set/>", "line 3: the document element must be <data-set>"},
      {"<data-set/><data-set/>", "a second document element"},
      {"<data-set>x</data-set>", "text is not allowed inside <data-set>"},
      {"<data-set><a><![CDATA[x]]></a></data-set>", "text is not allowed inside <a>"},
      {"<data-set><a x=\"1\" x=\"2\"/></data-set>", "attribute \"x\" repeated"},
      {"<data-set><a name=\"n\" name=\"m\"/></data-set>", "attribute \"name\" repeated"},
      {"<data-set name=\"root\"/>", "the document element has no name"},
      {"<data-set><template name=\"t\"/></data-set>", "needs a non-empty \"creator\""},
      {"<data-set><template name=\"t\" creator=\"\"/></data-set>", "needs a non-empty \"creator\""},
      {"<!-- only a comment -->", "line 1: No document element found"},
      {nested(kMaxDataSetNesting + 1), "nested deeper than 256 levels"},
      // Text that would change on its way into the data set.
      {"<data-set>\n<a v=\"x&#0;y\"/></data-set>", "line 2: attribute \"v\" of <a>: &#0; is not a character"},
      {"<data-set><a v=\"&#x0000;\"/></data-set>", "&#x0000; is not a character"},
      {"<data-set><a v=\"&#xD800;\"/></data-set>", "&#xD800; is not a character"},
      {"<data-set><a v=\"&#1114112;\"/></data-set>", "&#1114112; is not a character"},
      {"<data-set><a v=\"&#12a;\"/></data-set>", "&#12a; is not a character"},
      {"<data-set>\n\n<a v=\"&e;\"/></data-set>", "line 3: attribute \"v\" of <a>: undefined entity &e;"},
      {"<data-set><template name=\"&nbsp;\" creator=\"c\"/></data-set>", "undefined entity &nbsp;"},
      {"<data-set><a v=\"fish & chips\"/></data-set>", "'&' starts no reference"},
      {"<data-set>\n<a v=\"caf\xE9\"/></data-set>", "line 2: the text is not UTF-8"},
      {"<data-set><a v=\"\xC0\xAF\"/></data-set>", "the text is not UTF-8"},
  };
  for (const auto& c : cases) {
    try {
      compile(c.text);
      ADD_FAILURE() << "accepted: " << c.text.substr(0, 60);
    } catch (const ToolError& error) {
      EXPECT_NE(std::string(error.what()).find(c.message), std::string::npos)
          << c.text.substr(0, 60) << " gave: " << error.what();
    }
  }
}

TEST(DataSetCompiler, ReferencesBecomeTheirCharacters) {
  const DataSetElement tree = decodeDataSet(compile(
      "<data-set><a v=\"&lt;&gt;&amp;&apos;&quot;\" w=\"&#233;&#x20AC;&#x1F3B8;&#10;\" x=\"caf\xC3\xA9\"/></data-set>"));
  ASSERT_EQ(tree.children.size(), 1u);
  const auto& attributes = tree.children[0].attributes;
  ASSERT_EQ(attributes.size(), 3u);
  EXPECT_EQ(attributes[0].value, "<>&'\"");
  EXPECT_EQ(attributes[1].value, "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x8E\xB8\n");
  EXPECT_EQ(attributes[2].value, "caf\xC3\xA9");
}

TEST(DataSetCompiler, LimitsOfTheFormat) {
  DataSetElement root;
  for (int i = 0; i < 65535; ++i) {
    root.attributes.push_back({"a" + std::to_string(i), ""});
  }
  // 65,535 attributes and 65,536 strings ("" and the names) are the most that fit.
  const std::vector<std::uint8_t> full = encodeDataSet(root);
  EXPECT_EQ(at32(full, 0), 65536u);
  EXPECT_EQ(decodeDataSet(full), root);

  DataSetElement oneString = root;
  oneString.attributes.back().value = "new";
  EXPECT_THROW(encodeDataSet(oneString), ToolError);

  DataSetElement oneAttribute = root;
  oneAttribute.attributes.push_back({"a0", ""});
  EXPECT_THROW(encodeDataSet(oneAttribute), ToolError);

  DataSetElement children;
  DataSetElement child;
  child.tag = "c";
  children.children.resize(65536, child);
  EXPECT_THROW(encodeDataSet(children), ToolError);
  children.children.pop_back();
  EXPECT_EQ(decodeDataSet(encodeDataSet(children)).children.size(), 65535u);
}

} // namespace
} // namespace zel::tools
