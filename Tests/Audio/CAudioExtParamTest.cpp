// Host-exposed parameters: host values clamped and written into the bound
// element, alone or as the batch of a piece's writes (the same outcome),
// the parameter's other changes reported to the host once the
// parameter lock is released, the conversions with their fallbacks, and the
// list that gives the host indexes.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <future>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "Audio/CAudioExtParam.h"
#include "Audio/CAudioExtParamList.h"
#include "Audio/CAudioParam.h"
#include "Audio/CAudioParamDef.h"
#include "Audio/CAudioParamChange.h"
#include "Audio/CAudioParamChangeList.h"
#include "Audio/CAudioParamLockGuard.h"
#include "Audio/CAudioParamWriteBatch.h"
#include "Audio/Converters/CAudioParamConverter.h"
#include "Support/AudioDataSet.h"
#include "Support/AudioParamFixtures.h"
#include "Support/AudioParamTree.h"
#include "Support/AudioParams.h"
#include "Support/DataSetLoad.h"
#include "Support/LockHolder.h"

namespace zel::ext_param_test {

using test::takeMessage;
using test::text;

// A plain number 0..10 with one decimal; two default elements, 2 and 4.
const char* const kDefinitions = R"(<audio name="audio"><paramcvt name="paramcvt">
  <audio:cvt-real name="real" decimals="1" label="u"/>
  <audio:cvt-freq name="freq" label="Hz"/>
</paramcvt>
<audio:param name="level" element-size="1" converter="audio.paramcvt.real" min-values="0" max-values="10" def-values="2,4"/>
<audio:param name="cutoff" element-size="1" converter="audio.paramcvt.freq" min-values="20" max-values="20000" def-values="1000"/>
<audio:param name="cutoff-low" element-size="1" converter="audio.paramcvt.freq" min-values="10" max-values="500" def-values="100"/>
</audio>)";

constexpr double kInf = std::numeric_limits<double>::infinity();

class CAudioExtParam : public testing::Test {
protected:
  void SetUp() override {
    ASSERT_EQ(test::loadAudioElements(defs, kDefinitions), "");
    list = dynamic_cast<CAudioExtParamList*>(add("ext-param-list", tree.root(), "audio:ext-param-list"));
    ASSERT_NE(list, nullptr);
  }

  CObject* add(const char* name, CObject* parent, const char* tag) {
    CObject* child = nullptr;
    EXPECT_EQ(test::takeAllLines(parent->addChild(&child, CString(tag), CString(name), 0)), "");
    return child;
  }

  // The instance's parameter "plugin.level", described.
  CAudioParam* level() {
    CAudioParam* p = tree.collector()->getParam(CString("plugin.level"));
    if (!p->getInfo()) {
      auto* def = dynamic_cast<CAudioParamDef*>(g_sharedRoot->findObject(CString("audio.level")));
      EXPECT_NE(def, nullptr);
      if (def) p->setInfo(&def->getInfo(), nullptr, CAudioParamChangeContext{});
    }
    return p;
  }

  // A host-exposed parameter in the list; the init's first error line
  // goes to *error (or fails the test when not asked for).
  zel::CAudioExtParam* bind(const char* name, int32_t group, int32_t element, const char* paramName = "plugin.level",
                            const char* extName = "Level", std::string* error = nullptr) {
    CObject* o = add(name, list, "audio:ext-param");
    test::setText(o, "param-collector", "^^param-collector");
    test::setText(o, "param-name", paramName);
    test::setText(o, "group", std::to_string(group).c_str());
    test::setText(o, "element-index", std::to_string(element).c_str());
    test::setText(o, "ext-name", extName);
    const std::string message = takeMessage(o->init());
    if (error)
      *error = message;
    else
      EXPECT_EQ(message, "");
    return dynamic_cast<zel::CAudioExtParam*>(o);
  }

