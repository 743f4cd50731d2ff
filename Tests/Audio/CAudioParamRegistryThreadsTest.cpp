/*
 * Drives one bound tree from three threads: one switches programs, one types program names and
 * makes undoable hue edits, and one creates parameters that the registries are offered at once.
 * They share the collector, the master registry and the undo history. The checks run after all
 * three are joined.
 */
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "Audio/CAudioParamLockGuard.h"
#include "Audio/CAudioParamRegistry.h"
#include "Audio/CAudioParamUndoData.h"
#include "Support/AudioParams.h"
#include "Support/AudioRegistryTree.h"

namespace zel {
namespace {

// Program switches, name typing with editor edits and new parameters on
// three threads: every operation ends, and the program names stay stored
// names of the master.
TEST(CAudioParamRegistryThreads, ProgramsNamesEditsAndOffers) {
  test::AudioRegistryTree tree;
  tree.bind();
  CAudioParamRegistry* m = tree.master();
  constexpr int kRounds = 60;
  const int editor = 0;

  std::thread programs([&] {
    // The requests run 1, 2, 3, 0 and repeat, so each asks for a program other than the one
    // requested before it.
    for (int i = 0; i < kRounds; ++i) m->setCurrentProgram((i + 1) % 4, &editor);
  });
  std::thread edits([&] {
    CAudioParam* hue = tree.param("uicolor-params.hue");
    for (int i = 0; i < kRounds; ++i) {
      tree.setText("preset-name", "Typed " + std::to_string(i % 3), nullptr, &editor);
      auto* entry = new CAudioParamUndoData();
      entry->name = CString("hue change");
      {
        // The mark and the value are written under one lock, which is released at the end of this
        // block, before the entry is submitted.
        CAudioParamLockGuard guard(hue, nullptr);
        hue->markRegistriesUser(&guard, 0, entry);
        CAudioParamChangeContext context;
        context.undo = entry;
        const std::vector<double> v{double(i)};
        hue->setValues(test::makeBlock(0, 0, v, 1, test::floatFormat()), &guard, context);
      }
      tree.undo()->submitUndoData(entry);
      tree.set("modQXRMod.xo-freq", 100 + i, nullptr, &editor);
    }
  });
  std::thread offers([&] {
    for (int i = 0; i < kRounds; ++i) {
      tree.param("uicolor-params.extra" + std::to_string(i));
      tree.param("late" + std::to_string(i));
    }
  });
  programs.join();
  edits.join();
  offers.join();

  EXPECT_EQ(test::text(tree.master()->findParam(CString("late0"))->getFullName()), "plugin.modMain.late0");
  EXPECT_NE(tree.uicolor()->findParam(CString("extra59")), nullptr);
  for (int32_t i = 0; i < 4; ++i) {
    const std::string name = test::text(m->getProgramName(i));
    // Which program a typed name lands in depends on the timing, so only the "5l8l:" prefix is
    // checked; rfind() from position 0 returns 0 just when the name starts with it.
    EXPECT_EQ(name.rfind("5l8l:", 0), 0u) << name;
  }
}

} // namespace
} // namespace zel
