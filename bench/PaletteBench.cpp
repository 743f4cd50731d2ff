// The palette's start: init, 150 colours (30 of them gradients of 8 steps),
// initChilds and the application of an empty palette record, which makes
// every colour ready and recomputes it. Without a cache every ramp is built;
// from the cache of an earlier start nothing is. Both run interleaved in one
// benchmark; the counters give each one's time per start and the ratio
// cached / uncached.

#include <benchmark/benchmark.h>

#include <string>

#include "Audio/StreamFields.h"
#include "Core/CAppData.h"
#include "Core/CEventRegistry.h"
#include "Core/CWriteSeqBuffer.h"
#include "Interleave.h"
#include "Other/CDynamicPalette.h"
#include "ProductStart.h"
#include "Support/FuzzObjects.h"

namespace zel::bench {
namespace {

constexpr int kColours = 150;
constexpr int kGradients = 30;

CByteBuffer emptyRecord() {
  CWriteSeqBuffer out;
  zel::dropError(writeU32(out, CDynamicPalette::kParamVersion));
  delete out.writeString(CString());
  CByteBuffer bytes;
  out.takeData(bytes);
  return bytes;
}

// One start; a cache, when given, is read as init reads the stored one.
// With out, the palette's cache afterwards. The product's local store is
// put aside meanwhile: a palette reads its cache from there at init and
// saves it there at its end, so every start would be a cached one.
void start(const CByteBuffer* cache, CByteBuffer* out = nullptr) {
  CAppData* const store = g_appDataLocal;
  g_appDataLocal = nullptr;
  CObject* root = CObject::create();
  root->setupNew(new CEventRegistry());
  CObject* object = nullptr;
  test::fuzzCheck(root->addChild(&object, CString("ui:dynamic-palette"), CString("palette"), 0) == nullptr);
  auto* palette = static_cast<CDynamicPalette*>(object);
  test::fuzzCheck(palette->init() == nullptr);
  if (cache) test::fuzzCheck(palette->readCacheData(*cache) == nullptr);
  for (int i = 0; i < kColours; ++i) {
    const bool gradient = i < kGradients;
    char name[8], tone[8];
    std::snprintf(name, sizeof name, "C%d", i);
    std::snprintf(tone, sizeof tone, "%02x%02x%02x", (i * 37) & 0xFF, (i * 11) & 0xFF, (i * 5) & 0xFF);
    test::addInitialised(palette, "ui:dynamic-color", name,
                         {{"palette", "palette"},
                          {"gradient-size", gradient ? "8" : "1"},
                          {"tone", tone},
                          {"tone2", gradient ? "808080" : ""},
                          {"contrast", "0.5"},
                          {"opacity", "1"}});
  }
  test::fuzzCheck(palette->initChilds() == nullptr);
  static const CByteBuffer record = emptyRecord();
  test::fuzzCheck(palette->applyParamData(record) == nullptr);
  if (out) palette->writeCacheData(*out);
  root->release();
  g_appDataLocal = store;
}

void BM_PaletteStart(benchmark::State& state) {
  // Every family of the program shares the product's creator tables.
  if (!startProduct()) {
    state.SkipWithError("the shared data did not load");
    return;
  }
  CByteBuffer cache;
  start(nullptr, &cache);
  const std::vector<double> ns = interleave(state, {[] { start(nullptr); }, [&] { start(&cache); }}, 1);
  const double n = double(state.iterations());
  state.counters["uncached_ms"] = ns[0] / n * 1e-6;
  state.counters["cached_ms"] = ns[1] / n * 1e-6;
  state.counters["cached_over_uncached"] = ns[1] / ns[0];
}
BENCHMARK(BM_PaletteStart)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace zel::bench
