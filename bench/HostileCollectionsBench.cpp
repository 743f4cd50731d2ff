// Collections at the largest size the bounds allow, against ordinary ones,
// interleaved in one process over the headless product editor:
//
// - popup: "ui:window-presets-popup" made over the local "shared-banks" item
//   (its preset list reads the item, its list fills), its list then showing
//   the first shared bank's presets as the sub-list beside it does, laid
//   out; then released;
// - manager: "ui:win-preset-manager" made over the same item, released;
// - colours: "ui:uicolor-editor" made over the global "uicolor-presets"
//   item (its scheme selector reads it), released;
// - bank: CAudioPresetBank::loadFile of a bank file.
//
// Largest: 64 banks of 512 presets with names of 1,024 characters, as many
// as the held budget lets through; a bank file of 512 presets whose entries
// fill the held budget. Ordinary: 4 banks of 16 presets; a full bank of the
// product's factory presets (512, repeated).
// Goal: each ratio at most 10, and bytes held at most 16 MiB: the heap's
// growth while a largest item is open (popup made, not yet released).

#include <benchmark/benchmark.h>

#include <malloc.h>

#include <string>

#include "Audio/CAudioPresetBank.h"
#include "Core/CAppData.h"
#include "Core/CFileWriter.h"
#include "Core/CWriteSeqBuffer.h"
#include "EditorRig.h"
#include "ThreadClock.h"
#include "Support/TempDir.h"
#include "UI/CDynListPresets.h"
#include "UI/CTextView.h"
#include "UI/CTextWrapper.h"