  // Group 0 becomes exactly the values.
  void writeGroup0(CAudioParam* p, const std::vector<double>& values, const void* originator,
                   CAudioParamLockGuard* outer = nullptr) {
    CAudioParamValueBlock b = test::makeBlock(0, 0, values, 1, test::floatFormat());
    b.originator = originator;
    p->setValues(b, outer, CAudioParamChangeContext{});
  }

  static std::vector<double> group0(CAudioParam* p) {
    CAudioParamLockGuard guard(p, nullptr);
    return test::groupValues(p->getValues(), 0);
  }

  test::RootObject defs;
  test::SharedRootScope shared{defs.get()};
  test::AudioParamTree tree;
  CAudioExtParamList* list = nullptr;
  test::RecordingHostBridge host;
};

// Host values out of range, NaN and infinities are clamped before the
// conversion, by the waiting and the never-waiting form alike.
TEST_F(CAudioExtParam, HostValuesAreClampedBeforeConversion) {
  CAudioParam* p = level();
  zel::CAudioExtParam* ext = bind("e", 0, 1);
  EXPECT_DOUBLE_EQ(ext->getNormalizedValue(), 0.4) << "init reads the bound element";
  const struct {
    double in, stored;
  } cases[] = {{1.7, 1.0}, {-0.2, 0.0}, {std::nan(""), 0.0}, {kInf, 1.0}, {-kInf, 0.0}, {0.25, 0.25}};
  for (bool tryForm : {false, true}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(testing::Message() << c.in << (tryForm ? " try" : ""));
      if (tryForm)
        EXPECT_TRUE(ext->trySetNormalizedValue(c.in));
      else
        ext->setNormalizedValue(c.in);
      EXPECT_EQ(ext->getNormalizedValue(), c.stored);
      EXPECT_DOUBLE_EQ(p->getValue(0, 1), 10.0 * c.stored);
      EXPECT_DOUBLE_EQ(p->getValue(0, 0), 2.0) << "other elements untouched";
    }
  }
}

// Whatever the host sends, the stored value is the converter's mapping of
// the clamped host value kept inside the range, bit for bit, written alone
// or in a batch; a new description's range holds from the next write on.
TEST_F(CAudioExtParam, HostValuesConvertAsTheConverterDoes) {
  CAudioParam* p = tree.collector()->getParam(CString("plugin.cutoff"));
  auto describe = [&](const char* name) {
    auto* def = dynamic_cast<CAudioParamDef*>(g_sharedRoot->findObject(CString(name)));
    EXPECT_NE(def, nullptr);
    p->setInfo(&def->getInfo(), nullptr, CAudioParamChangeContext{});
    return &def->getInfo();
  };
  describe("audio.cutoff");
  zel::CAudioExtParam* ext = bind("e", 0, 0, "plugin.cutoff");
  const double ns[] = {0.0, 1.0, 0.5, 0.3, 1e-300, std::nextafter(1.0, 0.0), -0.5, 1.5, std::nan(""), kInf, -kInf};
  for (const char* name : {"audio.cutoff", "audio.cutoff-low", "audio.cutoff"}) {
    const CAudioParamInfo* info = describe(name);
    const CAudioParamConverter* c = info->getConverter(0);
    for (bool batched : {false, true})
      for (double n : ns) {
        SCOPED_TRACE(testing::Message() << name << " n " << n << (batched ? " batched" : ""));
        {
          std::optional<CAudioParamWriteBatch> batch;
          if (batched) batch.emplace(tree.collector());
          EXPECT_TRUE(batched ? ext->trySetNormalizedValue(n, *batch) : ext->trySetNormalizedValue(n));
        }
        const double clamped = std::isnan(n) ? 0.0 : std::clamp(n, 0.0, 1.0);
        const double want = std::clamp(c->normalizedToPlain(*info, 0, clamped), info->getMinimum(0), info->getMaximum(0));
        EXPECT_EQ(p->getValue(0, 0), want);
        EXPECT_EQ(ext->getNormalizedValue(), clamped);
      }
  }
  tree.collector()->deliverDeferredUpdates();
}

