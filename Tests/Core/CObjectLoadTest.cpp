#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "Core/CCreatorTable.h"
#include "Core/CObject.h"
#include "Core/CResource.h"
#include "Core/CXmlTemplateData.h"
#include "Core/RawBytes.h"
#include "Support/AppDataFolders.h"
#include "Support/ConsoleCapture.h"
#include "Support/DataSetLoad.h"
#include "Support/ObjectTree.h"
#include "Support/TempDir.h"
#include "datasetc/DataSetElement.h"
#include "datasetc/DataSetTextReader.h"
#include "tools/DataSetBytes.h"

namespace zel {
namespace {

using test::compileText;
using test::instantiate;
using test::loadBytes;
using test::RootObject;
using test::SharedRootScope;
using test::takeAllLines;
using test::takeMessage;
using test::text;
using BlockBytes = tools::test::Bytes;
using tools::test::rawDataSet;

// Records its life cycle and setter calls in one log shared by all probes.
std::vector<std::string> g_log;

class CLoadProbe : public CObject {
public:
  static void registerHandlers(CClassTable& table) {
    CObject::registerHandlers(table);
    ZEL_ATTR_HANDLER(table, "first", CLoadProbe, attrLog);
    ZEL_ATTR_HANDLER(table, "second", CLoadProbe, attrLog);
    ZEL_ATTR_HANDLER(table, "third", CLoadProbe, attrLog);
    ZEL_ATTR_HANDLER(table, "flag", CLoadProbe, attrFlag);
    ZEL_ATTR_HANDLER(table, "fails", CLoadProbe, attrFails);
  }

  [[nodiscard]] CError* init() override {
    g_log.push_back("init " + name());
    return CObject::init();
  }
  [[nodiscard]] CError* initAttributes() override {
    g_log.push_back("initAttributes " + name());
    return CObject::initAttributes();
  }
  [[nodiscard]] CError* initChilds() override {
    g_log.push_back("initChilds " + name());
    return CObject::initChilds();
  }

  // The setter is told the value; which attribute it is, is its own business.
  [[nodiscard]] CError* attrLog(CAttrValue& value) {
    g_log.push_back("set " + name() + "=" + text(value.getString()));
    return nullptr;
  }
  [[nodiscard]] CError* attrFlag(CAttrValue& value) {
    flag = value.getBool();
    return nullptr;
  }
  [[nodiscard]] CError* attrFails(CAttrValue&) {
    g_log.push_back("fails " + name());
    return ZEL_ERROR(nullptr, getFullName(), "@zelstr_test_attrFails Setter failed.");
  }

