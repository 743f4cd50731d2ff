// Preset manager: the product's "ui:win-preset-manager" in the headless
// product editor over a "shared-banks" item of 16 banks of 96 of the
// product's presets (its factory presets over and over, renamed).
//
// Open: the window made from its template up to its first list rebuild
// (the item read from its file, the banks loaded, both lists filled),
// against decompressing the item and loading its banks with
// CAudioPresetBank::load. Counter open/load (goal: at most 1.5).
// Select: another bank selected and the lists rebuilt, against opening.
// Counter select/open (goal: at most 0.1).
//
// Each iteration runs the three once, on the thread's CPU clock; closing
// the window is not timed.

#include <benchmark/benchmark.h>

#include <string>

#include "Audio/CAudioPresetBank.h"
#include "Audio/StreamFields.h"
#include "Core/CAppData.h"
#include "Core/CMemoryReader.h"
#include "Core/CWriteSeqBuffer.h"
#include "EditorRig.h"
#include "ThreadClock.h"
#include "UI/CDynListPresets.h"
#include "UI/CPresetManager.h"
#include "UI/CTextView.h"
#include "UI/CTextWrapper.h"

namespace {

using namespace zel;
using zel::bench::EditorRig;
using zel::bench::ok;
using zel::bench::threadNs;

// As many presets as the item's held-memory bound lets through, near enough.
constexpr int32_t kBanks = 16, kPresets = 96;

// The item's content, stored as "shared-banks"; its compressed form in
// compressed. False when the factory bank did not load.
bool makeItem(CByteBuffer& compressed) {
  CAudioPresetBank factory;
  if (!ok(factory.loadFile(CString("FactoryROM.cbf"))) || factory.presets.count == 0) return false;
  CArray<CAudioPresetBank*> banks;
  for (int32_t b = 0; b < kBanks; ++b) {
    auto* bank = new CAudioPresetBank();
    bank->name = CString(("Bank " + std::to_string(b)).c_str());
    for (int32_t p = 0; p < kPresets; ++p)
      bank->appendCopy(*factory.presets[p % factory.presets.count])->name =
          CString(("5l8l:Preset " + std::to_string(p)).c_str());
    banks.add(bank);
  }
  CWriteSeqBuffer list;
  const bool written = ok(CAudioPresetBank::saveList(list, banks));
  CDynListPresets::deleteBanks(banks);
  CByteBuffer content;
  list.takeData(content);
  CWriteSeqBuffer packed;
  if (!written || !ok(packed.writeCompressedData(content, kAppDataList))) return false;
  packed.takeData(compressed);
  return g_appDataLocal && ok(g_appDataLocal->store(CString("shared-banks"), content, nullptr, kAppDataList));
}

// What the manager cannot do with less: the item decompressed and its banks
// loaded.
void loadItem(const CByteBuffer& compressed) {
  CMemoryReader packed(compressed.getData(), int32_t(compressed.getSize()));
  CByteBuffer content;
  if (!ok(packed.readCompressedData(content, kAppDataList))) return;
  CMemoryReader in(content.getData(), int32_t(content.getSize()));
  uint32_t count = 0;
  if (!ok(readU32(in, count))) return;
  CArray<CAudioPresetBank*> banks;
  for (uint32_t i = 0; i < count; ++i) {
    banks.add(new CAudioPresetBank());
    if (!ok(banks[banks.count - 1]->load(in))) break;
  }
  benchmark::DoNotOptimize(banks.count);
  CDynListPresets::deleteBanks(banks);
}

CPresetManager* open(EditorRig* rig) {
  CPresetManager* pm = nullptr;
  if (!ok(rig->main->createChild(&pm, CString("ui:win-preset-manager"), CString("bench-pm"), true, nullptr))) {
    if (pm) pm->release();
    return nullptr;
  }
  return pm;
}

void openCase(benchmark::State& state) {
  EditorRig* rig = EditorRig::get();
  static CByteBuffer compressed;
  if (!rig || (compressed.getSize() == 0 && !makeItem(compressed)))
    return state.SkipWithError("the product editor or its item did not open");
  double ns[3] = {};
  int64_t selects = 0;
  bool failed = false;
  for (auto _ : state) {
    double start = threadNs();
    loadItem(compressed);
    ns[0] += threadNs() - start;
    start = threadNs();
    CPresetManager* pm = open(rig);
    ns[1] += threadNs() - start;
    if (!pm || pm->getSharedBanks().count != kBanks) {
      failed = true;
      if (pm) pm->release();
      break;
    }
    start = threadNs();
    for (int32_t k = 0; k < 8; ++k) {
      pm->getBankList()->textModel->selectParagraph(2 + (k % 2) * 7);
      ok(pm->runEvent(CString("preset-update")));
    }
    ns[2] += threadNs() - start;
    selects += 8;
    pm->release();
  }
  if (failed) return state.SkipWithError("the manager did not open on the item");
  const double n = double(state.iterations());
  state.counters["load_ms"] = ns[0] / n / 1e6;
  state.counters["open_ms"] = ns[1] / n / 1e6;
  state.counters["select_ms"] = ns[2] / double(selects) / 1e6;
  state.counters["open/load"] = ns[1] / ns[0];
  state.counters["select/open"] = (ns[2] / double(selects)) / (ns[1] / n);
}

} // namespace

BENCHMARK(openCase)->Name("PresetManager/OpenAndSelect")->Unit(benchmark::kMillisecond)->MinTime(2.0);
