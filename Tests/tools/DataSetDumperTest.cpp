/*
 * Builds binary data sets byte by byte and checks what the decoder and dumper make of them: good
 * ones keep their tree through a dump and recompile, bad ones raise a ToolError with the expected
 * words. A record goes into withChild or withTemplate, which pass it with the string pool to
 * rawDataSet. Records name strings by their index in kStrings, so reordering that list changes
 * what the numbers in the tables mean. One table holds bytes that break the binary format, the
 * other data that decodes but cannot be written as text.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/ToolError.h"
#include "datasetc/DataSetCompiler.h"
#include "datasetc/DataSetDecoder.h"
#include "tools/DataSetBytes.h"

namespace zel::tools {
namespace {

using test::Bytes;
using test::rawDataSet;

// Ids:                                  0    1    2           3    4    5        6       7
const std::vector<std::string> kStrings{"", "a", "template", "c", "x", "false", "name", "creator"};

// A document root with one child whose record (kind byte first) follows.
std::vector<std::uint8_t> withChild(std::uint16_t tag, std::uint16_t name, const Bytes& record) {
  // The fixed part is document tag id 0, kind 0 for an element, no attributes and one child. The
  // document tag id takes 32 bits, the child's tag and name ids 16 bits each.
  return rawDataSet(kStrings, Bytes().u32(0).u8(0).u16(0).u16(1).u16(tag).u16(name).bytes(record.data).data);
}

// A template child named "a" with creator "c", whose body follows the length.
std::vector<std::uint8_t> withTemplate(std::uint32_t length, const Bytes& body) {
  // Kind 1 marks a template. The length is written as given, not computed from the body, so a case
  // can state a wrong one. A body holding kEmptyRoot needs 9: 4 bytes of tag id and 5 of record.
  return withChild(2, 1, Bytes().u8(1).u16(3).u32(length).bytes(body.data));
}

// Kind 0, no attributes, no children: five bytes, the smallest element record.
const Bytes kEmptyRoot = Bytes().u8(0).u16(0).u16(0);

// Records nested `levels` deep below a document root (level 1).
std::vector<std::uint8_t> chain(int levels) {
  Bytes b;
  // An element record ends with its child count and the child follows directly, so records written
  // in a row nest. chain(3) writes the counts 1, 1, 0; chain(1) skips the loop and leaves the root
  // childless.
  b.u32(0).u8(0).u16(0).u16(levels > 1 ? 1 : 0);
  for (int level = 2; level <= levels; ++level) {
    b.u16(4).u16(0).u8(0).u16(0).u16(level < levels ? 1 : 0);
  }
  return rawDataSet(kStrings, b.data);
}

// The message is looked up as a substring, so the tables may give just the telling part. A wrong
// or missing rejection is recorded without ending the test, and the label tells which case it was.
// An exception of another type is not caught here and fails the whole test.
void expectRejected(const std::vector<std::uint8_t>& bytes, const std::string& message, const char* label) {
  try {
    const std::string text = dumpDataSet(bytes);
    ADD_FAILURE() << label << ": accepted as\n" << text;
  } catch (const ToolError& error) {
    EXPECT_NE(std::string(error.what()).find(message), std::string::npos) << label << " gave: " << error.what();
  }
}

TEST(DataSetDumper, ReadsAPoolInAnyOrderAndTheCompilerSortsIt) {
  const std::vector<std::string> strings{"", "zeta", "alpha", "template", "t"};
  // The pool has "zeta" before "alpha", and the root carries the attribute pair 1, 2, which reads
  // zeta="alpha". Its child is a template named "t" with creator "t", whose body is the minimal 9
  // bytes.
  const std::vector<std::uint8_t> unsorted = rawDataSet(
      strings, Bytes().u32(0).u8(0).u16(1).u16(1).u16(2).u16(1)
                   .u16(3).u16(4).u8(1).u16(4).u32(9).u32(4).bytes(kEmptyRoot.data)
                   .data);
  const DataSetElement tree = decodeDataSet(unsorted);
  EXPECT_EQ(tree.attributes, (std::vector<DataSetAttribute>{{"zeta", "alpha"}}));
  const std::vector<std::uint8_t> compiled = compileDataSet(dumpDataSet(unsorted));
  // The bytes must differ, because sorting moves the strings and renumbers the ids; only the
  // decoded trees can be compared.
  EXPECT_NE(compiled, unsorted);
  EXPECT_EQ(decodeDataSet(compiled), tree);
}

TEST(DataSetDumper, RejectsEveryTruncationAndTrailingBytes) {
  std::vector<std::uint8_t> compiled = compileDataSet(test::readTestFile("tools/data/Fixture.xml"));
  // Guards against a nearly empty fixture, with which the loop below would prove little.
  ASSERT_GT(compiled.size(), 100u);
  // Stops one short of the full size, since the complete file is valid. Size 0 covers empty input.
  for (std::size_t size = 0; size < compiled.size(); ++size) {
    const std::vector<std::uint8_t> prefix(compiled.begin(), compiled.begin() + static_cast<std::ptrdiff_t>(size));
    EXPECT_THROW(decodeDataSet(prefix), ToolError) << "prefix of " << size << " bytes";
  }
  compiled.push_back(0);
  expectRejected(compiled, "extra bytes after the document root's record (1)", "trailing byte");
}

TEST(DataSetDumper, RejectsMalformedData) {
  // The deepest chain allowed must pass; the "nesting" case below adds one level and must fail,
  // which pins the limit from both sides.
  EXPECT_NO_THROW(dumpDataSet(chain(kMaxDataSetNesting)));

  // Most rows break one rule in otherwise well-formed data. String offsets count from the start of
  // the offset table: with one string the table fills bytes 0 to 3, so with E = 5 the only valid
  // offset is 4, and both 0 and 5 are refused. In "inner body past outer" the outer body has 25
  // bytes, 20 of them read when the inner length of 10 is reached. Ten bytes do follow in the
  // data, but just 5 belong to the outer body, so a check against the end of the data alone would
  // miss it.
  const struct {
    const char* label;
    std::vector<std::uint8_t> bytes;
    const char* message;
  } cases[] = {
      {"short header", {1, 0, 0}, "too short for the header"},
      {"offset table beyond E", Bytes().u32(2).u32(4).u32(8).u32(8).data, "does not fit in E = 4"},
      {"E beyond the end", Bytes().u32(1).u32(100).u32(4).u8(0).data, "E = 100 runs past the end"},
      {"offset inside the table", Bytes().u32(1).u32(5).u32(0).u8(0).bytes(kEmptyRoot.data).data,
       "string 0 starts outside the string pool"},
      {"offset at E", Bytes().u32(1).u32(5).u32(5).u8(0).u32(0).bytes(kEmptyRoot.data).data,
       "string 0 starts outside the string pool"},
      {"unterminated string", Bytes().u32(1).u32(6).u32(4).text("ab").u32(0).bytes(kEmptyRoot.data).data,
       "string 0 is not terminated"},
      {"repeated offsets", Bytes().u32(3).u32(12 + 3).u32(12).u32(12).u32(12).text("ab").u8(0).bytes(kEmptyRoot.data).data,
       "string 1 overlaps other strings in the string pool"},
      {"no element data", rawDataSet(kStrings, {}), "unexpected end of data reading the document tag id"},
      {"document tag id", rawDataSet(kStrings, Bytes().u32(8).bytes(kEmptyRoot.data).data),
       "the document tag id 8 is not below N = 8"},
      {"root is a template", rawDataSet(kStrings, Bytes().u32(0).u8(1).u16(3).u32(0).data),
       "the document root is not an element record"},
      {"attribute pairs cut", rawDataSet(kStrings, Bytes().u32(0).u8(0).u16(3).u16(1).u16(1).data),
       "reading the attribute pairs"},
      {"attribute name id", rawDataSet(kStrings, Bytes().u32(0).u8(0).u16(1).u16(70).u16(1).u16(0).data),
       "an attribute name id 70"},
      {"attribute value id", rawDataSet(kStrings, Bytes().u32(0).u8(0).u16(1).u16(1).u16(8).u16(0).data),
       "an attribute value id 8"},
      {"child count cut", rawDataSet(kStrings, Bytes().u32(0).u8(0).u16(0).u8(1).data),
       "reading a child count"},
      {"child tag id", withChild(9, 1, kEmptyRoot), "a child tag id 9"},
      {"child name id", withChild(4, 9, kEmptyRoot), "a child name id 9"},
      {"missing child", rawDataSet(kStrings, Bytes().u32(0).u8(0).u16(0).u16(2).u16(4).u16(0).bytes(kEmptyRoot.data).data),
       "reading a child tag id"},
      {"record kind", withChild(4, 1, Bytes().u8(2).u16(0).u16(0)), "unknown record kind 2"},
      {"creator id", withChild(2, 1, Bytes().u8(1).u16(8).u32(9).u32(8).bytes(kEmptyRoot.data)),
       "a creator tag id 8"},
      {"body past the end", withTemplate(100, Bytes().u32(3).bytes(kEmptyRoot.data)),
       "a template body of 100 bytes runs past the end of the data"},
      {"body tag id", withTemplate(9, Bytes().u32(99).bytes(kEmptyRoot.data)), "a template body tag id 99"},
      {"body tag differs", withTemplate(9, Bytes().u32(4).bytes(kEmptyRoot.data)),
       "the template body's tag differs from its creator tag \"c\""},
      {"body root kind", withTemplate(9, Bytes().u32(3).u8(1).u16(0).u16(0)), "a template root is not an element record"},
      {"body too short", withTemplate(6, Bytes().u32(3).bytes(kEmptyRoot.data)),
       "unexpected end of template body reading an attribute count"},
      {"body too long", withTemplate(10, Bytes().u32(3).bytes(kEmptyRoot.data).u8(0)),
       "extra bytes in a template body after its root record (1)"},
      {"inner body past outer", withTemplate(25, Bytes().u32(3).u8(0).u16(0).u16(1).u16(2).u16(1)
                                                     .u8(1).u16(3).u32(10).u32(3).bytes(kEmptyRoot.data).u8(0)),
       "runs past the end of the enclosing template body"},
      {"nesting", chain(kMaxDataSetNesting + 1), "records nested deeper than 256 levels"},
  };
  for (const auto& c : cases) {
    expectRejected(c.bytes, c.message, c.label);
  }
}

TEST(DataSetDumper, RejectsWhatTheTextFormCannotHold) {
  // The attribute bytes start with their count; the lambda adds the document tag id and kind in
  // front and a child count of 0 behind.
  const auto element = [](std::vector<std::string> strings, const Bytes& attributes) {
    return rawDataSet(strings, Bytes().u32(0).u8(0).bytes(attributes.data).u16(0).data);
  };
  // The tag "template" and the template kind must go together, so either one without the other is
  // refused. The UTF-8 rows cover a byte that can never occur, an overlong form, the surrogate
  // U+D800 and a three-byte sequence missing its last byte.
  const struct {
    const char* label;
    std::vector<std::uint8_t> bytes;
    const char* message;
  } cases[] = {
      {"document tag", rawDataSet(kStrings, Bytes().u32(4).bytes(kEmptyRoot.data).data),
       "the document tag \"x\" has no text form"},
      {"tag not an XML name", rawDataSet({"", "1x"}, Bytes().u32(0).u8(0).u16(0).u16(1).u16(1).u16(0).bytes(kEmptyRoot.data).data),
       "the tag \"1x\" has no text form"},
      {"element tagged template", withChild(2, 1, kEmptyRoot), "the tag \"template\" has no text form"},
      {"template under another tag", withChild(4, 1, Bytes().u8(1).u16(3).u32(9).u32(3).bytes(kEmptyRoot.data)),
       "the tag \"x\" has no text form"},
      {"empty creator", withChild(2, 1, Bytes().u8(1).u16(0).u32(9).u32(0).bytes(kEmptyRoot.data)),
       "has an empty creator tag"},
      {"attribute called name", element(kStrings, Bytes().u16(1).u16(6).u16(1)), "the attribute \"name\" has no text form"},
      {"template attribute called creator",
       withTemplate(13, Bytes().u32(3).u8(0).u16(1).u16(7).u16(1).u16(0)), "the attribute \"creator\""},
      {"repeated attribute", element(kStrings, Bytes().u16(2).u16(1).u16(5).u16(1).u16(0)),
       "the attribute \"a\" has no text form"},
      {"attribute name with a blank", element({"", "a b"}, Bytes().u16(1).u16(1).u16(0)), "the attribute \"a b\""},
      {"byte FF", element({"", "a", "\xff"}, Bytes().u16(1).u16(1).u16(2)), "not UTF-8"},
      {"overlong", element({"", "a", "\xe0\x80\x80"}, Bytes().u16(1).u16(1).u16(2)), "not UTF-8"},
      {"surrogate", element({"", "a", "\xed\xa0\x80"}, Bytes().u16(1).u16(1).u16(2)), "not UTF-8"},
      {"cut sequence", element({"", "a", "\xe2\x9c"}, Bytes().u16(1).u16(1).u16(2)), "not UTF-8"},
  };
  for (const auto& c : cases) {
    // Decoding must succeed first, which shows that the rejection below comes from writing the
    // text and not from reading the bytes.
    ASSERT_NO_THROW(decodeDataSet(c.bytes)) << c.label;
    expectRejected(c.bytes, c.message, c.label);
  }
}

} // namespace
} // namespace zel::tools
