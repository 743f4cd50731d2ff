/*
 * Checks how parameter registries claim parameters by hierarchy, hold programs and banks, and
 * capture and apply presets. Most tests build a fresh tree in which a master, an io and a uicolor
 * registry share one collector. Binding the tree offers the parameters to the registries and
 * applies the first program, so tests that need live values call bind() before they edit. Edits
 * then go through the tree, and the results are read back from parameters, program names,
 * listeners and the undo history. Tests on stored presets fill the application data folders before
 * they build the tree that reads them.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Audio/CAudioParamLockGuard.h"
#include "Audio/CAudioParamRegistry.h"
#include "Audio/CAudioParamUndoData.h"
#include "Audio/CAudioPresetBank.h"
#include "Audio/CAudioRoutingInfoProvider.h"
#include "Audio/StreamFields.h"
#include "Core/CStringArray.h"
#include "Core/CWriteSeqBuffer.h"
#include "Support/AppDataFolders.h"
#include "Support/AudioDataSet.h"
#include "Support/AudioParamFixtures.h"
#include "Support/AudioParamTree.h"
#include "Support/AudioParams.h"
#include "Support/AudioRegistryTree.h"

namespace zel {
namespace {

using test::AudioRegistryTree;
using test::ProgramListener;
using test::takeMessage;
using Names = std::vector<std::string>;

// A gain of -10 dB as a linear factor: 10^(-10/20) = 0.3162.
constexpr double kMinus10dB = 0.31622776601683794;

// The index starts at -2, which is neither a program index nor the -1 that stands for no current
// program, so a getPresetNames() that left it unset would show up in the tests.
Names presetNames(CAudioParamRegistry* r, bool factory, int32_t* current = nullptr) {
  CStringArray names;
  int32_t cur = -2;
  r->getPresetNames(factory, names, cur);
  if (current) *current = cur;
  Names out;
  for (const CString* n : names) out.push_back(test::text(*n));
  return out;
}

// A new undo entry of the editor's kind.
CAudioParamUndoData* entry(const char* name) {
  // The entry is made with a bare new; the tests hand it to submitUndoData() and do not delete it
  // themselves.
  auto* e = new CAudioParamUndoData();
  e->name = CString(name);
  return e;
}

// A registry made by hand under the tree's root, initialised; the first
// line of init's error.
std::string makeRegistry(test::AudioParamTree& tree, CAudioParamRegistry** out,
                         std::vector<std::pair<const char*, const char*>> attributes) {
  CObject* object = nullptr;
  EXPECT_EQ(test::takeAllLines(tree.root()->addChild(&object, CString("audio:param-registry"), CString("r"), 0)), "");
  // The collector path is set before the caller's attributes, so that a caller can replace it by
  // passing "param-collector" itself. All attributes have to be in place before init() reads them.
  test::setText(object, "param-collector", "^param-collector");
  for (auto& [name, value] : attributes) test::setText(object, name, value);
  *out = dynamic_cast<CAudioParamRegistry*>(object);
  return takeMessage(object->init());
}

// Items are split at blanks, and two blanks in a row count as one separator. A bad item ends in an
// error, yet the pairs before it stay: "plugin=audio bad" fails but keeps plugin to audio. A
// doubled sign as in "a==b" still gives one pair, while three names as in "a=b=c" give none.
TEST(CAudioParamRegistry, NameRemaps) {
  const struct {
    const char* remap;
    const char* error;
    std::vector<std::pair<std::string, std::string>> pairs;
  } cases[] = {
      {"plugin=audio", "", {{"plugin", "audio"}}},
      {"plugin=audio  a.b=c", "", {{"plugin", "audio"}, {"a.b", "c"}}},
      {"plugin=audio bad", "Invalid remapping string 'plugin=audio bad' defined.", {{"plugin", "audio"}}},
      {"a==b", "", {{"a", "b"}}},
      {"a=b=c", "Invalid remapping string 'a=b=c' defined.", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.remap);
    test::AudioParamTree tree;
    CAudioParamRegistry* r = nullptr;
    EXPECT_EQ(makeRegistry(tree, &r, {{"hierarchy", "plugin"}, {"def-name-remap", c.remap}}), c.error);
    std::vector<std::pair<std::string, std::string>> pairs;
    // The pairs are read even when init() reported an error, since the table states what is kept
    // in that case too.
    for (const CAudioParamNamePair* p : r->getNameRemaps()) pairs.emplace_back(test::text(p->from), test::text(p->to));
    EXPECT_EQ(pairs, c.pairs);
  }
}

TEST(CAudioParamRegistry, InitNeedsTheCollector) {
  test::AudioParamTree tree;
  CAudioParamRegistry* r = nullptr;
  // This path replaces the one makeRegistry() set first, so init() looks for a collector that does
  // not exist. Only the presence of an error is checked, not its text.
  EXPECT_NE(makeRegistry(tree, &r, {{"hierarchy", "plugin"}, {"param-collector", "^nowhere"}}), "");
}

TEST(CAudioParamRegistry, WithoutFactoryFileOneDefaultProgram) {
  AudioRegistryTree tree({.masterFile = "NoSuchBank.cbf", .extraElements = ""});
  CAudioParamRegistry* m = tree.master();
  EXPECT_EQ(m->getProgramCount(), 1);
  EXPECT_EQ(test::text(m->getFactoryBank()->name), "Factory ROM");
  // The factory bank exists even without its file, but it is empty; the single program counted
  // above is therefore not one of its presets.
  EXPECT_EQ(m->getFactoryBank()->getPresetCount(), 0);
  EXPECT_EQ(test::text(m->getSessionBank()->name), "Session Bank");
  int32_t current = -2;
  EXPECT_EQ(presetNames(m, false, &current), Names{"5l8l:Default"});
  EXPECT_EQ(current, 0);
  EXPECT_EQ(test::text(m->getCurrentProgramName()), "5l8l:Default");
}

TEST(CAudioParamRegistry, ProductBankGivesFourPrograms) {
  AudioRegistryTree tree;
  CAudioParamRegistry* m = tree.master();
  EXPECT_EQ(m->getProgramCount(), 4);
  const Names expected{"5l8l:Default", "5l8l:2.1 Mastering", "5l8l:5.1 Mastering", "5l8l:7.1 Mastering"};
  int32_t current = -2;
  EXPECT_EQ(presetNames(m, false, &current), expected);
  EXPECT_EQ(current, 0);
  // The factory list holds the same names here, but the current index refers to the session list
  // alone, so this call reports -1 instead of 0.
  EXPECT_EQ(presetNames(m, true, &current), expected);
  EXPECT_EQ(current, -1);
  EXPECT_EQ(test::text(m->getProgramName(3)), "5l8l:7.1 Mastering");
  // Valid indices run from 0 to 3; one past the end gives an empty name.
  EXPECT_EQ(test::text(m->getProgramName(4)), "");
  // Non-master registries hold no programs.
  EXPECT_EQ(presetNames(tree.io(), false, &current), Names{});
  EXPECT_EQ(current, -1);
  EXPECT_EQ(tree.io()->getProgramCount(), 0);
  EXPECT_EQ(test::text(tree.io()->getProgramName(0)), "");
}

TEST(CAudioParamRegistry, StoredDefaultPresetReplacesTheFirstProgram) {
  test::AppDataFolders folders;
  CAudioPreset preset;
  preset.name = CString("5l8l:Studio");
  {
    test::AudioRegistryTree source;
    source.bind();
    source.set("modQXRMod.xo-freq", 120);
    source.setText("instance-name", "Studio A");
    source.master()->storePreset(preset, -1);
    // storePreset() names the preset after the current program, here "5l8l:Default", so the wanted
    // name has to be set again after the capture.
    preset.name = CString("5l8l:Studio");
  }
  CWriteSeqBuffer out;
  ASSERT_EQ(takeMessage(preset.save(out)), "");
  CByteBuffer bytes;
  out.takeData(bytes);
  // The item has to be stored before the next tree is made: that tree already reports a default
  // preset, and lists its name first, before it is bound.
  ASSERT_EQ(takeMessage(folders.local().store(CString("default-preset"), bytes, nullptr, kAppDataPreset)), "");

  AudioRegistryTree tree;
  EXPECT_TRUE(tree.master()->hasDefaultPreset());
  EXPECT_EQ(presetNames(tree.master(), false)[0], "5l8l:Studio");
  tree.bind();
  EXPECT_EQ(tree.value("modQXRMod.xo-freq"), 120);
  // The stored preset keeps its instance name.
  EXPECT_EQ(tree.text("instance-name"), "Studio A");
}

TEST(CAudioParamRegistry, OfferTakesNamesBelowTheHierarchy) {
  AudioRegistryTree tree;
  CAudioParamRegistry* m = tree.master();
  // The parameter's own name is "x" and plays no part here. offerParam() goes by the name it is
  // given, and the registry files the parameter under what follows its hierarchy.
  CAudioParam* p = tree.collector()->getParam(CString("x"));
  const struct {
    const char* name;
    bool taken;
  } cases[] = {
      {"plugin.modMain", false},
      {"plugin.modMain.", false},
      {"plugin.modMainX.a", false},
      {"plugin.modMain.modQXRMod.xo-freq", true},
  };
  for (const auto& c : cases) EXPECT_EQ(m->offerParam(CString(c.name), p), c.taken) << c.name;
  EXPECT_EQ(m->findParam(CString("modQXRMod.xo-freq")), p);
}

TEST(CAudioParamRegistry, CollectorOffersInHierarchyOrder) {
  AudioRegistryTree tree({.masterFile = "FactoryROM.cbf", .extraElements =
                              R"(<audio:param-registry name="enum" id="EN" hierarchy="plugin.modMain.io-params" is-enumerated="true" param-collector="^param-collector"/>)"});
  CAudioParamCollector* c = tree.collector();
  CArray<CAudioParamRegistry*> order;
  c->getRegistries(order);
  ASSERT_EQ(order.count, 4);
  // Longest hierarchy first; equal ones in the order they were added.
  EXPECT_EQ(order[0], tree.uicolor());
  EXPECT_EQ(order[1], tree.io());
  EXPECT_EQ(order[2], tree.registry("enum"));
  EXPECT_EQ(order[3], tree.master());
  EXPECT_EQ(c->findRegistry(CString("param-registry-io")), tree.io());
  EXPECT_EQ(c->findRegistry(CString("none")), nullptr);

  // Before binding nothing is offered.
  CAudioParam* early = tree.param("modQXRMod.xo-freq");
  EXPECT_EQ(tree.master()->findParam(CString("modQXRMod.xo-freq")), nullptr);
  tree.bind();
  EXPECT_EQ(tree.master()->findParam(CString("modQXRMod.xo-freq")), early);
  // The enumerated registry takes an io parameter alone.
  CAudioParam* io = tree.param("io-params.sidechain");
  // Both this registry and the io registry match the parameter's path. The enumerated one keeps it
  // from the others, which is why the io and master lookups that follow find nothing.
  EXPECT_EQ(tree.registry("enum")->findParam(CString("sidechain")), io);
  EXPECT_EQ(tree.io()->findParam(CString("sidechain")), nullptr);
  EXPECT_EQ(tree.master()->findParam(CString("io-params.sidechain")), nullptr);
  // A parameter made after binding is offered at once, to every match.
  CAudioParam* late = tree.param("uicolor-params.new");
  EXPECT_EQ(tree.uicolor()->findParam(CString("new")), late);
  EXPECT_EQ(tree.master()->findParam(CString("uicolor-params.new")), late);

  // Unlinked registries are offered nothing.
  tree.registry("enum")->release();
  // The array still holds four entries from the first call. A count of 3 afterwards shows that
  // getRegistries() replaces the contents and does not append to them.
  c->getRegistries(order);
  EXPECT_EQ(order.count, 3);
}

TEST(CAudioParamRegistry, BindingAppliesTheFirstProgram) {
  AudioRegistryTree tree;
  tree.bind();
  EXPECT_EQ(tree.value("modQXRMod.lfe-chn-index"), 3);
  EXPECT_NEAR(tree.value("modQXRMod.mix-gain"), kMinus10dB, 1e-12);
  EXPECT_EQ(tree.value("modQXRMod.xo-freq"), 100);
  // The first program also became the reset values; the instance name is
  // reset to its definition's default when no default preset is stored.
  EXPECT_EQ(tree.param("modQXRMod.xo-freq")->getResetValues().getValue(0, 0, 0), 100);
  EXPECT_EQ(tree.text("instance-name"), "Unnamed");
  // Binding twice does nothing.
  tree.set("modQXRMod.xo-freq", 150);
  // A second application of the first program would bring back 100, so the 150 that remains shows
  // that this call left the values alone.
  tree.collector()->bindParams();
  EXPECT_EQ(tree.value("modQXRMod.xo-freq"), 150);
}

TEST(CAudioParamRegistry, ProgramChangeCapturesAppliesAndNames) {
  AudioRegistryTree tree;
  tree.bind();
  CAudioParamRegistry* m = tree.master();
  ProgramListener listener(m);
  // Only the address matters: it identifies the sender, and the listener's record is compared with
  // it by pointer.
  const int caller = 0;

  // No-ops send nothing.
  for (int32_t index : {0, -1, 4}) m->setCurrentProgram(index, &caller);
  EXPECT_TRUE(listener.senders.empty());

  tree.set("modQXRMod.xo-freq", 150);
  // The switch first saves the live values into program 0, then applies program 1. That order is
  // what lets the 150 set above come back when program 0 is chosen again; with the steps reversed,
  // the edit would be lost.
  m->setCurrentProgram(1, &caller);
  EXPECT_EQ(m->getCurrentProgram(), 1);
  EXPECT_EQ(tree.value("modQXRMod.lfe-chn-index"), 2);
  // Absent from the preset: back to its definition's default.
  EXPECT_EQ(tree.value("modQXRMod.lf-gain"), 0.5);
  EXPECT_EQ(tree.value("modQXRMod.xo-freq"), 100);
  EXPECT_EQ(tree.text("preset-name"), "2.1 Mastering");
  ASSERT_FALSE(listener.senders.empty());
  EXPECT_EQ(listener.senders[0], &caller);
  EXPECT_EQ(test::text(m->getCurrentProgramName()), "5l8l:2.1 Mastering");

  // The edit was captured into program 0.
  m->setCurrentProgram(0, &caller);
  EXPECT_EQ(tree.value("modQXRMod.xo-freq"), 150);
  EXPECT_EQ(tree.text("preset-name"), "Default");
}

TEST(CAudioParamRegistry, RenamingPrograms) {
  AudioRegistryTree tree;
  tree.bind();
  CAudioParamRegistry* m = tree.master();
  ProgramListener listener(m);
  const int caller = 0;
  m->renamePreset(2, CString("Surround"), &caller);
  EXPECT_EQ(test::text(m->getProgramName(2)), "5l8l:Surround");
  EXPECT_EQ(listener.senders, std::vector<const void*>{&caller});
  // Program 2 is not the current one, so its new name touches no parameter and adds no undo step;
  // the history still holds just its start entry.
  EXPECT_EQ(tree.history().size(), 1u);

  // Program 0 is current, so this rename also writes the "preset-name" parameter, without the
  // "5l8l:" prefix, and adds an undo step.
  m->renamePreset(0, CString("Mine"), &caller);
  EXPECT_EQ(test::text(m->getProgramName(0)), "5l8l:Mine");
  EXPECT_EQ(tree.text("preset-name"), "Mine");
  EXPECT_EQ(tree.history(), (Names{"Undo history start", "Program name change"}));
  // An index beyond the last program is ignored: nothing is added and the list keeps its four
  // names.
  m->renamePreset(7, CString("Nowhere"), &caller);
  EXPECT_EQ(presetNames(m, false).size(), 4u);
}

TEST(CAudioParamRegistry, TypingANameRenamesTheProgram) {
  AudioRegistryTree tree;
  tree.bind();
  CAudioParamRegistry* m = tree.master();
  test::UpdateRecorder recorder(tree.collector(), tree.param("preset-name"));
  ProgramListener listener(m);
  const int editor = 0;
  // The write reaches the master through the parameter, and the master puts the "5l8l:" prefix
  // back in front of the typed text before it stores the program name. Listeners then see the
  // registry as the sender, not the editor that typed.
  tree.setText("preset-name", "Typed", nullptr, &editor);
  EXPECT_EQ(test::text(m->getCurrentProgramName()), "5l8l:Typed");
  EXPECT_EQ(recorder.seen.size(), 1u); // the parameter is not written again
  EXPECT_EQ(listener.senders, std::vector<const void*>{m});
  EXPECT_EQ(tree.history().size(), 1u);
  // The registry's own writes and other groups do not rename.
  m->setProgramName(CString("5l8l:Own"), false, false, true, m, nullptr, 0);
  EXPECT_EQ(test::text(m->getCurrentProgramName()), "5l8l:Typed");
  EXPECT_EQ(test::takeMessage(tree.param("preset-name")->setString(1, 0, CString("Group"), &editor, nullptr, CAudioParamChangeContext{})), "");
  EXPECT_EQ(test::text(m->getCurrentProgramName()), "5l8l:Typed");
}

TEST(CAudioParamRegistry, EachProgramKeepsItsHistory) {
  AudioRegistryTree tree;
  tree.bind();
  CAudioParamRegistry* m = tree.master();
  CAudioParamUndoData* e = entry("xo change");
  // The same entry goes to the edit, which records the change in it, and then to submitUndoData().
  // It has to be filled before it is submitted.
  tree.set("modQXRMod.xo-freq", 150, e);
  tree.undo()->submitUndoData(e);
  m->setCurrentProgram(1, nullptr);
  // Program 1 has not been edited yet, so its history holds just the start entry and "xo change"
  // stays with program 0.
  EXPECT_EQ(tree.history(), Names{"Undo history start"});
  e = entry("lfe change");
  tree.set("modQXRMod.lfe-gain", 2, e);
  tree.undo()->submitUndoData(e);
  m->setCurrentProgram(0, nullptr);
  EXPECT_EQ(tree.history(), (Names{"Undo history start", "xo change"}));
  m->setCurrentProgram(1, nullptr);
  EXPECT_EQ(tree.history(), (Names{"Undo history start", "lfe change"}));
}

TEST(CAudioParamRegistry, EditorEditMarksUserOnceAndUndoesWithIt) {
  AudioRegistryTree tree;
  tree.bind();
  CAudioParam* hue = tree.param("uicolor-params.hue");
  // One guard covers both the marking and the new value, and both record into the same entry, so a
  // single undo step takes back the hue together with the mode name. The guard is released when
  // the lambda returns, before the caller submits the entry.
  auto edit = [&](double v) {
    CAudioParamUndoData* e = entry("hue change");
    CAudioParamLockGuard guard(hue, nullptr);
    hue->markRegistriesUser(&guard, 0, e);
    CAudioParamChangeContext context;
    context.undo = e;
    const std::vector<double> values{v};
    hue->setValues(test::makeBlock(0, 0, values, 1, test::floatFormat()), &guard, context);
    return e;
  };
  test::UpdateRecorder names(tree.collector(), tree.param("uicolor-params.mode-name"));
  tree.undo()->submitUndoData(edit(90));
  EXPECT_EQ(tree.text("uicolor-params.mode-name"), "User");
  tree.undo()->submitUndoData(edit(180));
  // The second edit finds the name already at "User" and does not write it again, so the recorder
  // has seen one update for two edits.
  EXPECT_EQ(names.seen.size(), 1u);
  // Position 0 is the start of the history, so this steps back over both entries: the hue goes
  // from 180 to its first value of 0, and the name returns to "Default".
  tree.undo()->setHistoryPos(0, true);
  EXPECT_EQ(tree.value("uicolor-params.hue"), 0);
  EXPECT_EQ(tree.text("uicolor-params.mode-name"), "Default");
  // The master holds no preset name marks; the edited parameter only its
  // registries with a preset name: a storable edit of the master is not
  // marked.
  CAudioParam* xo = tree.param("modQXRMod.xo-freq");
  {
    CAudioParamLockGuard guard(xo, nullptr);
    xo->markRegistriesUser(&guard, 0, nullptr);
  }
  EXPECT_EQ(tree.text("preset-name"), "Default");
}

// Records the routing updates it is asked for.
class RecordingRouting : public CAudioRoutingInfoProvider {
public:
  // Keeps just the two pointers; the tests compare them with null and do not follow them.
  void resetRouting(CAudioParamUndoData* undo, CAudioParamChangeList* changes) override {
    calls.push_back({undo, changes});
  }
  std::vector<std::pair<CAudioParamUndoData*, CAudioParamChangeList*>> calls;
};

TEST(CAudioParamRegistry, ApplyPresetRules) {
  AudioRegistryTree tree;
  tree.bind();
  CAudioParamRegistry* m = tree.master();
  RecordingRouting routing;
  m->setRoutingProvider(&routing);
  CAudioPreset preset;
  tree.set("modQXRMod.xo-freq", 200);
  tree.set("keep", 7);
  m->storePreset(preset, -1);
  EXPECT_EQ(test::text(preset.name), "5l8l:Default");
  // Captured: storable and persistent parameters, not the others.
  EXPECT_NE(preset.entries.find(CString("keep")), nullptr);
  EXPECT_NE(preset.entries.find(CString("modQXRMod.xo-freq")), nullptr);
  EXPECT_EQ(preset.entries.find(CString("live")), nullptr);

  // An entry without definition is skipped; a missing storable parameter
  // takes its defaults, but not when applied as reset values.
  preset.entries.erase(preset.entries.find(CString("modQXRMod.lfe-gain")));
  // The unknown key gets the bytes of a real entry, so its data can be read and nothing but the
  // name sets it apart.
  preset.findOrAddEntry(CString("unknown.param")).assign(preset.findOrAddEntry(CString("modQXRMod.xo-freq")));
  tree.set("modQXRMod.xo-freq", 300);
  tree.set("modQXRMod.lfe-gain", 3);
  tree.set("keep", 8);
  // The first flag applies the preset as reset values. The live values stay at 300 and 3, the
  // reset value of xo-freq becomes the stored 200, and the routing provider is not called.
  EXPECT_EQ(takeMessage(m->applyPreset(preset.entries, true, false, CAudioParamChangeContext{}, -1, -1, 0)), "");
  EXPECT_EQ(tree.value("modQXRMod.xo-freq"), 300);
  EXPECT_EQ(tree.value("modQXRMod.lfe-gain"), 3);
  EXPECT_EQ(tree.param("modQXRMod.xo-freq")->getResetValues().getValue(0, 0, 0), 200);
  EXPECT_TRUE(routing.calls.empty());

  // With both flags off, the preset goes to the live values: xo-freq returns from 300 to the
  // stored 200, and lfe-gain, whose entry was erased, falls from 3 to its default of 1.
  EXPECT_EQ(takeMessage(m->applyPreset(preset.entries, false, false, CAudioParamChangeContext{}, -1, -1, 0)), "");
  EXPECT_EQ(tree.value("modQXRMod.xo-freq"), 200);
  EXPECT_EQ(tree.value("modQXRMod.lfe-gain"), 1);
  EXPECT_EQ(tree.value("keep"), 8); // persistent: only on request
  // The unknown entry made a parameter without a definition.
  EXPECT_EQ(tree.param("unknown.param")->getInfo(), nullptr);
  ASSERT_EQ(routing.calls.size(), 1u);
  // The context passed in carries no undo entry, so the provider gets null for it, but it still
  // gets a change list.
  EXPECT_EQ(routing.calls[0].first, nullptr);
  EXPECT_NE(routing.calls[0].second, nullptr);

  // The second flag includes the persistent parameters, so "keep" now goes from 8 back to the
  // stored 7.
  EXPECT_EQ(takeMessage(m->applyPreset(preset.entries, false, true, CAudioParamChangeContext{}, -1, -1, 0)), "");
  EXPECT_EQ(tree.value("keep"), 7);
  // The provider is declared after the tree and is therefore destroyed first. Detaching it here
  // keeps the registry from holding a dangling pointer while the tree is torn down.
  m->setRoutingProvider(nullptr);
}

// An entry of no parameter yet makes one exactly when its key names a
// definition through the remaps; keys that reach one only as a lax object
// path would (empty segments, steps up, a numbered child) make nothing.
TEST(CAudioParamRegistry, EntriesMakeParametersOnlyForDefinitionsTheyName) {
  CAudioPreset preset;
  {
    AudioRegistryTree source;
    source.bind();
    source.set("modQXRMod.xo-freq", 250);
    source.master()->storePreset(preset, -1);
  }
  CByteBuffer blob;
  // The bytes are copied before clear() removes the entry they come from. Each of the six keys
  // below gets this same valid data, so the key alone decides whether a parameter is made.
  blob.assign(preset.findOrAddEntry(CString("modQXRMod.xo-freq")));
  preset.clear();
  for (const char* key : {"modQXRMod.xo-freq", "modQXRMod..xo-type", "modQXRMod.^modQXRMod.lf-gain",
                          "modQXRMod#0.mix-gain", ".modQXRMod.lfe-gain", "modQXRMod.nothing"})
    preset.findOrAddEntry(CString(key)).assign(blob);
  AudioRegistryTree tree;
  CAudioParamRegistry* m = tree.master();
  const int32_t before = tree.collector()->getParamCount();
  // The tree is not bound, so the master knows no parameters yet and applyPreset() has to make the
  // one it needs.
  ASSERT_EQ(m->findParam(CString("modQXRMod.xo-freq")), nullptr);
  EXPECT_EQ(takeMessage(m->applyPreset(preset.entries, false, false, CAudioParamChangeContext{}, -1, -1, 0)), "");
  // One parameter made; this tree's registry claims it at the next binding.
  EXPECT_EQ(tree.collector()->getParamCount(), before + 1);
  tree.collector()->bindParams();
  CAudioParam* made = m->findParam(CString("modQXRMod.xo-freq"));
  ASSERT_NE(made, nullptr);
  EXPECT_NE(made->getInfo(), nullptr);
  for (const char* key : {"modQXRMod..xo-type", "modQXRMod.^modQXRMod.lf-gain", "modQXRMod#0.mix-gain",
                          ".modQXRMod.lfe-gain", "modQXRMod.nothing"})
    EXPECT_EQ(m->findParam(CString(key)), nullptr) << key;
}

TEST(CAudioParamRegistry, DamagedBlobChangesNothing) {
  AudioRegistryTree tree;
  tree.bind();
  CAudioParamRegistry* m = tree.master();
  CAudioPreset preset;
  tree.set("modQXRMod.xo-freq", 200);
  tree.set("modQXRMod.chn-mode", 2);
  m->storePreset(preset, -1);
  tree.set("modQXRMod.xo-freq", 300);
  tree.set("modQXRMod.chn-mode", 3);
  // The edits above may have queued changes already, so the later check compares with this count
  // and not with zero.
  const int32_t queued = tree.collector()->getQueuedChangeCount();
  // Entries are applied in key order: chn-mode, and an entry whose key
  // reaches a definition only as a lax path would, come before xo-freq.
  preset.findOrAddEntry(CString("modQXRMod..xo-type")).assign(preset.findOrAddEntry(CString("modQXRMod.xo-type")));
  CByteBuffer& blob = preset.findOrAddEntry(CString("modQXRMod.xo-freq"));
  // Three bytes are cut from the end, so the last 8-byte read no longer fits and fails with the
  // message below.
  blob.setSize(int32_t(blob.getSize()) - 3);
  EXPECT_EQ(takeMessage(m->applyPreset(preset.entries, false, false, CAudioParamChangeContext{}, -1, -1, 0)),
            "Data length 8 too long in readBytes().");
  // The preset holds an intact 2 for chn-mode, which sorts ahead of the damaged entry. The live 3
  // remains, so one bad entry keeps the whole preset from being applied, including entries that
  // come before it.
  EXPECT_EQ(tree.value("modQXRMod.chn-mode"), 3);
  EXPECT_EQ(tree.value("modQXRMod.xo-freq"), 300);
  EXPECT_EQ(tree.collector()->getQueuedChangeCount(), queued);
  EXPECT_EQ(m->findParam(CString("modQXRMod..xo-type")), nullptr);
}

// Stores a user bank of two routing presets (sidechain 3, then 5) as the
// local item "sel-bank".
void storeSelectionBank(test::AppDataFolders& folders) {
  CAudioPresetBank bank;
  {
    AudioRegistryTree source;
    source.bind();
    // Each pass sets the live value and captures it into a new preset, so index 0 holds 3 and
    // index 1 holds 5. The selector tests rely on this order.
    for (double v : {3.0, 5.0}) {
      source.set("io-params.sidechain", v);
      source.io()->storePreset(*appendNewPreset(bank.presets), -1);
    }
  }
  CWriteSeqBuffer out;
  // The stored item begins with a 32-bit 1, and the bank's own data follows it.
  ASSERT_EQ(takeMessage(writeU32(out, 1)), "");
  ASSERT_EQ(takeMessage(bank.save(out)), "");
  CByteBuffer bytes;
  out.takeData(bytes);
  ASSERT_EQ(takeMessage(folders.local().store(CString("sel-bank"), bytes, nullptr, kAppDataList)), "");
}

// The text breaks off inside the last attribute's quotes; the value and the closing of the element
// are added behind it.
std::string selectionRegistry(bool elementEnum) {
  return std::string(R"(<audio:param-registry name="enum" id="EN" hierarchy="plugin.modMain.io-params" is-enumerated="true" store-name="sel-bank" def-name-remap="plugin=audio" param-collector="^param-collector" is-element-enum=")") +
         (elementEnum ? "true" : "false") + "\"/>";
}

TEST(CAudioParamRegistry, SelectorAppliesTheUserBank) {
  test::AppDataFolders folders;
  // The bank has to be stored before the tree is built, because the registry already holds it
  // before binding.
  storeSelectionBank(folders);
  AudioRegistryTree tree({.masterFile = "FactoryROM.cbf", .extraElements = selectionRegistry(false)});
  CAudioParamRegistry* selected = tree.registry("enum");
  ASSERT_NE(selected->getUserBank(), nullptr);
  EXPECT_EQ(selected->getUserBank()->getPresetCount(), 2);
  tree.bind();
  EXPECT_EQ(tree.param("selector")->getBoundRegistry(), selected);
  const struct {
    double selector;
    double sidechain;
  } cases[] = {{1, 5}, {0, 3}, {7, 0}, {1, 5}, {-1, 0}};
  // Selector 1 picks the second preset, which gives 5, and 0 picks the first, which gives 3. With
  // 7 or -1 there is no such preset and the parameter goes to 0. The second 1 shows that selection
  // works again after an index out of range.
  for (const auto& c : cases) {
    tree.set("selector", c.selector);
    EXPECT_EQ(tree.value("io-params.sidechain"), c.sidechain) << c.selector;
  }
  // A block that does not start at element 0 selects nothing.
  const std::vector<double> one{1};
  // The value 1 would bring 5 if it were accepted; the 0 left by the last case above shows that
  // the block was ignored.
  tree.param("selector")->setValues(test::makeBlock(0, 1, one, 0, test::floatFormat()), nullptr,
                                    CAudioParamChangeContext{});
  EXPECT_EQ(tree.value("io-params.sidechain"), 0);
  // Only float parameters of one component select.
  EXPECT_EQ(tree.param("preset-name")->getBoundRegistry(), nullptr);
}

TEST(CAudioParamRegistry, ElementSelectorAppliesPerElement) {
  test::AppDataFolders folders;
  storeSelectionBank(folders);
  AudioRegistryTree tree({.masterFile = "FactoryROM.cbf", .extraElements = selectionRegistry(true)});
  tree.bind();
  CAudioParam* selector = tree.param("selector");
  CAudioParam* sidechain = tree.param("io-params.sidechain");
  const std::vector<double> picks{1, 0, 7};
  selector->setValues(test::makeBlock(0, 0, picks, 1, test::floatFormat()), nullptr, CAudioParamChangeContext{});
  // Each selector element picks for the same element of the target: 1 gives 5, 0 gives 3, and 7,
  // which names no preset, gives 0.
  EXPECT_EQ(test::groupValues(sidechain->getValues(), 0), (std::vector<double>{5, 3, 0}));
  // This block writes element 1 alone. Its pick changes from 0 to 1, so the middle value goes from
  // 3 to 5 while its neighbours stay.
  selector->setValues(test::makeBlock(0, 1, std::vector<double>{1}, 0, test::floatFormat()), nullptr,
                      CAudioParamChangeContext{});
  EXPECT_EQ(test::groupValues(sidechain->getValues(), 0), (std::vector<double>{5, 5, 0}));
  // An empty block from element 0 in mode 1 resets the group.
  selector->setValues(test::makeBlock(0, 0, {}, 1, test::floatFormat()), nullptr, CAudioParamChangeContext{});
  EXPECT_EQ(test::groupValues(sidechain->getValues(), 0), (std::vector<double>{0}));
}

TEST(CAudioParamRegistry, SplitAndCompatibility) {
  const struct {
    const char* stored;
    const char* id;
    const char* display;
  } cases[] = {{"5l8l:Default", "5l8l", "Default"}, {"a:b:c", "a", "b:c"}, {"plain", "", "plain"}, {":x", "", "x"}};
  for (const auto& c : cases) {
    CString id, display;
    CAudioParamRegistry::splitPresetName(CString(c.stored), id, display);
    EXPECT_EQ(test::text(id), c.id) << c.stored;
    EXPECT_EQ(test::text(display), c.display) << c.stored;
  }
  AudioRegistryTree tree;
  EXPECT_TRUE(tree.master()->isPresetCompatible(CString("5l8l:x")));
  // The bare id is refused because the colon must follow it, and "5l8:x" because the whole id has
  // to match. The io registry refuses even the name that the master accepts.
  EXPECT_FALSE(tree.master()->isPresetCompatible(CString("5l8l")));
  EXPECT_FALSE(tree.master()->isPresetCompatible(CString("5l8:x")));
  EXPECT_FALSE(tree.io()->isPresetCompatible(CString("5l8l:x")));
}

} // namespace
} // namespace zel