// Element 3 of a group holding one element: elements 1 and 2 take their
// defaults (beyond the defaults the first one), element 3 the host's value.
TEST_F(CAudioExtParam, WritingBeyondTheGroupFillsTheGapWithDefaults) {
  CAudioParam* p = level();
  writeGroup0(p, {7.0}, nullptr);
  zel::CAudioExtParam* ext = bind("e", 0, 3);
  ext->setNormalizedValue(0.5);
  EXPECT_EQ(group0(p), (std::vector<double>{7.0, 4.0, 2.0, 5.0}));
  // At the group's end again: one element.
  ext->setNormalizedValue(0.9);
  EXPECT_EQ(group0(p), (std::vector<double>{7.0, 4.0, 2.0, 9.0}));
}

TEST_F(CAudioExtParam, ExtNameHasOneToSevenCharacters) {
  level();
  const struct {
    const char* name;
    const char* error;
  } cases[] = {{"A", ""},
               {"1234567", ""},
               {"12345678", "Externalized parameter name '12345678' is too long"},
               {"", "Externalized parameter name '' is too long"}};
  int i = 0;
  for (const auto& c : cases) {
    std::string error;
    bind(("e" + std::to_string(i++)).c_str(), 0, 0, "plugin.level", c.name, &error);
    EXPECT_EQ(error, c.error) << "'" << c.name << "'";
  }
}

// Which writes reach the host: never the echo of the own write; another
// writer's change of the bound element once, after the outermost guard is
// gone; group 9999 always; other elements and groups never.
TEST_F(CAudioExtParam, ReportsOtherWritersOnceAfterTheLockIsReleased) {
  CAudioParam* p = level();
  zel::CAudioExtParam* ext = bind("e", 0, 1);
  ext->setHostIndex(5);
  ext->setHostBridge(&host);
  const int editor = 0;
  using Entry = test::RecordingHostBridge::Entry;

  ext->setNormalizedValue(0.3);
  EXPECT_TRUE(host.entries.empty()) << "own write echoed";

  {
    CAudioParamLockGuard outer(p, nullptr);
    writeGroup0(p, {1.0, 6.0}, &editor, &outer);
    EXPECT_TRUE(host.entries.empty()) << "reported under the parameter lock";
  }
  EXPECT_EQ(host.entries, (std::vector<Entry>{{5, 0.6}}));
  EXPECT_EQ(ext->getNormalizedValue(), 0.6);

  // Element 0 only, and another group: nothing changes.
  host.entries.clear();
  const std::vector<double> eight{8.0};
  CAudioParamValueBlock b = test::makeBlock(0, 0, eight, 0, test::floatFormat());
  b.originator = &editor;
  p->setValues(b, nullptr, CAudioParamChangeContext{});
  b.group = 1;
  b.first = 1;
  p->setValues(b, nullptr, CAudioParamChangeContext{});
  EXPECT_TRUE(host.entries.empty());
  EXPECT_EQ(ext->getNormalizedValue(), 0.6);

  // A re-format made by the host-exposed parameter itself still reports.
  const std::vector<double> defaults{3.0, 9.0};
  CAudioParamValueBlock all = test::makeBlock(CAudioParamValueBlock::kAllGroups, 0, defaults, 1, test::floatFormat());
  all.originator = ext;
  p->setValues(all, nullptr, CAudioParamChangeContext{});
  ASSERT_EQ(host.entries.size(), 1u);
  EXPECT_EQ(host.entries[0].index, 5u);
  EXPECT_DOUBLE_EQ(host.entries[0].value, p->getValue(0, 1) / 10.0);
}

