// The shared data's scaled image preparation: draw records from the pool,
// requests filled at once or filed per layer and scale, one resampling per
// layer and scale, the thread split by cost, records reused last-out first.
//
// ScaledImagePrepThreads runs under TSan too.

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "Core/CWorkerThreadPool.h"
#include "Other/CShadeRamp.h"
#include "Support/HeadlessEditor.h"
#include "Support/ImageScene.h"
#include "UI/CWindowSharedData.h"

namespace zel {
namespace {

TEST(ScaledImagePrep, UnscalableAndCachedLayersAtOnce) {
  test::HeadlessEditor editor;
  CWindowSharedData* data = editor.shared();
  CShadeRamp ramp;
  ramp.buildLinear(200, 100, 50);
  auto raw = test::makeRawLayer(1, 20, 10, 7);
  // A coded layer needs no scaling.
  CImageLayer* coded = raw->getScaled(2.0);
  ASSERT_NE(coded, nullptr);
  CImageBlit* a = data->issueDrawRecord();
  data->queueScaledImageDraw(a, coded, &ramp, false, 1.0, 1.5);
  EXPECT_EQ(a->layer, coded);
  EXPECT_TRUE(data->getScaleRecords().empty());

  // Two requests for one layer at one scale wait in one list: one resampling.
  CImageBlit* b = data->issueDrawRecord();
  CImageBlit* c = data->issueDrawRecord();
  data->queueScaledImageDraw(b, raw.get(), &ramp, false, 1.0, 1.5);
  data->queueScaledImageDraw(c, raw.get(), &ramp, false, 0.5, 1.5);
  ASSERT_EQ(data->getScaleRecords().size(), 1u);
  EXPECT_EQ(data->getScaleRecords()[0]->waitingLayers.size(), 1u);
  EXPECT_EQ(b->layer, nullptr);
  const int32_t copiesBefore = raw->scaledCopyCount();
  data->prepareImages(4);
  EXPECT_EQ(raw->scaledCopyCount(), copiesBefore + 1);
  EXPECT_NE(b->layer, nullptr);
  EXPECT_EQ(b->layer, c->layer);
  EXPECT_GT(b->opacity, c->opacity);

  // Cached now: filled at once, no cost.
  CImageBlit* d = data->issueDrawRecord();
  data->queueScaledImageDraw(d, raw.get(), &ramp, false, 1.0, 1.5);
  EXPECT_EQ(d->layer, b->layer);
  EXPECT_EQ(data->getScaleRecords()[0]->pixelCost, 0u);
  EXPECT_TRUE(data->getScaleRecords()[0]->waitingLayers.empty());

  // Scaled elsewhere (another window's pass): the layer's copy, at once.
  auto other = test::makeRawLayer(1, 12, 6, 5);
  CImageLayer* copy = other->getScaled(1.5);
  ASSERT_NE(copy, nullptr);
  CImageBlit* e = data->issueDrawRecord();
  data->queueScaledImageDraw(e, other.get(), &ramp, false, 1.0, 1.5);
  EXPECT_EQ(e->layer, copy);
  EXPECT_TRUE(data->getScaleRecords()[0]->waitingLayers.empty());
}

TEST(ScaledImagePrep, SameScaleIsQueuedWithPixelCostOnly) {
  test::HeadlessEditor editor;
  CWindowSharedData* data = editor.shared();
  auto raw = test::makeRawLayer(4, 30, 20, 3); // scale 2
  data->queueScaledImageDraw(data->issueDrawRecord(), raw.get(), nullptr, false, 1.0, 2.0);
  ASSERT_EQ(data->getScaleRecords().size(), 1u);
  EXPECT_EQ(data->getScaleRecords()[0]->pixelCost, 600u);
  EXPECT_EQ(data->getScaleRecords()[0]->sizeCost, 0u);
}

TEST(ScaledImagePrep, RecordsReusedLastOutFirst) {
  test::HeadlessEditor editor;
  CWindowSharedData* data = editor.shared();
  CImageBlit* first = data->issueDrawRecord();
  CImageBlit* last = data->issueDrawRecord();
  EXPECT_NE(first, last);
  EXPECT_EQ(data->getDrawRecordCount(), size_t(CWindowSharedData::kDrawRecordPage));
  data->prepareImages(0);
  EXPECT_EQ(data->issueDrawRecord(), last);
  EXPECT_EQ(data->issueDrawRecord(), first);
}

TEST(ScaledImagePrep, ThreadSplitByCost) {
  struct Case {
    size_t layers;
    double cost;
    int32_t extra, threads;
  } cases[] = {
      {3, 2e6, 4, 2},     // round(2.5) = 3, fewer than the layers
      {10, 2e6, 4, 3},    // 2.5 rounds away from zero
      {10, 2e6, 1, 1},    // what the paint pass allows
      {1, 1e12, 8, 0},    // one layer never shares its work
      {10, 399999, 8, 0}, // 0.4999...
      {10, 400000, 8, 1}, // 0.5
      {10, 1e9, 0, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(CWindowSharedData::prepareThreadCount(c.layers, c.cost, c.extra), c.threads) << c.layers << " " << c.cost;
}

// Waiting layers, each with its records, prepared over real workers: every
// layer resampled once, every record filled, as many workers as the split
// says (the pool's limit raised so that a small machine gives them too).
class ScaledImagePrepThreads : public testing::Test {
protected:
  ScaledImagePrepThreads() { CWorkerThreadPool::setWorkerLimit(8); }
  ~ScaledImagePrepThreads() override { CWorkerThreadPool::setWorkerLimit(0); }
  test::HeadlessEditor editor;
};

TEST_F(ScaledImagePrepThreads, ThreeLayersUseTwoWorkers) {
  CWindowSharedData* data = editor.shared();
  std::vector<std::unique_ptr<CImageLayer>> layers;
  std::vector<CImageBlit*> records;
  for (uint32_t i = 0; i < 3; ++i) {
    layers.push_back(test::makeRawLayer(1, 160, 120, i));
    records.push_back(data->issueDrawRecord());
    data->queueScaledImageDraw(records.back(), layers.back().get(), nullptr, false, 1.0, 3.0);
  }
  const CWindowSharedData::CScaleRecord& record = *data->getScaleRecords()[0];
  EXPECT_GT(35.0 * double(record.pixelCost) + 14.0 * double(record.sizeCost), 2e6);
  data->prepareImages(4);
  EXPECT_EQ(data->getLastPrepareWorkers(), 2);
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(layers[i]->scaledCopyCount(), 1);
    EXPECT_NE(records[i]->layer, nullptr);
  }
  // Nothing waits any more: the next preparation starts no worker.
  data->prepareImages(4);
  EXPECT_EQ(data->getLastPrepareWorkers(), 0);
}

TEST_F(ScaledImagePrepThreads, ManyLayersOverWorkers) {
  CWindowSharedData* data = editor.shared();
  std::vector<std::unique_ptr<CImageLayer>> layers;
  std::vector<CImageBlit*> records;
  for (uint32_t i = 0; i < 24; ++i) {
    layers.push_back(test::makeRawLayer(i % 3 == 2 ? 4 : 1 + int32_t(i % 2), 200 + int32_t(i), 150, i));
    for (int32_t k = 0; k < 3; ++k) {
      records.push_back(data->issueDrawRecord());
      data->queueScaledImageDraw(records.back(), layers.back().get(), nullptr, false, 1.0, 1.25);
    }
  }
  data->prepareImages(3);
  EXPECT_EQ(data->getLastPrepareWorkers(), 3);
  for (const auto& layer : layers) EXPECT_EQ(layer->scaledCopyCount(), 1);
  for (size_t i = 0; i < records.size(); i += 3) {
    EXPECT_NE(records[i]->layer, nullptr);
    EXPECT_EQ(records[i]->layer, records[i + 2]->layer);
  }
}

} // namespace
} // namespace zel
