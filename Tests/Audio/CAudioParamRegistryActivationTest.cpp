#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Audio/CAudioParamRegistry.h"
#include "Audio/CAudioParamUndoData.h"
#include "Audio/CAudioPresetBank.h"
#include "Audio/CAudioRoutingInfoProvider.h"
#include "Core/CMemoryReader.h"
#include "Core/CStringArray.h"
#include "Core/CWriteSeqBuffer.h"
#include "Support/AudioParamFixtures.h"
#include "Support/AudioParams.h"
#include "Support/AudioRegistryTree.h"

namespace zel {
namespace {

using test::AudioRegistryTree;
using test::ProgramListener;
using test::takeMessage;
using Names = std::vector<std::string>;

using test::Bytes;

Bytes presetBytes(const CAudioPreset& p) {
  return test::written([&](COutputStream& out) { return p.save(out); });
}
Bytes bankBytes(const CAudioPresetBank& b) {
  return test::written([&](COutputStream& out) { return b.save(out); });
}
Bytes sessionBytes(CAudioParamRegistry* r) {
  return test::written([&](COutputStream& out) { return r->acquireBank(false, out); });
}
std::string activatePreset(CAudioParamRegistry* r, const Bytes& b, bool persistent, int32_t group = -1) {
  CMemoryReader in(b.data(), int32_t(b.size()));
  return takeMessage(r->activatePreset(in, persistent, group));
}
std::string activateBank(CAudioParamRegistry* r, const Bytes& b, bool persistent = true) {
  CMemoryReader in(b.data(), int32_t(b.size()));
  return takeMessage(r->activateBank(in, persistent));
}

// A registry of the module's parameters without group names.
const char* const kPlainRegistry =
    R"(<audio:param-registry name="plain" id="PL" hierarchy="plugin.modMain.modQXRMod" def-name-remap="plugin=audio" param-undo="^interface-base" param-collector="^param-collector" preset-naming="Plain preset"/>)";

TEST(CAudioParamRegistryActivation, PresetFromAStream) {
  AudioRegistryTree tree;
  tree.bind();
  CAudioParamRegistry* m = tree.master();
  tree.set("modQXRMod.xo-freq", 250);
  tree.set("keep", 9);
  CAudioPreset preset;
  m->storePreset(preset, -1);
  preset.name = CString("5l8l:Loud");
  const Bytes loud = presetBytes(preset);
  tree.set("modQXRMod.xo-freq", 60);
  tree.set("keep", 1);

  // Persistent parameters only with include-persistent.
  EXPECT_EQ(activatePreset(m, loud, false), "");
  EXPECT_EQ(tree.value("modQXRMod.xo-freq"), 250);
  EXPECT_EQ(tree.value("keep"), 1);
  EXPECT_EQ(test::text(m->getCurrentProgramName()), "5l8l:Loud");
  EXPECT_EQ(tree.text("preset-name"), "Loud");
  EXPECT_EQ(tree.history().back(), "Master preset activate");
  EXPECT_EQ(activatePreset(m, loud, true), "");
  EXPECT_EQ(tree.value("keep"), 9);
  // One entry undoes values and name together.
  tree.undo()->setHistoryPos(1, true);
  EXPECT_EQ(tree.value("keep"), 1);
  EXPECT_EQ(tree.value("modQXRMod.xo-freq"), 250);

  // A name without ':' is incompatible; a damaged stream is refused; both
  // change nothing.
  preset.name = CString("Loud");
  tree.set("modQXRMod.xo-freq", 61);
  EXPECT_EQ(activatePreset(m, presetBytes(preset), true), "Incompatible preset.");
  Bytes cut = loud;
  cut.resize(cut.size() - 5);
  EXPECT_NE(activatePreset(m, cut, true), "");
  EXPECT_EQ(tree.value("modQXRMod.xo-freq"), 61);
  EXPECT_EQ(tree.history().size(), 3u);
}

TEST(CAudioParamRegistryActivation, DamagedStateChangesNothing) {
  AudioRegistryTree tree;
  tree.bind();
  CAudioParamRegistry* m = tree.master();
  CAudioPreset preset;
  m->storePreset(preset, -1);
  preset.name = CString("5l8l:Broken");
  CByteBuffer& blob = preset.findOrAddEntry(CString("modQXRMod.xo-freq"));
  blob.setSize(int32_t(blob.getSize()) - 2);
  tree.set("modQXRMod.chn-mode", 4);
  const Bytes before = sessionBytes(m);
  EXPECT_NE(activatePreset(m, presetBytes(preset), true), "");
  EXPECT_EQ(tree.value("modQXRMod.chn-mode"), 4);
  EXPECT_EQ(test::text(m->getCurrentProgramName()), "5l8l:Default");
  EXPECT_EQ(tree.history().size(), 1u);

  CAudioPresetBank bank;
  bank.appendCopy(preset);
  EXPECT_NE(activateBank(m, bankBytes(bank)), "");
  EXPECT_EQ(sessionBytes(m), before);
}

TEST(CAudioParamRegistryActivation, GroupUndoNames) {
  AudioRegistryTree tree({.masterFile = "FactoryROM.cbf", .extraElements = kPlainRegistry});
  tree.bind();
  const struct {
    CAudioParamRegistry* registry;
    int32_t group;
    const char* name;
  } cases[] = {
      {tree.master(), 1, "Master preset activate (Side)"},
      {tree.master(), -1, "Master preset activate"},
      {tree.registry("plain"), 1, "Plain preset activate (2)"},
  };
  for (const auto& c : cases) {
    CAudioPreset preset;
    c.registry->storePreset(preset, -1);
    tree.set("modQXRMod.xo-freq", tree.value("modQXRMod.xo-freq") + 1);
    EXPECT_EQ(activatePreset(c.registry, presetBytes(preset), false, c.group), "");
    EXPECT_EQ(tree.history().back(), c.name);
  }
}

TEST(CAudioParamRegistryActivation, BankReplacesTheFirstPrograms) {
  for (int32_t current : {3, 1}) {
    SCOPED_TRACE(current);
    AudioRegistryTree tree;
    tree.bind();
    CAudioParamRegistry* m = tree.master();
    m->setCurrentProgram(current, nullptr);
    CAudioParamUndoData* e = new CAudioParamUndoData();
    tree.set("modQXRMod.xo-freq", 222, e);
    tree.undo()->submitUndoData(e);
    CAudioPresetBank bank;
    for (const char* name : {"5l8l:One", "5l8l:Two"}) {
      CAudioPreset* p = appendNewPreset(bank.presets);
      m->storePreset(*p, -1);
      p->name = CString(name);
    }
    tree.set("modQXRMod.xo-freq", 333);
    ProgramListener listener(m);
    EXPECT_EQ(activateBank(m, bankBytes(bank)), "");
    Names names;
    CStringArray list;
    int32_t cur = 0;
    m->getPresetNames(false, list, cur);
    for (const CString* n : list) names.push_back(test::text(*n));
    EXPECT_EQ(names[0], "5l8l:One");
    EXPECT_EQ(names[1], "5l8l:Two");
    EXPECT_EQ(names[2], "5l8l:5.1 Mastering");
    EXPECT_EQ(cur, current);
    if (current == 3) {
      EXPECT_EQ(tree.value("modQXRMod.xo-freq"), 333);
      EXPECT_EQ(listener.senders, std::vector<const void*>{m});
      EXPECT_EQ(tree.history().size(), 2u);
    } else {
      EXPECT_EQ(tree.value("modQXRMod.xo-freq"), 222);
      EXPECT_EQ(tree.history().size(), 1u);
      EXPECT_EQ(test::text(m->getCurrentProgramName()), "5l8l:Two");
    }
  }
  // Incompatible banks change nothing.
  AudioRegistryTree tree;
  CAudioPresetBank bank;
  appendNewPreset(bank.presets)->name = CString("ZRIO:x");
  const Bytes before = sessionBytes(tree.master());
  EXPECT_EQ(activateBank(tree.master(), bankBytes(bank)), "Incompatible bank.");
  EXPECT_EQ(sessionBytes(tree.master()), before);
}

TEST(CAudioParamRegistryActivation, AcquiringPresetsAndBanks) {
  AudioRegistryTree tree;
  tree.bind();
  CAudioParamRegistry* m = tree.master();
  tree.set("modQXRMod.xo-freq", 140);
  // Session -1 captures the current program first.
  const Bytes current = test::written([&](COutputStream& out) { return m->acquirePreset(false, -1, -1, out); });
  CAudioPreset read;
  EXPECT_EQ(test::loadFrom(read, current), "");
  EXPECT_EQ(test::text(read.name), "5l8l:Default");
  EXPECT_NE(read.entries.find(CString("modQXRMod.xo-freq")), nullptr);
  CWriteSeqBuffer out;
  EXPECT_EQ(takeMessage(m->acquirePreset(true, 4, -1, out)), "Invalid preset index 4 specified.");
  EXPECT_EQ(takeMessage(m->acquirePreset(false, 4, -1, out)), "Invalid preset index 4 specified.");
  EXPECT_EQ(takeMessage(m->acquirePreset(true, 1, -1, out)), "");
  EXPECT_EQ(takeMessage(tree.io()->acquireBank(false, out)),
            "Acquiring bank in a non-master registry is an error.");
  // Other registries capture their parameters under their id.
  const Bytes io = test::written([&](COutputStream& o) { return tree.io()->acquirePreset(false, 0, -1, o); });
  EXPECT_EQ(test::loadFrom(read, io), "");
  EXPECT_EQ(test::text(read.name), "ZRIO:");
  EXPECT_NE(read.entries.find(CString("sidechain")), nullptr);

  // The session bank carries the persistent values in every program.
  tree.set("keep", 5);
  CAudioPresetBank bank;
  EXPECT_EQ(test::loadFrom(bank, sessionBytes(m)), "");
  for (const CAudioPreset* p : bank.presets) EXPECT_NE(p->entries.find(CString("keep")), nullptr);
}

TEST(CAudioParamRegistryActivation, StateRoundTrip) {
  Bytes preset, bank;
  {
    AudioRegistryTree tree;
    tree.bind();
    tree.master()->setCurrentProgram(2, nullptr);
    tree.set("modQXRMod.xo-freq", 175);
    tree.set("keep", 3);
    tree.setText("instance-name", "Desk");
    preset = test::written([&](COutputStream& out) { return tree.master()->acquirePreset(false, -1, -1, out); });
    bank = sessionBytes(tree.master());
  }
  AudioRegistryTree fresh;
  fresh.bind();
  EXPECT_EQ(activateBank(fresh.master(), bank), "");
  fresh.master()->setCurrentProgram(2, nullptr);
  EXPECT_EQ(activatePreset(fresh.master(), preset, true), "");
  EXPECT_EQ(fresh.value("modQXRMod.xo-freq"), 175);
  EXPECT_EQ(test::written([&](COutputStream& out) { return fresh.master()->acquirePreset(false, -1, -1, out); }), preset);
  EXPECT_EQ(sessionBytes(fresh.master()), bank);
}

TEST(CAudioParamRegistryActivation, FactoryPresetAndDefaults) {
  AudioRegistryTree tree;
  tree.bind();
  CAudioParamRegistry* m = tree.master();
  m->activateFactoryPreset(1);
  m->activateFactoryPreset(9);
  EXPECT_EQ(tree.value("modQXRMod.lfe-chn-index"), 2);
  EXPECT_EQ(tree.history().back(), "ROM preset activate");
  EXPECT_EQ(test::text(m->getCurrentProgramName()), "5l8l:2.1 Mastering");

  // A default preset changes the reset values only; the master reset
  // returns to it, and to the first program for what it does not name.
  CAudioPreset preset;
  tree.set("modQXRMod.xo-freq", 190);
  m->storePreset(preset, -1);
  preset.entries.erase(preset.entries.find(CString("modQXRMod.lfe-chn-index")));
  tree.set("modQXRMod.xo-freq", 90);
  const Bytes b = presetBytes(preset);
  CMemoryReader in(b.data(), int32_t(b.size()));
  m->setDefaultPreset(in);
  EXPECT_EQ(tree.value("modQXRMod.xo-freq"), 90);
  CMemoryReader bad(b.data(), 3);
  m->setDefaultPreset(bad);

  struct Routing : CAudioRoutingInfoProvider {
    void resetRouting(CAudioParamUndoData* undo, CAudioParamChangeList* changes) override {
      ++calls;
      seenUndo = undo;
      seenList = changes != nullptr;
    }
    int calls = 0;
    CAudioParamUndoData* seenUndo = nullptr;
    bool seenList = false;
  } routing;
  m->setRoutingProvider(&routing);
  tree.setText("preset-name", "Edited");
  // A parameter offered since the last walk is reset too.
  static test::TestParamInfo lateInfo({.name = "late", .defValues = "4", .storable = true});
  CAudioParam* late = tree.param("late");
  late->setInfo(&lateInfo, nullptr, CAudioParamChangeContext{});
  tree.set("late", 8);
  m->activateDefaultPreset();
  EXPECT_EQ(tree.value("late"), 4);
  EXPECT_EQ(tree.value("modQXRMod.xo-freq"), 190);
  EXPECT_EQ(tree.value("modQXRMod.lfe-chn-index"), 3);
  // The preset name is storable: the default preset named it.
  EXPECT_EQ(tree.text("preset-name"), "2.1 Mastering");
  EXPECT_EQ(tree.history(), (Names{"Undo history start", "ROM preset activate", "Master reset"}));
  EXPECT_EQ(routing.calls, 1);
  EXPECT_NE(routing.seenUndo, nullptr);
  EXPECT_TRUE(routing.seenList);
  m->setRoutingProvider(nullptr);
  tree.undo()->setHistoryPos(1, true);
  EXPECT_EQ(tree.value("modQXRMod.lfe-chn-index"), 2);
}

TEST(CAudioParamRegistryActivation, ShadowExchange) {
  AudioRegistryTree tree;
  tree.bind();
  CAudioParamRegistry* m = tree.master();
  // The first exchange without an update swaps two equal states.
  tree.set("modQXRMod.xo-freq", 120);
  m->exchangeShadowPreset();
  EXPECT_EQ(tree.value("modQXRMod.xo-freq"), 120);

  CAudioParamUndoData* e = new CAudioParamUndoData();
  e->name = CString("A edit");
  tree.set("modQXRMod.xo-freq", 130, e);
  tree.undo()->submitUndoData(e);
  m->updateShadowPreset(); // A: 130 with its history
  m->renamePreset(0, CString("B side"), nullptr);
  tree.set("modQXRMod.xo-freq", 300);
  const Names historyB = tree.history();

  m->exchangeShadowPreset(); // to A
  EXPECT_EQ(tree.value("modQXRMod.xo-freq"), 130);
  EXPECT_EQ(test::text(m->getCurrentProgramName()), "5l8l:Default");
  EXPECT_EQ(tree.history(), (Names{"Undo history start", "A edit"}));
  m->exchangeShadowPreset(); // back to B
  EXPECT_EQ(tree.value("modQXRMod.xo-freq"), 300);
  EXPECT_EQ(test::text(m->getCurrentProgramName()), "5l8l:B side");
  EXPECT_EQ(tree.history(), historyB);
}

TEST(CAudioParamRegistryActivation, RoutingCompatibility) {
  AudioRegistryTree tree;
  tree.bind();
  CAudioParam* sidechain = tree.param("io-params.sidechain");
  auto entryWith = [&](std::vector<double> values) {
    CAudioParamChangeContext context;
    sidechain->setValues(test::makeBlock(0, 0, values, 1, test::floatFormat()), nullptr, context);
    return sidechain->saveState(nullptr, -1);
  };
  const struct {
    const char* key;
    std::vector<double> values;
    bool midSide, sideChain, compatible;
  } cases[] = {
      {nullptr, {}, false, false, true},
      {"sidechain", {0, 1, 2, 3}, false, false, true},
      {"sidechain", {1, 0}, false, false, false},
      {"sidechain", {1, 0}, false, true, true},
      {"sidechain-mute", {0, 1}, false, false, false},
      {"ms-pairs", {0, 0}, false, false, true},
      {"ms-pairs", {1}, false, true, false},
      {"ms-pairs", {1}, true, false, true},
  };
  for (const auto& c : cases) {
    CAudioPreset preset;
    if (c.key) {
      const CByteBuffer blob = entryWith(c.values);
      preset.findOrAddEntry(CString(c.key)).assign(blob);
    }
    EXPECT_EQ(CAudioParamRegistry::isPresetRoutingCompatible(preset.entries, c.midSide, c.sideChain), c.compatible)
        << (c.key ? c.key : "none") << " " << c.values.size();
  }
  CAudioPreset damaged;
  damaged.findOrAddEntry(CString("sidechain")).allocate(3);
  EXPECT_TRUE(CAudioParamRegistry::isPresetRoutingCompatible(damaged.entries, false, false));
}

} // namespace
} // namespace zel
