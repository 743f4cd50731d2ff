/*
 * Runs two threads against the master registry of one bound tree. The host thread captures a
 * preset and the bank, then activates the very bytes it took; the editor thread changes a
 * parameter under an undo entry, submits it, exchanges the shadow preset and types a name. The
 * test itself takes no lock, and the last checks run after both threads are joined.
 */
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "Audio/CAudioParamRegistry.h"
#include "Audio/CAudioParamUndoData.h"
#include "Core/CMemoryReader.h"
#include "Core/CWriteSeqBuffer.h"
#include "Support/AudioParams.h"
#include "Support/AudioRegistryTree.h"

namespace zel {
namespace {

CByteBuffer take(CWriteSeqBuffer& out) {
  CByteBuffer all;
  out.takeData(all);
  return all;
}

// The host saves and restores its state on one thread while the editor
// edits, exchanges A and B and resets on another: everything ends, and the
// restored states stay readable.
TEST(CAudioParamRegistryActivationThreads, StatesAgainstEditorRequests) {
  test::AudioRegistryTree tree;
  tree.bind();
  CAudioParamRegistry* m = tree.master();
  constexpr int kRounds = 40;

  std::thread host([&] {
    for (int i = 0; i < kRounds; ++i) {
      CWriteSeqBuffer preset, bank;
      EXPECT_EQ(test::takeMessage(m->acquirePreset(false, -1, -1, preset)), "");
      EXPECT_EQ(test::takeMessage(m->acquireBank(false, bank)), "");
      const CByteBuffer p = take(preset), b = take(bank);
      CMemoryReader pin(p.getData(), int32_t(p.getSize()));
      EXPECT_EQ(test::takeMessage(m->activatePreset(pin, true, -1)), "");
      CMemoryReader bin(b.getData(), int32_t(b.getSize()));
      EXPECT_EQ(test::takeMessage(m->activateBank(bin, true)), "");
    }
  });
  std::thread editor([&] {
    for (int i = 0; i < kRounds; ++i) {
      auto* entry = new CAudioParamUndoData();
      entry->name = CString("edit");
      tree.set("modQXRMod.xo-freq", 100 + i, entry);
      tree.undo()->submitUndoData(entry);
      // The shadow preset is refreshed in rounds 0, 4, 8 and so on, while the exchange runs in
      // each round.
      if (i % 4 == 0) m->updateShadowPreset();
      m->exchangeShadowPreset();
      if (i % 10 == 9) m->activateDefaultPreset();
      tree.setText("preset-name", "Typed");
    }
  });
  host.join();
  editor.join();

  CWriteSeqBuffer out;
  EXPECT_EQ(test::takeMessage(m->acquireBank(false, out)), "");
  // The editor writes 100 to 139, but a restore or a default activation may land last, so only a
  // lower bound can be checked.
  EXPECT_GE(tree.value("modQXRMod.xo-freq"), 20);
}

} // namespace
} // namespace zel
