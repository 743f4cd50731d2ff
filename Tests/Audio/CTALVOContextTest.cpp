#include "Audio/CTALVOContext.h"

#include <gtest/gtest.h>

#include <cstring>

#include "Audio/TALVOKernels.h"

namespace zel {
namespace {

// A context with its pool 0, as an instance has it.
struct Instance {
  CTALVOContext context;
  CTALVOBufferPool* pool = context.getBufferPool(0);
};

TEST(CTALVOContext, PoolTableGrowsToTheIndexWithNullSlotsBelow) {
  CTALVOContext fresh;
  EXPECT_EQ(fresh.poolTable().count, 0);
  CTALVOBufferPool* five = fresh.getBufferPool(5);
  ASSERT_NE(five, nullptr);
  ASSERT_EQ(fresh.poolTable().count, 6);
  for (int32_t i = 0; i < 5; ++i) EXPECT_EQ(fresh.poolTable()[i], nullptr) << i;
  EXPECT_EQ(fresh.poolTable()[5], five);
  EXPECT_EQ(fresh.getBufferPool(5), five);
  for (const double* head : five->heads) EXPECT_EQ(head, nullptr);
  CTALVOBufferPool* two = fresh.getBufferPool(2);
  EXPECT_NE(two, five);
  EXPECT_EQ(fresh.poolTable().count, 6);
  EXPECT_EQ(fresh.getBufferPool(-1), nullptr);
}

TEST(CTALVOContext, SizeClassesCapacitiesAndHeaders) {
  Instance instance;
  CTALVOBufferPool* pool = instance.pool;
  struct Case {
    int32_t size;
    int32_t sizeClass;
    uint32_t capacity;
  };
  const Case cases[] = {
      {1, 0, 512},        {512, 0, 512},       {513, 1, 1024},          {1024, 1, 1024},
      {3584, 6, 3584},    {3585, 7, 4096},     {4096, 7, 4096},         {65535, 127, 65536},
      {65536, 127, 65536}, {65537, 128, 65537}, {70000, 128, 70000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    double* data = allocAudioBuffer(pool, c.size);
    const CTALVOBuffer* header = CTALVOBuffer::of(data);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(data) % 16, 0u);
    EXPECT_EQ(header->pool, pool);
    EXPECT_EQ(header->sizeClass, c.sizeClass);
    EXPECT_EQ(header->capacity, c.capacity);
    EXPECT_EQ(header->refCount, 1u);
    // The whole capacity is usable (the sanitizer build checks the bounds).
    std::memset(data, 0x5A, header->capacity);
    releasePooledRef(data);
    EXPECT_EQ(pool->heads[c.sizeClass], data);
    EXPECT_EQ(header->refCount, 1u);
  }
}

TEST(CTALVOContext, IdleBuffersComeBackLastInFirstOutWithTheirClassCapacity) {
  Instance instance;
  CTALVOBufferPool* pool = instance.pool;
  double* first = allocAudioBuffer(pool, 513);
  double* second = allocAudioBuffer(pool, 1000);
  releasePooledRef(first);
  releasePooledRef(second);
  EXPECT_EQ(allocAudioBuffer(pool, 1024), second);
  double* again = allocAudioBuffer(pool, 600);
  EXPECT_EQ(again, first);
  EXPECT_EQ(CTALVOBuffer::of(again)->capacity, 1024u);
  EXPECT_EQ(pool->heads[1], nullptr);
  releasePooledRef(first);
  releasePooledRef(second);
}

// An empty class borrows an idle buffer of a class at most 16 above before
// the pool grows; the buffer goes back to its own class. Reserved buffers
// wait idle in their class.
TEST(CTALVOContext, AnEmptyClassBorrowsFromTheClassesAbove) {
  Instance instance;
  CTALVOBufferPool* pool = instance.pool;
  reserveAudioBuffers(pool, 4096, 2);
  double* a = pool->heads[7];
  ASSERT_NE(a, nullptr);
  double* b = *reinterpret_cast<double**>(a);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(allocAudioBuffer(pool, 100), a);
  EXPECT_EQ(allocAudioBuffer(pool, 4000), b);
  EXPECT_EQ(pool->heads[7], nullptr);
  releasePooledRef(a);
  EXPECT_EQ(pool->heads[0], nullptr);
  EXPECT_EQ(pool->heads[7], a);
  releasePooledRef(b);
  // Too far above: the request's own class grows.
  reserveAudioBuffers(pool, 65536, 1);
  double* top = pool->heads[127];
  double* made = allocAudioBuffer(pool, 8192);
  EXPECT_NE(made, top);
  EXPECT_EQ(CTALVOBuffer::of(made)->sizeClass, 15);
  EXPECT_EQ(pool->heads[127], top);
  releasePooledRef(made);
}

TEST(CTALVOContext, LargeRequestsTryOnlyTheHeadOfTheLargeList) {
  Instance instance;
  CTALVOBufferPool* pool = instance.pool;
  double* large = allocAudioBuffer(pool, 65537);
  releasePooledRef(large);
  EXPECT_EQ(allocAudioBuffer(pool, 65537), large);

  // Head too small: freed and replaced, the bigger one behind it untouched.
  double* big = allocAudioBuffer(pool, 100000);
  releasePooledRef(big);
  releasePooledRef(large);
  ASSERT_EQ(pool->heads[128], large);
  double* made = allocAudioBuffer(pool, 70000);
  EXPECT_EQ(CTALVOBuffer::of(made)->capacity, 70000u);
  EXPECT_EQ(pool->heads[128], big);
  // A head big enough is taken as it is.
  EXPECT_EQ(allocAudioBuffer(pool, 70001), big);
  EXPECT_EQ(CTALVOBuffer::of(big)->capacity, 100000u);
  releasePooledRef(made);
  releasePooledRef(big);
}

TEST(CTALVOContext, ReferencesCountDownToTheFreeList) {
  Instance instance;
  CTALVOBufferPool* pool = instance.pool;
  double* data = allocAudioBuffer(pool, 4096);
  addPooledRef(data);
  addPooledRef(data);
  releasePooledRef(data);
  EXPECT_EQ(CTALVOBuffer::of(data)->refCount, 2u);
  EXPECT_EQ(pool->heads[7], nullptr);
  releasePooledRef(data);
  releasePooledRef(data);
  EXPECT_EQ(CTALVOBuffer::of(data)->refCount, 1u);
  EXPECT_EQ(pool->heads[7], data);
  releasePooledRef(nullptr);
}

TEST(CTALVOContext, KernelCallsHoldTheirOperandsOnlyWhileTheyRun) {
  Instance instance;
  CTALVOContext& context = instance.context;
  CTALVOBufferPool* pool = instance.pool;
  double* d = allocAudioBuffer(pool, 8 * 8);
  double* a = allocAudioBuffer(pool, 8 * 8);
  addPooledRef(a); // a second holder
  for (int i = 0; i < 8; ++i) a[i] = i + 0.5;
  context.callKernel2(g_TALVO_copy, 8, &d, &a);
  EXPECT_EQ(CTALVOBuffer::of(d)->refCount, 1u);
  EXPECT_EQ(CTALVOBuffer::of(a)->refCount, 2u);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(d[i], i + 0.5);

  // The frame goes back to the free list and serves the next call.
  const CTALVOCallFrame* frame = context.idleFrames();
  ASSERT_NE(frame, nullptr);
  EXPECT_EQ(frame->next, nullptr);
  context.callKernel1P(g_TALVO_mulci, 8, &d, 2.0);
  EXPECT_EQ(context.idleFrames(), frame);
  EXPECT_EQ(frame->buffers[0], nullptr);
  EXPECT_EQ(d[3], 7.0);
  context.callKernel3(g_TALVO_add2, 8, &d, &a, &d);
  context.callKernel2P(g_TALVO_mulc, 8, &d, &a, -1.0);
  context.callKernel1(g_TALVO_fill0, 8, &d);
  EXPECT_EQ(d[7], 0.0);
  EXPECT_EQ(CTALVOBuffer::of(d)->refCount, 1u);
  EXPECT_EQ(CTALVOBuffer::of(a)->refCount, 2u);
  releasePooledRef(a);
  releasePooledRef(a);
  releasePooledRef(d);
}

int g_deleted = 0;
struct CountedWorkspace : CTALVOContextWorkspace {
  ~CountedWorkspace() override { ++g_deleted; }
};

TEST(CTALVOContext, ReleaseFreesWorkspacesFramesAndIdleBuffersAndLeavesItEmpty) {
  g_deleted = 0;
  CTALVOContext context;
  context.release(); // empty: nothing to do
  EXPECT_EQ(context.poolTable().count, 0);

  for (uint32_t id : {7u, 3u, 9u, 1u}) context.setWorkspace(id, new CountedWorkspace);
  context.setWorkspace(3, new CountedWorkspace); // replaces and deletes the old one
  EXPECT_EQ(g_deleted, 1);
  EXPECT_EQ(context.workspaceCount(), 4u);
  CTALVOContextWorkspace* same = context.findWorkspace(9);
  context.setWorkspace(9, same);
  EXPECT_EQ(g_deleted, 1);
  EXPECT_EQ(context.findWorkspace(5), nullptr);

  for (int32_t index : {0, 3}) {
    CTALVOBufferPool* pool = context.getBufferPool(index);
    double* d = allocAudioBuffer(pool, 512);
    double* big = allocAudioBuffer(pool, 80000);
    context.callKernel1(g_TALVO_fill0, 64, &d);
    releasePooledRef(d);
    releasePooledRef(big);
  }
  context.release();
  EXPECT_EQ(g_deleted, 5);
  EXPECT_EQ(context.workspaceCount(), 0u);
  EXPECT_EQ(context.idleFrames(), nullptr);
  EXPECT_EQ(context.poolTable().count, 0);
  // Usable again afterwards, and the destructor releases what is left.
  EXPECT_NE(context.getBufferPool(1), nullptr);
}

} // namespace
} // namespace zel