// The host writes element 3 of a group holding one element: the elements
// filled below it, bound to other host indexes, follow without a report,
// whichever form wrote; a later write by another writer reports again, and
// one that cuts the group to two elements reports element 3 at its default.
TEST_F(CAudioExtParam, AHostWriteIsReportedToNoHostParameter) {
  CAudioParam* p = level();
  writeGroup0(p, {7.0}, nullptr);
  zel::CAudioExtParam* low = bind("low", 0, 1);
  zel::CAudioExtParam* high = bind("high", 0, 3);
  low->setHostIndex(5);
  high->setHostIndex(7);
  low->setHostBridge(&host);
  high->setHostBridge(&host);
  high->setNormalizedValue(0.5);
  EXPECT_TRUE(high->trySetNormalizedValue(0.6));
  EXPECT_EQ(group0(p), (std::vector<double>{7.0, 4.0, 2.0, 6.0}));
  EXPECT_TRUE(host.entries.empty()) << host.entries.size() << " reports, the first of index " << host.entries[0].index;
  EXPECT_DOUBLE_EQ(low->getNormalizedValue(), 0.4);
  EXPECT_DOUBLE_EQ(high->getNormalizedValue(), 0.6);

  const int editor = 0;
  writeGroup0(p, {7.0, 1.0}, &editor);
  using Entry = test::RecordingHostBridge::Entry;
  // The two parameters hear the write in their listeners' order, which
  // follows their addresses.
  std::vector<Entry> reports = host.entries;
  std::sort(reports.begin(), reports.end(), [](const Entry& a, const Entry& b) { return a.index < b.index; });
  EXPECT_EQ(reports, (std::vector<Entry>{{5, 0.1}, {7, 0.2}}));
  EXPECT_DOUBLE_EQ(high->getNormalizedValue(), 0.2);
}

// The never-waiting form reports a busy lock and changes nothing.
TEST_F(CAudioExtParam, TrySetReportsABusyLock) {
  CAudioParam* p = level();
  zel::CAudioExtParam* ext = bind("e", 0, 1);
  std::promise<void> locked, done;
  std::thread holder([&] {
    CAudioParamLockGuard guard(p, nullptr);
    locked.set_value();
    done.get_future().wait();
  });
  locked.get_future().wait();
  EXPECT_FALSE(ext->trySetNormalizedValue(0.9));
  EXPECT_DOUBLE_EQ(ext->getNormalizedValue(), 0.4);
  done.set_value();
  holder.join();
  EXPECT_DOUBLE_EQ(p->getValue(0, 1), 4.0);
  EXPECT_TRUE(ext->trySetNormalizedValue(0.9));
  EXPECT_DOUBLE_EQ(p->getValue(0, 1), 9.0);
}

TEST_F(CAudioExtParam, ConversionsAndTheirFallbacks) {
  level();
  zel::CAudioExtParam* ext = bind("e", 0, 1);
  EXPECT_DOUBLE_EQ(ext->getDefaultNormalizedValue(), 0.4);
  EXPECT_DOUBLE_EQ(bind("beyond", 0, 5)->getDefaultNormalizedValue(), 0.2) << "first default";
  EXPECT_EQ(text(ext->getUnitText()), "u");
  EXPECT_EQ(text(ext->getValueText(0.25)), "2.5");
  EXPECT_EQ(text(ext->getValueText(1.7)), "10.0");
  EXPECT_EQ(text(ext->getCurrentValueText()), "4.0");
  EXPECT_DOUBLE_EQ(ext->getValueFromText(CString("7.5")), 0.75);
  EXPECT_DOUBLE_EQ(ext->getValueFromText(CString("loud")), 0.4) << "the element's default";
  bool parsed = false;
  EXPECT_DOUBLE_EQ(ext->getValueFromText(CString("7.5"), &parsed), 0.75);
  EXPECT_TRUE(parsed);
  EXPECT_DOUBLE_EQ(ext->getValueFromText(CString("loud"), &parsed), 0.4);
  EXPECT_FALSE(parsed);

  // A parameter without a description: fixed answers, only the view moves.
  zel::CAudioExtParam* bare = bind("bare", 0, 0, "plugin.none");
  EXPECT_EQ(bare->getDefaultNormalizedValue(), 0.5);
  EXPECT_EQ(text(bare->getUnitText()), "");
  EXPECT_EQ(text(bare->getValueText(0.3)), "");
  EXPECT_EQ(bare->getValueFromText(CString("1"), &parsed), 0.5);
  EXPECT_FALSE(parsed) << "nothing to parse with";
  bare->setNormalizedValue(0.3);
  EXPECT_EQ(bare->getNormalizedValue(), 0.3);
  EXPECT_EQ(bare->getParam()->getValue(0, 0), 0.0);
}

