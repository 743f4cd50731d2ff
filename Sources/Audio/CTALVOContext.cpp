#include "Audio/CTALVOContext.h"

#include <cassert>
#include <cstring>

namespace zel {

namespace {

using WorkspaceMap = CTreeMap<uint32_t, CTALVOContextWorkspace*>;

// Post-order, so that a node is freed only after its subtrees.
void deleteWorkspaces(WorkspaceMap::CNode* node) {
  if (!node) return;
  deleteWorkspaces(static_cast<WorkspaceMap::CNode*>(node->left));
  deleteWorkspaces(static_cast<WorkspaceMap::CNode*>(node->right));
  delete node->value;
  node->value = nullptr;
}

} // namespace

CTALVOContext::~CTALVOContext() { release(); }

CTALVOBufferPool* CTALVOContext::getBufferPool(int32_t index) {
  if (index < 0) return nullptr;
  if (index >= m_pools.count) {
    if (uint32_t(index) >= m_pools.capacity) m_pools.setCapacity(growCapacity(m_pools.capacity, uint32_t(index) + 1));
    for (int32_t i = m_pools.count; i <= index; ++i) m_pools[i] = nullptr;
    m_pools.count = index + 1;
  }
  CTALVOBufferPool*& slot = m_pools[index];
  if (!slot) {
    slot = static_cast<CTALVOBufferPool*>(poolAlloc(sizeof(CTALVOBufferPool)));
    std::memset(slot->heads, 0, sizeof(slot->heads));
  }
  return slot;
}

void CTALVOContext::release() {
  deleteWorkspaces(static_cast<WorkspaceMap::CNode*>(m_workspaces.root));
  m_workspaces.clear();
  while (CTALVOCallFrame* frame = m_freeFrames) {
    m_freeFrames = frame->next;
    poolFree(frame);
  }
  for (int32_t i = m_pools.count - 1; i >= 0; --i) {
    if (CTALVOBufferPool* pool = m_pools[i]) {
      pool->freeIdle();
      poolFree(pool);
    }
  }
  m_pools.count = 0;
  if (m_pools.data && !m_pools.isInline()) poolFree(m_pools.data);
  m_pools.data = nullptr;
  m_pools.capacity = 0;
}

CTALVOContextWorkspace* CTALVOContext::findWorkspace(uint32_t id) const {
  const WorkspaceMap::CNode* node = m_workspaces.find(id);
  return node ? node->value : nullptr;
}

void CTALVOContext::setWorkspace(uint32_t id, CTALVOContextWorkspace* workspace) {
  WorkspaceMap::CNode* node = m_workspaces.findOrInsert(id);
  if (node->value != workspace) delete node->value;
  node->value = workspace;
}

CTALVOCallFrame* CTALVOContext::takeFrame(const CTALVOKernelRecord& kernel, int32_t count) {
  CTALVOCallFrame* frame = m_freeFrames;
  if (frame) {
    m_freeFrames = frame->next;
  } else {
    frame = static_cast<CTALVOCallFrame*>(poolAlloc(CTALVOCallFrame::kBlockSize));
    std::memset(frame, 0, CTALVOCallFrame::kBlockSize);
  }
  frame->kernel = &kernel;
  frame->count = count;
  return frame;
}

void CTALVOContext::run(CTALVOCallFrame* frame, double** const* operands, int32_t operandCount) {
  const CTALVOKernelRecord* kernel = frame->kernel;
  assert(uint32_t(operandCount) == kernel->operandCount && "a call passes as many operands as its record names");
  for (int32_t i = 0; i < operandCount; ++i) {
    double* buffer = *operands[i];
    addPooledRef(buffer);
    frame->buffers[i] = buffer;
    frame->data[i] = buffer;
  }
  kernel->function(frame);
  // The record decides how many references go; the slots are cleared so that
  // a later call never releases a stale operand.
  for (uint32_t i = 0; i < kernel->operandCount && i < uint32_t(CTALVOCallFrame::kMaxOperands); ++i) {
    releasePooledRef(frame->buffers[i]);
    frame->buffers[i] = nullptr;
    frame->data[i] = nullptr;
  }
  frame->next = m_freeFrames;
  m_freeFrames = frame;
}

void CTALVOContext::callKernel1(const CTALVOKernelRecord& kernel, int32_t count, double** d) {
  CTALVOCallFrame* frame = takeFrame(kernel, count);
  double** const operands[] = {d};
  run(frame, operands, 1);
}

void CTALVOContext::callKernel1P(const CTALVOKernelRecord& kernel, int32_t count, double** d, double parameter) {
  CTALVOCallFrame* frame = takeFrame(kernel, count);
  frame->parameter = parameter;
  double** const operands[] = {d};
  run(frame, operands, 1);
}

void CTALVOContext::callKernel2(const CTALVOKernelRecord& kernel, int32_t count, double** d, double** a) {
  CTALVOCallFrame* frame = takeFrame(kernel, count);
  double** const operands[] = {d, a};
  run(frame, operands, 2);
}

void CTALVOContext::callKernel2P(const CTALVOKernelRecord& kernel, int32_t count, double** d, double** a,
                                 double parameter) {
  CTALVOCallFrame* frame = takeFrame(kernel, count);
  frame->parameter = parameter;
  double** const operands[] = {d, a};
  run(frame, operands, 2);
}

void CTALVOContext::callKernel3(const CTALVOKernelRecord& kernel, int32_t count, double** d, double** a,
                                double** b) {
  CTALVOCallFrame* frame = takeFrame(kernel, count);
  double** const operands[] = {d, a, b};
  run(frame, operands, 3);
}

} // namespace zel