  bool flag = true;

protected:
  ~CLoadProbe() override = default;

private:
  std::string name() { return text(getFullName()); }
};

const CCreatorRecord kLoadProbeTable[] = {
    {"test:load-probe", &createObject<CLoadProbe>, &CLoadProbe::registerHandlers},
    {"", nullptr, nullptr},
};

class CObjectLoad : public testing::Test {
protected:
  void SetUp() override {
    test::registerOnce(kLoadProbeTable);
    test::ensureResourceMap();
    g_log.clear();
  }
};

// --- the compiled format ---------------------------------------------------------

TEST_F(CObjectLoad, MinimalDocumentIsItsHeaderAndOneEmptyRecord) {
  const std::vector<uint8_t> bytes = BlockBytes().u32(1).u32(5).u32(4).u8(0).u32(0).u8(0).u16(0).u16(0).data;
  EXPECT_EQ(compileText("<data-set/>"), bytes);
  for (bool inPlace : {true, false}) {
    RootObject root;
    ASSERT_EQ(takeAllLines(loadBytes(root.get(), bytes, inPlace)), "");
    EXPECT_EQ(root->getChildren().count, 0);
    EXPECT_EQ(root->getAttributes().count, 0u);
    EXPECT_EQ(root->getState(), uint32_t(CObject::kStateComplete));
  }
}

TEST_F(CObjectLoad, ShortestTemplateBodyIsStoredAndInstantiated) {
  const std::vector<uint8_t> bytes = compileText(R"(<data-set><template name="t" creator="c"/></data-set>)");
  for (bool inPlace : {true, false}) {
    RootObject root;
    SharedRootScope shared(root.get());
    ASSERT_EQ(takeAllLines(loadBytes(root.get(), bytes, inPlace)), "");
    CObject* holder = root->findChild(CString("t"));
    ASSERT_NE(holder, nullptr);
    EXPECT_EQ(text(holder->getTag()), "template");
    EXPECT_EQ(holder->getState(), uint32_t(CObject::kStateComplete));
    const CXmlTemplateData* data = holder->getTemplateData();
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(text(data->getCreatorTag()), "c");
    ASSERT_EQ(data->getBodyLength(), 9u);
    const uint8_t* body = data->getBody();
    // Read where it lies from a resource, copied from a stream.
    EXPECT_EQ(body >= bytes.data() && body < bytes.data() + bytes.size(), inPlace);
    EXPECT_EQ(std::vector<uint8_t>(body + 4, body + 9), std::vector<uint8_t>(5, 0));
    EXPECT_TRUE(root->hasTemplate(CString("t")));

    CObject* instance = nullptr;
    ASSERT_EQ(takeAllLines(instantiate(root.get(), "t", "one", nullptr, &instance)), "");
    EXPECT_EQ(text(instance->getTag()), "c");
    EXPECT_EQ(instance->getTemplateOrigin(), holder);
    EXPECT_EQ(instance->getChildren().count, 0);
    EXPECT_EQ(instance->getAttributes().count, 1u); // full-name
    EXPECT_EQ(instance->getState(), uint32_t(CObject::kStateChildsReady));
  }
}

// A document root: tag id 0, an element with these children.
std::vector<uint8_t> document(const BlockBytes& children, uint16_t count) {
  return BlockBytes().u32(0).u8(0).u16(0).u16(count).bytes(children.data).data;
}

// `depth` elements each inside the one before, under the root.
std::vector<uint8_t> nested(int depth) {
  BlockBytes b;
  b.u32(0).u8(0).u16(0).u16(1);
  for (int i = 0; i < depth; ++i) b.u16(1).u16(1).u8(0).u16(0).u16(i + 1 < depth ? 1 : 0);
  return rawDataSet({"", "x"}, b.data);
}

TEST_F(CObjectLoad, MalformedDataSetsAreErrorsNeverReadsPastTheEnd) {
  const std::vector<uint8_t> emptyRoot = BlockBytes().u32(0).u8(0).u16(0).u16(0).data;
  const struct {
    const char* name;
    std::vector<uint8_t> bytes;
    const char* message;
  } cases[] = {
      {"short header", {1, 0, 0}, "3 bytes are too few for its header"}, // in place; a stream's read fails
      {"too many strings", BlockBytes().u32(65537).u32(4 * 65537).data, "65537 strings are more than its ids can name"},
      {"offsets beyond E", BlockBytes().u32(2).u32(4).u32(4).u32(4).data, "the offsets of 2 strings do not fit in the 4 bytes"},
      {"E past the end", BlockBytes().u32(1).u32(100).u32(4).u8(0).data, "its string table of 100 bytes runs past the end"},
      {"offset into the offsets", BlockBytes().u32(1).u32(5).u32(0).u8(0).bytes(emptyRoot).data,
       "string 0 starts outside the string pool"},
      {"unterminated string", BlockBytes().u32(1).u32(5).u32(4).u8('x').bytes(emptyRoot).data,
       "string 0 is not terminated inside the string pool"},
      {"repeated offsets", [] {
         // 100 offsets at one string of 50 bytes: 5,100 bytes from a pool of 51.
         BlockBytes b;
         b.u32(100).u32(400 + 51);
         for (int i = 0; i < 100; ++i) b.u32(400);
         for (int i = 0; i < 50; ++i) b.u8('s');
         return b.u8(0).u32(0).u8(0).u16(0).u16(0).data;
       }(),
       "string 1 overlaps other strings in the string pool"},
      {"no element data", rawDataSet({""}, {}), "a root tag id needs 4 bytes where 0 are left"},
      {"document tag id", rawDataSet({""}, BlockBytes().u32(7).u8(0).u16(0).u16(0).data),
       "string id 7 is not below the string count 1"},
      {"child tag id", rawDataSet({""}, document(BlockBytes().u16(9).u16(0).u8(0).u16(0).u16(0), 1)),
       "string id 9 is not below the string count 1"},
      {"attribute value id", rawDataSet({"", "a"}, BlockBytes().u32(0).u8(0).u16(1).u16(1).u16(2).u16(0).data),
       "string id 2 is not below the string count 2"},
      {"attribute pairs cut", rawDataSet({""}, BlockBytes().u32(0).u8(0).u16(3).u16(0).data),
       "an attribute value id needs 2 bytes where 0 are left"},
      {"skipped pairs cut", rawDataSet({""}, BlockBytes().u32(0).u8(0).u16(0).u16(0).data), nullptr},
      {"children cut", rawDataSet({""}, BlockBytes().u32(0).u8(0).u16(0).u16(2).u16(0).u16(0).u8(0).u16(0).u16(0).data),
       "a child tag id needs 2 bytes where 0 are left"},
      {"template past the end", rawDataSet({""}, document(BlockBytes().u16(0).u16(0).u8(1).u16(0).u32(100).u32(0), 1)),
       "a template body needs 100 bytes where 4 are left"},
      {"document root is a template", rawDataSet({""}, BlockBytes().u32(0).u8(1).u16(0).u32(0).data),
       "a document or template root is a template record"},
      {"nested too deep", nested(257), "records nest deeper than 256 levels"},
      {"nested deepest", nested(256), nullptr},
  };
  for (const auto& c : cases) {
    for (bool inPlace : {true, false}) {
      RootObject root;
      const std::string lines = takeAllLines(loadBytes(root.get(), c.bytes, inPlace));
      if (!c.message) {
        EXPECT_EQ(lines, "") << c.name;
        continue;
      }
      const std::string expected = c.bytes.size() < 8 && !inPlace
                                       ? std::string("Premature end of memory resource while reading")
                                       : std::string("Malformed data set: ") + c.message;
      EXPECT_NE(lines.find(expected), std::string::npos)
          << c.name << (inPlace ? " in place" : " from a stream") << "\n"
          << lines;
    }
  }
}

TEST_F(CObjectLoad, MalformedTemplateBodiesFailWhenInstantiated) {
  // Each body: the tag id, then its root record.
  const struct {
    const char* name;
    std::vector<uint8_t> body;
    const char* message;
  } cases[] = {
      {"body root is a template", BlockBytes().u32(1).u8(1).u16(1).u32(0).data,
       "a document or template root is a template record"},
      {"body root tag id", BlockBytes().u32(5).u8(0).u16(0).u16(0).data, "string id 5 is not below the string count 2"},
      {"attributes past the body", BlockBytes().u32(1).u8(0).u16(2).u16(0).u16(0).data,
       "an attribute name id needs 2 bytes where 0 are left"},
      {"nested template past the body",
       BlockBytes().u32(1).u8(0).u16(0).u16(1).u16(0).u16(0).u8(1).u16(1).u32(50).u32(1).data,
       "a template body needs 50 bytes where 4 are left"},
      {"empty body", {}, "a root tag id needs 4 bytes where 0 are left"},
  };
  for (const auto& c : cases) {
    // Template "x" whose creator is "x"; the bytes after its body belong to
    // the document and must stay out of reach.
    const std::vector<uint8_t> bytes = rawDataSet(
        {"", "x"}, BlockBytes()
                       .bytes(document(BlockBytes().u16(1).u16(1).u8(1).u16(1).u32(uint32_t(c.body.size())).bytes(c.body), 1))
                       .u32(0x7B7B7B7B)
                       .data);
    for (bool inPlace : {true, false}) {
      RootObject root;
      SharedRootScope shared(root.get());
      ASSERT_EQ(takeAllLines(loadBytes(root.get(), bytes, inPlace)), "") << c.name;
      CObject* instance = nullptr;
      const std::string lines = takeAllLines(instantiate(root.get(), "x", "i", nullptr, &instance));
      EXPECT_NE(lines.find(std::string("Malformed data set: ") + c.message), std::string::npos)
          << c.name << (inPlace ? " in place" : " from a stream") << "\n"
          << lines;
    }
  }
}

TEST_F(CObjectLoad, EveryCutOfADataSetFailsCleanly) {
  const CResource* fixture = findResource(CString("LoadFixture.xml"));
  ASSERT_NE(fixture, nullptr);
  for (uint32_t size = 0; size < fixture->size; ++size) {
    // Exactly the bytes of the cut, so that a read beyond it is caught.
    const std::vector<uint8_t> cut(fixture->content, fixture->content + size);
    for (bool inPlace : {true, false}) {
      RootObject root;
      CError* e = loadBytes(root.get(), cut, inPlace);
      ASSERT_NE(e, nullptr) << size;
      delete e;
    }
  }
}

// --- round trips through the compiler ------------------------------------------

using tools::DataSetElement;

std::map<std::string, std::string> expectedAttributes(const DataSetElement& element) {
  std::map<std::string, std::string> out;
  for (const auto& a : element.attributes)
    if (!a.value.empty() && a.value != "false") out[a.name] = a.value;
  return out;
}

std::map<std::string, std::string> attributesOf(CObject* object) {
  std::map<std::string, std::string> out;
  for (auto* a = object->getAttributes().first(); a; a = object->getAttributes().next(a))
    if (!a->key.equals("full-name")) out[text(a->key)] = text(a->value.getString());
  return out;
}

std::string joinName(CObject* parent, const std::string& local) {
  const std::string parentName = text(parent->getFullName());
  return parentName.empty() ? local : parentName + "." + local;
}

// The object holds what the element says: its attributes and its children,
// each template as a holder whose instances hold the template's content.
void expectContent(CObject* object, const DataSetElement& element) {
  SCOPED_TRACE(text(object->getFullName()));
  EXPECT_EQ(attributesOf(object), expectedAttributes(element));
  ASSERT_EQ(object->getChildren().count, int32_t(element.children.size()));
  std::map<std::string, int> seen;
  std::vector<std::string> holders;
  for (size_t i = 0; i < element.children.size(); ++i) {
    const DataSetElement& expected = element.children[i];
    CObject* child = object->getChildren()[int32_t(i)];
    const int number = seen[expected.name]++;
    const std::string local = number ? expected.name + "#" + std::to_string(number) : expected.name;
    EXPECT_EQ(text(child->getFullName()), joinName(object, local));
    EXPECT_EQ(text(child->getTag()), expected.tag);
    if (!expected.isTemplate) {
      expectContent(child, expected);
      continue;
    }
    ASSERT_NE(child->getTemplateData(), nullptr);
    EXPECT_EQ(text(child->getTemplateData()->getCreatorTag()), expected.creator);
    EXPECT_EQ(child->getAttributes().count, 1u);
    EXPECT_EQ(child->getChildren().count, 0);
    EXPECT_TRUE(object->hasTemplate(child->getFullName()));
    holders.push_back(text(child->getFullName()));
  }
  // Instances come after the comparison of the children they join.
  size_t h = 0;
  for (const DataSetElement& expected : element.children) {
    if (!expected.isTemplate) continue;
    CObject* instance = nullptr;
    ASSERT_EQ(takeAllLines(instantiate(object, holders[h++].c_str(), "instance", nullptr, &instance)), "");
    EXPECT_EQ(text(instance->getTag()), expected.creator);
    expectContent(instance, expected);
    instance->release();
  }
}

TEST_F(CObjectLoad, FixtureRoundTripsFromTheResourceAndFromAFile) {
  const std::string source = tools::test::readTestFile("Core/data/LoadFixture.xml");
  const DataSetElement expected = tools::readDataSetText(source);
  const CResource* compiled = findResource(CString("LoadFixture.xml"));
  ASSERT_NE(compiled, nullptr);
  test::TempDir dir;
  const std::string path = dir / "LoadFixture.bin";
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(compiled->content), compiled->size);