namespace zel {
namespace {

using bench::EditorRig;
using bench::ok;

// The bank list's content: banks of presets, each name that long, each
// preset with that many entries; stops adding presets where the held budget
// would refuse the item.
CByteBuffer bankListOf(int32_t banks, int32_t presets, int32_t nameChars, int32_t entries) {
  CArray<CAudioPresetBank*> list;
  int64_t held = 0;
  const CString name(std::string(size_t(nameChars), 'n').c_str());
  for (int32_t b = 0; b < banks; ++b) {
    auto* bank = new CAudioPresetBank();
    bank->name = name;
    held += CAudioPreset::heldBytes(name);
    for (int32_t p = 0; p < presets; ++p) {
      CAudioPreset preset;
      preset.name = CString("5l8l:") + name;
      int64_t cost = CAudioPreset::heldBytes(preset.name);
      for (int32_t k = 0; k < entries; ++k) {
        const CString key = CString::fromInt(k);
        cost += CAudioPreset::heldEntryBytes(key, preset.findOrAddEntry(key));
      }
      if (held + cost > CAudioPresetBank::kMaxHeldBytes) break;
      held += cost;
      bank->appendCopy(preset);
    }
    list.add(bank);
  }
  CWriteSeqBuffer out;
  dropError(CAudioPresetBank::saveList(out, list));
  CDynListPresets::deleteBanks(list);
  CByteBuffer bytes;
  out.takeData(bytes);
  return bytes;
}

// The stream written to a bank file in dir.
std::string writeBankFile(CWriteSeqBuffer& out, const test::TempDir& dir, const char* name) {
  CByteBuffer content;
  out.takeData(content);
  const std::string path = dir / name;
  CFileWriter writer;
  dropError(writer.open(CString(path.c_str()), false));
  dropError(writer.writeCompressedData(content, CAudioPresetBank::kFileTag));
  dropError(writer.close());
  return path;
}

// A bank file holding the first bank of the list content.
std::string bankFileOf(const CByteBuffer& listContent, const test::TempDir& dir, const char* name) {
  CMemoryReader in(listContent.getData(), int32_t(listContent.getSize()));
  CArray<CAudioPresetBank*> banks;
  dropError(CAudioPresetBank::loadList(in, banks, 1));
  CWriteSeqBuffer out;
  if (banks.count > 0) dropError(banks[0]->save(out));
  CDynListPresets::deleteBanks(banks);
  return writeBankFile(out, dir, name);
}

// A full bank of the product's own presets: the factory bank's over and over.
std::string fullFactoryBankFile(const test::TempDir& dir, const char* name) {
  CAudioPresetBank factory, full;
  dropError(factory.loadFile(CString("FactoryROM.cbf")));
  for (uint32_t p = 0; p < CAudioPresetBank::kMaxPresets && factory.presets.count > 0; ++p)
    full.appendCopy(*factory.presets[int32_t(p) % factory.presets.count]);
  CWriteSeqBuffer out;
  dropError(full.save(out));
  return writeBankFile(out, dir, name);
}

size_t heapInUse() {
  const struct mallinfo2 info = mallinfo2();
  return info.uordblks + info.hblkhd;
}

bool storeItems(const CByteBuffer& content) {
  return g_appDataLocal && g_appDataGlobal &&
         ok(g_appDataLocal->store(CString("shared-banks"), content, nullptr, kAppDataList)) &&
         ok(g_appDataGlobal->store(CString("uicolor-presets"), content, nullptr, kAppDataList));
}

// The popup's list shows the first shared bank's presets, as the sub-list
// that opens beside it does, laid out.
bool showFirstBank(CObject* popup) {
  auto* list = dynamic_cast<CTextView*>(popup->findObject(CString(".list")));
  if (!list) return false;
  list->dynListParentId = 0;
  list->dynListParentItem = 2;
  if (!ok(list->fillFromTextSource())) return false;
  list->textModel->updateLayout();
  return list->textModel->getParagraphCount() > 0;
}

// Makes the template under the editor (the popup showing its first shared
// bank too) and releases it; false when it failed.
bool openAndRelease(EditorRig* rig, const char* tag, CObject** keep = nullptr) {
  CObject* made = nullptr;
  bool opened = ok(rig->main->createChild(&made, CString(tag), CString("bench-hostile"), true, nullptr));
  if (opened && std::string(tag) == "ui:window-presets-popup") opened = showFirstBank(made);
  if (keep && opened) {
    *keep = made;
    return true;
  }
  if (made) made->release();
  return opened;
}

void BM_HostileCollections(benchmark::State& state) {
  EditorRig* rig = EditorRig::get();
  if (!rig) return state.SkipWithError("the product editor did not open");
  test::TempDir dir;
  const CByteBuffer ordinary = bankListOf(4, 16, 12, 10);
  const CByteBuffer largest = bankListOf(int32_t(CAudioPresetBank::kMaxListBanks), int32_t(CAudioPresetBank::kMaxPresets),
                                         CAudioPreset::kMaxNameChars, 0);
  // As many entries a preset as lets all 512 presets through the budget.
  const CByteBuffer noBlob{};
  const int64_t perPreset = CAudioPresetBank::kMaxHeldBytes / CAudioPresetBank::kMaxPresets -
                            CAudioPreset::heldBytes(CString("5l8l:nnnnnnnnnnnnnnnn")) - 64;
  const CByteBuffer bigBank = bankListOf(1, int32_t(CAudioPresetBank::kMaxPresets), 16,
                                         int32_t(perPreset / CAudioPreset::heldEntryBytes(CString("99999"), noBlob)));
  const CString ordinaryFile(fullFactoryBankFile(dir, "ordinary.cbf").c_str());
  const CString largestFile(bankFileOf(bigBank, dir, "largest.cbf").c_str());

  // Bytes held: the largest item stored and its popup open, after one
  // ordinary round to warm up.
  if (!storeItems(ordinary) || !openAndRelease(rig, "ui:window-presets-popup"))
    return state.SkipWithError("the popup did not open");
  const size_t before = heapInUse();
  CObject* popup = nullptr;
  if (!storeItems(largest) || !openAndRelease(rig, "ui:window-presets-popup", &popup))
    return state.SkipWithError("the popup did not open over the largest item");
  const size_t after = heapInUse();
  popup->release();
  CAudioPresetBank probe;
  if (!ok(probe.loadFile(largestFile)) || probe.presets.count != int32_t(CAudioPresetBank::kMaxPresets))
    return state.SkipWithError("the largest bank file did not load");

  // The item is stored before each open, off the clock; the cases rotate.
  struct Case {
    const CByteBuffer* item;
    const char* tag;
    const CString* file;
  };
  const Case cases[] = {{&ordinary, "ui:window-presets-popup", nullptr}, {&largest, "ui:window-presets-popup", nullptr},
                        {&ordinary, "ui:win-preset-manager", nullptr},   {&largest, "ui:win-preset-manager", nullptr},
                        {&ordinary, "ui:uicolor-editor", nullptr},       {&largest, "ui:uicolor-editor", nullptr},
                        {nullptr, nullptr, &ordinaryFile},               {nullptr, nullptr, &largestFile}};
  constexpr size_t kCases = sizeof cases / sizeof cases[0];
  double ns[kCases] = {};
  bool failed = false;
  size_t rotation = 0;
  for (auto _ : state) {
    for (size_t k = 0; k < kCases && !failed; ++k) {
      const Case& c = cases[(k + rotation) % kCases];
      if (c.item && !storeItems(*c.item)) failed = true;
      const double t0 = bench::threadNs();
      if (c.file) {
        CAudioPresetBank bank;
        failed = failed || !ok(bank.loadFile(*c.file));
      } else {
        failed = failed || !openAndRelease(rig, c.tag);
      }
      ns[(k + rotation) % kCases] += bench::threadNs() - t0;
    }
    ++rotation;
  }
  if (failed) return state.SkipWithError("a case failed");
  const double n = double(state.iterations());
  state.counters["popup_largest_ms"] = ns[1] / n / 1e6;
  state.counters["popup/ordinary"] = ns[1] / ns[0];
  state.counters["manager/ordinary"] = ns[3] / ns[2];
  state.counters["colours/ordinary"] = ns[5] / ns[4];
  state.counters["bank/ordinary"] = ns[7] / ns[6];
  state.counters["held_bytes"] = after > before ? double(after - before) : 0.0;
  storeItems(ordinary);
}

BENCHMARK(BM_HostileCollections)->Name("HostileCollections")->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace
} // namespace zel