// The list holds the host-exposed parameters in order; a removed one lets
// the later ones move up, other children are not listed.
// What a run of writes leaves for the audio side and the listeners: the
// queued records in order and the updates delivered afterwards, each with
// its parameter's place in a list (two runs use parameters of their own).
struct WriteTrace {
  struct Record {
    int32_t param, group, first, count;
    uint8_t mode;
    std::vector<double> values;
    bool operator==(const Record&) const = default;
  };
  std::vector<Record> queued, heard;
  std::vector<std::vector<double>> stored;

  // One line a record or group, for a readable difference.
  std::string text() const {
    std::string out;
    auto values = [&out](const std::vector<double>& v) {
      for (double x : v) out += " " + std::to_string(x);
      out += "\n";
    };
    for (const auto* list : {&queued, &heard}) {
      out += list == &queued ? "queued:\n" : "heard:\n";
      for (const Record& r : *list) {
        out += std::to_string(r.param) + " g" + std::to_string(r.group) + " [" + std::to_string(r.first) + "+" +
               std::to_string(r.count) + "] m" + std::to_string(r.mode) + ":";
        values(r.values);
      }
    }
    out += "stored:\n";
    for (const std::vector<double>& g : stored) values(g);
    return out;
  }
};

// One write of a script: the host-exposed parameter bound to parameter
// `param`, group and element, and the value.
struct ScriptedWrite {
  int32_t param, group, element;
  double value;
};