  for (const std::string& name : {std::string("LoadFixture.xml"), path}) {
    SCOPED_TRACE(name);
    RootObject root;
    SharedRootScope shared(root.get());
    ASSERT_EQ(takeAllLines(root->loadXMLData(CString(name.c_str()), 1)), "");
    expectContent(root.get(), expected);
    EXPECT_EQ(text(root->findChild(CString("whatsnew#2"))->getAttrString("version")), "1.0");
    EXPECT_TRUE(root->hasTemplate(CString("plugin")));
    EXPECT_FALSE(root->hasTemplate(CString("row")));
    // Deeper holders are filed with their parents, by full name.
    EXPECT_FALSE(root->hasTemplate(CString("audio.main.row")));
    EXPECT_TRUE(root->findObject(CString("audio.main"))->hasTemplate(CString("audio.main.row")));
  }
}

TEST_F(CObjectLoad, ProductSharedDataLoadsFromTheLibrary) {
  // Shared storages of the data name the local store.
  test::AppDataFolders folders;
  folders.local();
  RootObject root;
  SharedRootScope shared(root.get());
  ASSERT_EQ(takeAllLines(root->loadXMLData(CString("SharedData.xml"), 1)), "");
  EXPECT_EQ(root->findObject(CString("project"))->getAttrInt("release-year"), 2024);
  EXPECT_TRUE(root->hasTemplate(CString("plugin")));
  EXPECT_EQ(text(root->findObject(CString("audio"))->getAttrString("plugin-tag")), "plugin");
}

// --- the order of creation -----------------------------------------------------

TEST_F(CObjectLoad, EachObjectStoresThenInitsThenRunsSettersThenMakesItsChildren) {
  const std::vector<uint8_t> bytes = compileText(R"(<data-set>
    <test:load-probe name="a" first="1" second="2" third="">
      <test:load-probe name="b" third="3" first="false"/>
      <test:load-probe name="c"/>
    </test:load-probe>
  </data-set>)");
  RootObject root;
  ASSERT_EQ(takeAllLines(loadBytes(root.get(), bytes, true)), "");
  EXPECT_EQ(g_log, (std::vector<std::string>{"init a", "initAttributes a", "set a=2", "set a=1", "init a.b",
                                             "initAttributes a.b", "set a.b=3", "initChilds a.b", "init a.c",
                                             "initAttributes a.c", "initChilds a.c", "initChilds a"}));
  for (const char* name : {"a", "a.b", "a.c"})
    EXPECT_EQ(root->findObject(CString(name))->getState(), uint32_t(CObject::kStateComplete)) << name;
  EXPECT_EQ(root->findObject(CString("a"))->getAttributes().find("third"), nullptr);
  EXPECT_EQ(root->findObject(CString("a.b"))->getAttributes().find("first"), nullptr);
}

TEST_F(CObjectLoad, FalseAndEmptyValuesLeaveClassDefaults) {
  const std::vector<uint8_t> bytes = compileText(R"(<data-set>
    <test:load-probe name="off" flag="false"/>
    <test:load-probe name="empty" flag=""/>
    <test:load-probe name="zero" flag="0"/>
  </data-set>)");
  RootObject root;
  ASSERT_EQ(takeAllLines(loadBytes(root.get(), bytes, false)), "");
  EXPECT_TRUE(static_cast<CLoadProbe*>(root->findChild(CString("off")))->flag);
  EXPECT_TRUE(static_cast<CLoadProbe*>(root->findChild(CString("empty")))->flag);
  EXPECT_FALSE(static_cast<CLoadProbe*>(root->findChild(CString("zero")))->flag);
}

TEST_F(CObjectLoad, AFailingSetterStopsItsElementAndTheLoad) {
  const std::vector<uint8_t> bytes = compileText(R"(<data-set>
    <test:load-probe name="before"/>
    <group name="group">
      <test:load-probe name="bad" first="1" fails="1" second="2"/>
      <test:load-probe name="after"/>
    </group>
  </data-set>)");
  RootObject root;
  CError* e = loadBytes(root.get(), bytes, true);
  ASSERT_NE(e, nullptr);
  const std::string lines = test::takeAllLines(e);
  EXPECT_EQ(lines.substr(0, lines.find('\n')), "Setter failed.");
  // Setters run newest first: "second", then "fails"; "first" is never reached.
  const auto& log = g_log;
  const auto at = std::find(log.begin(), log.end(), "initAttributes group.bad");
  ASSERT_NE(at, log.end());
  EXPECT_EQ(std::vector<std::string>(at + 1, log.end()), (std::vector<std::string>{"set group.bad=2", "fails group.bad"}));
  // Location lines name each level: the failing object, then its parent.
  EXPECT_NE(lines.find(" // group.bad\n"), std::string::npos) << lines;
  EXPECT_NE(lines.find(" // group\n"), std::string::npos) << lines;
  EXPECT_NE(root->findChild(CString("before")), nullptr);
  EXPECT_EQ(root->findObject(CString("group.bad")), nullptr);
  EXPECT_EQ(root->findObject(CString("group.after")), nullptr);
}

TEST_F(CObjectLoad, UnknownTagsMakePlainObjectsWithOneLogLine) {
  const std::vector<uint8_t> bytes = compileText(R"(<data-set>
    <mystery name="m"/>
    <template name="t" creator="x"/>
    <content name="c"/>
    <core:object name="known"/>
  </data-set>)");
  test::ConsoleCapture console;
  RootObject root;
  ASSERT_EQ(takeAllLines(loadBytes(root.get(), bytes, true)), "");
  const std::vector<std::string> lines = console.lines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], "Creating CObject 'm' (tag 'mystery')");
  EXPECT_TRUE(std::regex_match(lines[1], std::regex(R"(loadXMLData "test" init time: \d+\.\d{4} s @ \d+\.\d{4} s)")))
      << lines[1];
  EXPECT_EQ(text(root->findChild(CString("m"))->getTag()), "mystery");
}

