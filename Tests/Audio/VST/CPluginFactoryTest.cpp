/*
 * Checks the plug-in factory a host uses to learn what the product is and to create it: what the
 * factory reports, how long it lives and what createInstance leaves behind. A test sets up a
 * project node under a shared root, acquires the factory with CProbe::create as its maker, queries
 * it and releases it. The project must be in place before the factory is acquired, since its texts
 * and class identifier come from there. Releases down to zero matter, because a factory that is
 * still referenced is handed out again by the next acquire.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "Audio/VST/CPluginFactory.h"
#include "Audio/VST/VST3FactoryEntry.h"
#include "Support/DataSetLoad.h"
#include "Support/ObjectTree.h"

namespace zel {
namespace {

using namespace Steinberg;
using test::RootObject;
using test::setText;

// The default uuid of Project as bytes in reading order: "8A7BC063" becomes 8A 7B C0 63, with no
// byte swapping inside the groups.
const uint8_t kId[16] = {0x8A, 0x7B, 0xC0, 0x63, 0x8F, 0x9B, 0x42, 0xEA,
                         0x9C, 0x54, 0x7C, 0x58, 0xDD, 0xB5, 0x6F, 0x84};

// A class the factory makes: counts its live objects, answers only FUnknown
// and IPluginBase.
class CProbe final : public IPluginBase {
public:
  // Shared by all probes, so a test that leaks one would upset the absolute counts (1, then 0)
  // that are compared later.
  static inline int live = 0;
  CProbe() { ++live; }
  tresult PLUGIN_API queryInterface(const TUID iid, void** obj) override {
    if (FUnknownPrivate::iidEqual(iid, FUnknown::iid) || FUnknownPrivate::iidEqual(iid, IPluginBase::iid)) {
      // The caller gets a reference of its own, on top of the one from creation. Whoever created
      // the probe still has to drop that first one.
      addRef();
      *obj = static_cast<IPluginBase*>(this);
      return kResultOk;
    }
    *obj = nullptr;
    return kNoInterface;
  }
  uint32 PLUGIN_API addRef() override { return ++refs; }
  uint32 PLUGIN_API release() override {
    // The count is a member and goes with the object, so the last release returns a literal 0
    // instead of reading refs after the delete.
    if (--refs == 0) {
      delete this;
      return 0;
    }
    return refs;
  }
  tresult PLUGIN_API initialize(FUnknown*) override { return kResultOk; }
  tresult PLUGIN_API terminate() override { return kResultOk; }
  static FUnknown* create(void*) { return static_cast<IPluginBase*>(new CProbe); }

private:
  // Private, so that a probe can end only through release and none can be put on the stack.
  virtual ~CProbe() { --live; }
  // The new object starts with its creator's reference.
  uint32 refs = 1;
};

// A shared root holding "project" with the product's identity.
struct Project {
  RootObject root;
  // Declared after root and so destroyed before it: the shared root is never left pointing at a
  // dead object.
  test::SharedRootScope shared{root.get()};
  CObject* project = root.add("project");

  // The default is the text form of kId; only the identifier test passes other texts.
  explicit Project(const char* uuid = "8A7BC063-8F9B-42EA-9C54-7C58DDB56F84") {
    setText(project, "app-vendor", "Maker");
    setText(project, "app-vendor-url", "https://maker.example");
    setText(project, "app-vendor-email", "help@maker.example");
    setText(project, "app-name", "QXR");
    setText(project, "app-version", "1.0.0");
    setText(project, "plugin-category-vst3", "Fx|Tools");
    setText(project, "plugin-uuid", uuid);
  }
};

TEST(CPluginFactory, DescribesTheProductFromTheProject) {
  Project p;
  IPluginFactory* factory = acquirePluginFactory(&CProbe::create);
  ASSERT_NE(factory, nullptr);
  PFactoryInfo info;
  ASSERT_EQ(factory->getFactoryInfo(&info), kResultOk);
  EXPECT_STREQ(info.vendor, "Maker");
  EXPECT_STREQ(info.url, "https://maker.example");
  EXPECT_STREQ(info.email, "help@maker.example");
  EXPECT_EQ(info.flags, 16);
  ASSERT_EQ(factory->countClasses(), 1);

  {
    // The smart pointers in this block hold references to the factory. They must go out of scope
    // before the final release, or it could not return 0.
    FUnknownPtr<IPluginFactory2> factory2(factory);
    ASSERT_TRUE(factory2);
    PClassInfo2 c;
    ASSERT_EQ(factory2->getClassInfo2(0, &c), kResultOk);
    EXPECT_EQ(std::memcmp(c.cid, kId, 16), 0);
    EXPECT_EQ(c.cardinality, 0x7FFFFFFF);
    EXPECT_STREQ(c.category, "Audio Module Class");
    EXPECT_STREQ(c.name, "QXR");
    EXPECT_EQ(c.classFlags, 0u);
    EXPECT_STREQ(c.subCategories, "Fx|Tools");
    // The class record leaves the vendor empty although the project names one; "Maker" is reported
    // by the factory record above.
    EXPECT_STREQ(c.vendor, "");
    EXPECT_STREQ(c.version, "1.0.0");
    EXPECT_STREQ(c.sdkVersion, "VST 3.6.5");

    FUnknownPtr<IPluginFactory3> factory3(factory);
    ASSERT_TRUE(factory3);
    PClassInfoW w;
    ASSERT_EQ(factory3->getClassInfoUnicode(0, &w), kResultOk);
    EXPECT_EQ(w.name[0], u'Q');
    // "QXR" fills units 0 to 2, so unit 3 is the terminator. In "VST 3.6.5" the last digit is unit
    // 8.
    EXPECT_EQ(w.name[3], 0);
    EXPECT_EQ(w.sdkVersion[8], u'5');
  }

  // Bad indexes and records are refused, not read past.
  PClassInfo plain;
  // With one class the only valid index is 0, so 1 is the first past the end.
  EXPECT_EQ(factory->getClassInfo(1, &plain), kInvalidArgument);
  EXPECT_EQ(factory->getClassInfo(-1, &plain), kInvalidArgument);
  EXPECT_EQ(factory->getClassInfo(0, nullptr), kInvalidArgument);
  EXPECT_EQ(factory->release(), 0u);
}

// Upper and lower case, blanks in place of hyphens and text after the 32nd digit all parse to the
// same bytes. One digit too few (31) or a "G" in the last place yields no factory at all.
TEST(CPluginFactory, ClassIdentifierTexts) {
  const struct {
    const char* uuid;
    bool parses;
  } cases[] = {
      {"8a7bc063-8f9b-42ea-9c54-7c58ddb56f84", true},          {"8A7BC063 8F9B 42EA 9C54 7C58DDB56F84", true},
      {"8A7BC063-8F9B-42EA-9C54-7C58DDB56F84 and more", true}, {"8A7BC063-8F9B-42EA-9C54-7C58DDB56F8", false},
      {"8A7BC063-8F9B-42EA-9C54-7C58DDB56F8G", false},
  };
  for (const auto& c : cases) {
    Project p(c.uuid);
    IPluginFactory* factory = acquirePluginFactory(&CProbe::create);
    ASSERT_EQ(factory != nullptr, c.parses) << c.uuid;
    if (!factory) continue;
    PClassInfo info;
    ASSERT_EQ(factory->getClassInfo(0, &info), kResultOk);
    EXPECT_EQ(std::memcmp(info.cid, kId, 16), 0) << c.uuid;
    // The count must reach zero in each round; otherwise the next round would get this factory
    // back instead of one built from its own uuid.
    EXPECT_EQ(factory->release(), 0u);
  }
  // Without a project there is nothing to describe.
  RootObject empty;
  test::SharedRootScope shared(empty.get());
  EXPECT_EQ(acquirePluginFactory(&CProbe::create), nullptr);
}

TEST(CPluginFactory, OneFactoryWhileReferencedANewOneAfterItsLastRelease) {
  Project p;
  IPluginFactory* first = acquirePluginFactory(&CProbe::create);
  IPluginFactory* again = acquirePluginFactory(&CProbe::create);
  EXPECT_EQ(first, again);
  // Both acquires returned the same object with a reference each, so the count goes from 2 to 1
  // and then to 0.
  EXPECT_EQ(again->release(), 1u);
  EXPECT_EQ(first->release(), 0u);
  // The host released it: a later call builds a working factory instead of
  // handing out the deleted one (the sanitizer build would see that).
  IPluginFactory* rebuilt = acquirePluginFactory(&CProbe::create);
  ASSERT_NE(rebuilt, nullptr);
  EXPECT_EQ(rebuilt->countClasses(), 1);
  EXPECT_EQ(rebuilt->release(), 0u);
}

TEST(CPluginFactory, TextsAreCutToTheirFieldsAndTerminated) {
  Project p;
  // Far longer than the fields: 63 characters stay and the 64th place holds the terminator.
  const std::string longName(200, 'n');
  setText(p.project, "app-name", longName.c_str());
  setText(p.project, "app-vendor", longName.c_str());
  IPluginFactory* factory = acquirePluginFactory(&CProbe::create);
  ASSERT_NE(factory, nullptr);
  PFactoryInfo info;
  ASSERT_EQ(factory->getFactoryInfo(&info), kResultOk);
  EXPECT_EQ(std::string(info.vendor), longName.substr(0, 63));
  PClassInfo c;
  ASSERT_EQ(factory->getClassInfo(0, &c), kResultOk);
  EXPECT_EQ(std::string(c.name), longName.substr(0, 63));
  EXPECT_EQ(factory->release(), 0u);

  char field[4];
  // Filled with a visible character first, so the comparison proves that a null text clears all
  // four bytes, not just the first.
  std::memset(field, 'x', sizeof(field));
  copyFieldText(field, 4, nullptr);
  EXPECT_EQ(std::memcmp(field, "\0\0\0\0", 4), 0);
  // Three characters fit in a field of four; the fourth byte ends the text.
  copyFieldText(field, 4, "abcdef");
  EXPECT_STREQ(field, "abc");
}

TEST(CPluginFactory, CreateInstanceResults) {
  Project p;
  IPluginFactory* factory = acquirePluginFactory(&CProbe::create);
  ASSERT_NE(factory, nullptr);
  const char* cid = reinterpret_cast<const char*>(kId);
  char otherId[16] = {};

  // A non-null start value, so that a result left unwritten can't pass for one that was set to
  // null.
  void* obj = reinterpret_cast<void*>(1);
  ASSERT_EQ(factory->createInstance(cid, IPluginBase::iid, &obj), kResultOk);
  ASSERT_NE(obj, nullptr);
  EXPECT_EQ(CProbe::live, 1);
  // One release is enough to destroy the probe: the factory has already dropped the creation
  // reference and left just the one from queryInterface.
  static_cast<IPluginBase*>(obj)->release();
  EXPECT_EQ(CProbe::live, 0);

  // An interface the class lacks: the new object goes again.
  obj = reinterpret_cast<void*>(1);
  // The probe is created before it can be asked for the interface, so the factory must release it
  // when the query fails, or live would stay at 1.
  EXPECT_EQ(factory->createInstance(cid, IPluginFactory::iid, &obj), kNoInterface);
  EXPECT_EQ(obj, nullptr);
  EXPECT_EQ(CProbe::live, 0);

  obj = reinterpret_cast<void*>(1);
  // An unknown class gives the same result code as a missing interface and also clears the output,
  // whereas null arguments below are kInvalidArgument.
  EXPECT_EQ(factory->createInstance(otherId, IPluginBase::iid, &obj), kNoInterface);
  EXPECT_EQ(obj, nullptr);
  EXPECT_EQ(factory->createInstance(nullptr, IPluginBase::iid, &obj), kInvalidArgument);
  EXPECT_EQ(factory->createInstance(cid, IPluginBase::iid, nullptr), kInvalidArgument);
  EXPECT_EQ(factory->release(), 0u);
}

} // namespace
} // namespace zel