// A piece's writes made in a batch equal the same writes made one by one:
// the stored values, the queue's records in order (while processing several
// values of one element stay several records, while stopped they merge) and
// one listener update a parameter over the union of what it wrote, gap
// fills included. The scripts: writes of one parameter, of several, and of
// more parameters than a batch holds at once.
TEST_F(CAudioExtParam, ABatchOfWritesEqualsTheWritesOneByOne) {
  constexpr int32_t kParams = CAudioParamWriteBatch::kMaxLocks + 3;
  std::vector<ScriptedWrite> many;
  for (int32_t i = 0; i < kParams; ++i) many.push_back({i, 0, i % 2, 0.05 * i});
  many.push_back({0, 0, 0, 0.9});
  many.push_back({kParams - 1, 0, 1, 0.8});
  const struct Case {
    const char* name;
    std::vector<ScriptedWrite> writes;
  } cases[] = {
      {"one parameter", {{0, 0, 1, 0.2}, {0, 0, 1, 0.7}, {0, 0, 0, 0.3}, {0, 0, 1, 0.1}}},
      {"several, groups and a gap", {{0, 0, 1, 0.2}, {1, 1, 0, 0.6}, {0, 2, 3, 0.5}, {1, 0, 0, 1.0}, {0, 1, 0, 0.4}}},
      {"more than a batch holds", many},
  };
  int32_t run = 0;
  constexpr size_t kCases = std::size(cases);
  for (size_t k = 0; k < 2 * kCases; ++k) {
    const Case& c = cases[k % kCases];
    const bool processing = k >= kCases;
    SCOPED_TRACE(std::string(c.name) + (processing ? ", processing" : ", stopped"));
    tree.env()->setProcessing(processing);
    auto trace = [&](bool batched) {
      const std::string prefix = "plugin.run" + std::to_string(run++) + ".";
      auto* def = dynamic_cast<CAudioParamDef*>(g_sharedRoot->findObject(CString("audio.level")));
      std::vector<CAudioParam*> params;
      std::vector<test::SeenUpdate> seen;
      std::vector<std::unique_ptr<test::UpdateRecorder>> recorders;
      for (int32_t i = 0; i < kParams; ++i) {
        params.push_back(tree.collector()->getParam(CString((prefix + std::to_string(i)).c_str())));
        params.back()->setInfo(&def->getInfo(), nullptr, CAudioParamChangeContext{});
        recorders.push_back(std::make_unique<test::UpdateRecorder>(tree.collector(), params.back(), &seen));
      }
      auto indexOf = [&](const CAudioParam* p) {
        return int32_t(std::find(params.begin(), params.end(), p) - params.begin());
      };
      tree.collector()->processAudioChanges(); // the descriptions' own records
      std::vector<zel::CAudioExtParam*> exts;
      for (const ScriptedWrite& w : c.writes) {
        const std::string name = "e" + std::to_string(run) + "_" + std::to_string(exts.size());
        exts.push_back(bind(name.c_str(), w.group, w.element, (prefix + std::to_string(w.param)).c_str()));
        exts.back()->setHostBridge(&host);
      }
      {
        std::optional<CAudioParamWriteBatch> batch;
        if (batched) batch.emplace(tree.collector());
        for (size_t i = 0; i < c.writes.size(); ++i)
          EXPECT_TRUE(batched ? exts[i]->trySetNormalizedValue(c.writes[i].value, *batch)
                              : exts[i]->trySetNormalizedValue(c.writes[i].value));
      }
      WriteTrace t;
      CAudioParamChangeList* queue;
      {
        CUnfairLockGuard lock(tree.env()->getLock());
        queue = tree.collector()->takeAudioQueueLocked();
      }
      for (CAudioParamChange* r = queue ? queue->head : nullptr; r; r = r->next)
        t.queued.push_back({indexOf(r->param), r->block.group, r->block.first, r->block.count, r->block.mode,
                            std::vector<double>(r->values.begin(), r->values.end())});
      CAudioParamCollector::applyAndFreeAudioQueue(queue);
      EXPECT_TRUE(seen.empty()) << "heard inside the writes";
      EXPECT_EQ(tree.collector()->deliverDeferredUpdates(), 0);
      for (const test::SeenUpdate& u : seen) {
        EXPECT_EQ(u.originator, &host);
        t.heard.push_back({indexOf(u.param), u.group, u.first, u.count, u.mode, u.values});
      }
      for (CAudioParam* p : params) {
        CAudioParamLockGuard guard(p, nullptr);
        for (int32_t g = 0; g < p->getValues().getGroupCount(); ++g)
          t.stored.push_back(test::groupValues(p->getValues(), g));
      }
      return t;
    };
    const WriteTrace single = trace(false);
    EXPECT_FALSE(single.queued.empty());
    EXPECT_EQ(trace(true).text(), single.text());
  }
  EXPECT_TRUE(host.entries.empty()) << "a host write echoed";
}

// A busy parameter in a batch: its write changes nothing and says so, the
// batch's other writes land, and a later batch takes it once it is free.
TEST_F(CAudioExtParam, ABatchSkipsABusyParameterAndWritesTheOthers) {
  CAudioParam* p = level();
  zel::CAudioExtParam* busy = bind("busy", 0, 1);
  zel::CAudioExtParam* free = bind("free", 1, 0, "plugin.other");
  CAudioParam* other = free->getParam();
  auto* def = dynamic_cast<CAudioParamDef*>(g_sharedRoot->findObject(CString("audio.level")));
  other->setInfo(&def->getInfo(), nullptr, CAudioParamChangeContext{});
  test::LockHolder holder([p](auto wait) {
    CAudioParamLockGuard guard(p, nullptr);
    wait();
  });
  {
    CAudioParamWriteBatch batch(tree.collector());
    EXPECT_FALSE(busy->trySetNormalizedValue(0.9, batch));
    EXPECT_TRUE(free->trySetNormalizedValue(0.5, batch));
    EXPECT_FALSE(busy->trySetNormalizedValue(0.8, batch));
  }
  EXPECT_DOUBLE_EQ(other->getValue(1, 0), 5.0);
  EXPECT_DOUBLE_EQ(busy->getNormalizedValue(), 0.4);
  holder.release();
  EXPECT_DOUBLE_EQ(p->getValue(0, 1), 4.0);
  {
    CAudioParamWriteBatch batch(tree.collector());
    EXPECT_TRUE(busy->trySetNormalizedValue(0.8, batch));
  }
  EXPECT_DOUBLE_EQ(p->getValue(0, 1), 8.0);
}