TEST_F(CObjectLoad, LoadTimeLineNamesTheDataSetAndTheObject) {
  test::ConsoleCapture console;
  RootObject root;
  CObject* panel = root.add("panel");
  SharedRootScope shared(root.get());
  ASSERT_EQ(takeAllLines(panel->loadXMLData(CString("LoadFixture.xml"), 0)), "");
  const std::vector<std::string> lines = console.lines();
  ASSERT_FALSE(lines.empty());
  EXPECT_TRUE(std::regex_match(
      lines.back(), std::regex(R"(loadXMLData "LoadFixture.xml" init time: \d+\.\d{4} s @ \d+\.\d{4} s // panel)")))
      << lines.back();
  // Without initRoot the object itself is left as it was.
  EXPECT_EQ(panel->getState(), uint32_t(CObject::kStateConstructed));
  EXPECT_EQ(text(panel->findChild(CString("project"))->getFullName()), "panel.project");

  const std::string missing = takeAllLines(panel->loadXMLData(CString("Missing.xml"), 0));
  EXPECT_NE(missing.find("No resource is named 'Missing.xml'"), std::string::npos) << missing;
}

// --- run-time templates --------------------------------------------------------

TEST_F(CObjectLoad, TemplateInstancesTakeTemplateThenPendingValuesThenSettersThenChildren) {
  const std::vector<uint8_t> bytes = compileText(R"(<data-set>
    <template name="probe" creator="test:load-probe" first="t1" second="t2">
      <test:load-probe name="inner" third="i3"/>
    </template>
  </data-set>)");
  RootObject root;
  SharedRootScope shared(root.get());
  ASSERT_EQ(takeAllLines(loadBytes(root.get(), bytes, true)), "");
  g_log.clear();
  CAttrMap pending;
  pending.findOrInsert("second")->value.setFromText("p2");
  pending.findOrInsert("third")->value.setFromText("p3");
  CObject* instance = nullptr;
  ASSERT_EQ(takeAllLines(instantiate(root.get(), "probe", "made", &pending, &instance)), "");
  EXPECT_EQ(g_log, (std::vector<std::string>{"init made", "initAttributes made", "set made=p3", "set made=p2",
                                             "set made=t1", "init made.inner", "initAttributes made.inner",
                                             "set made.inner=i3", "initChilds made.inner", "initChilds made"}));
  EXPECT_EQ(text(instance->getAttrString("second")), "p2");
  EXPECT_EQ(instance->getState(), uint32_t(CObject::kStateChildsReady));
  EXPECT_EQ(instance->findChild(CString("inner"))->getState(), uint32_t(CObject::kStateComplete));
}

} // namespace
} // namespace zel