TEST_F(CAudioExtParam, ListKeepsHostOrder) {
  level();
  zel::CAudioExtParam* a = bind("a", 0, 0);
  add("note", list, "core:object");
  zel::CAudioExtParam* b = bind("b", 0, 1);
  zel::CAudioExtParam* c = bind("c", 1, 0);
  auto listed = [&] { return std::vector<zel::CAudioExtParam*>(list->getParams().begin(), list->getParams().end()); };
  EXPECT_EQ(listed(), (std::vector<zel::CAudioExtParam*>{a, b, c}));
  b->release();
  EXPECT_EQ(listed(), (std::vector<zel::CAudioExtParam*>{a, c}));
}

} // namespace zel::ext_param_test

namespace zel::ext_param_test {

// Product parameters through their own converters: the default's
// normalised form, the unit and the host's texts both ways.
TEST(CAudioExtParamProduct, ProductParametersConvertThroughTheirConverters) {
  test::ProductSharedData product;
  test::AudioParamTree tree;
  CObject* list = nullptr;
  ASSERT_EQ(takeMessage(tree.root()->addChild(&list, CString("audio:ext-param-list"), CString("ext-param-list"), 0)),
            "");
  // n < 0: the host's value is the normalised form of text (enum states
  // named by numbers included: the name wins over the number).
  const struct {
    const char* definition;
    const char* unit;
    const char* defaultText;
    const char* text;
    double n;
    double plain; // what the parameter holds for it
  } cases[] = {
      {"audio.modMain.bypass-enable", "", "Off", "On", -1.0, 1.0},
      {"audio.modMain.modQXRMod.mix-gain", "dB", "-10.0", "6.0", -1.0, 1.9952623149688795}, // 10^(6/20)
      {"audio.modMain.modQXRMod.xo-type", "dB/oct", "-12", "-48", -1.0, 4.0},
      {"audio.modMain.modQXRMod.lfe-chn-index", "", "4", "8", -1.0, 7.0},
  };
  int i = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.definition);
    auto* def = dynamic_cast<CAudioParamDef*>(g_sharedRoot->findObject(CString(c.definition)));
    ASSERT_NE(def, nullptr);
    const std::string paramName = "plugin." + std::to_string(i);
    CAudioParam* p = tree.collector()->getParam(CString(paramName.c_str()));
    p->setInfo(&def->getInfo(), nullptr, CAudioParamChangeContext{});
    CObject* o = nullptr;
    ASSERT_EQ(takeMessage(list->addChild(&o, CString("audio:ext-param"), CString(("e" + std::to_string(i++)).c_str()), 0)),
              "");
    test::setText(o, "param-collector", "^^param-collector");
    test::setText(o, "param-name", paramName.c_str());
    test::setText(o, "ext-name", "P");
    ASSERT_EQ(takeMessage(o->init()), "");
    auto* ext = dynamic_cast<zel::CAudioExtParam*>(o);

    const double d = ext->getDefaultNormalizedValue();
    EXPECT_DOUBLE_EQ(ext->getNormalizedValue(), d) << "init reads the default";
    EXPECT_EQ(text(ext->getUnitText()), c.unit);
    EXPECT_EQ(text(ext->getCurrentValueText()), c.defaultText);
    const double n = c.n >= 0.0 ? c.n : ext->getValueFromText(CString(c.text));
    if (c.n < 0.0) {
      EXPECT_NEAR(ext->getValueFromText(CString(c.defaultText)), d, 1e-9);
    }
    EXPECT_EQ(text(ext->getValueText(n)), c.text);
    ext->setNormalizedValue(n);
    EXPECT_NEAR(p->getValue(0, 0), c.plain, 1e-9);
    EXPECT_EQ(text(ext->getCurrentValueText()), c.text);
  }
}

} // namespace zel::ext_param_test
