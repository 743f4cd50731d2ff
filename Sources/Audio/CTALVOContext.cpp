/*
 * Owns a kernel context's buffer pools, created on first request, its workspaces by id and its
 * free call frames, and gives them all back in release(). Pools go last, because releasing a
 * buffer writes to the lists of the pool named in its header.
 */
#include "Audio/CTALVOContext.h"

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
  // The node stays in the tree until clear(), so it must not keep the deleted pointer.
  node->value = nullptr;
}

} // namespace

CTALVOContext::~CTALVOContext() { release(); }

CTALVOBufferPool* CTALVOContext::getBufferPool(int32_t index) {
  if (index < 0) return nullptr;
  if (index >= m_pools.count) {
    if (uint32_t(index) >= m_pools.capacity) m_pools.setCapacity(growCapacity(m_pools.capacity, uint32_t(index) + 1));
    // Skipped indices become null slots: asking for 5 with a count of 2 clears slots 2 to 5 and
    // creates only pool 5.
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
  // Leaves an empty table, so the destructor can call release() again after an explicit call.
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
  // Setting the same workspace again must not delete it; a different one, or null, replaces and
  // deletes the old.
  if (node->value != workspace) delete node->value;
  node->value = workspace;
}

CTALVOCallFrame* CTALVOContext::newFrame() {
  auto* frame = static_cast<CTALVOCallFrame*>(poolAlloc(CTALVOCallFrame::kBlockSize));
  std::memset(frame, 0, CTALVOCallFrame::kBlockSize);
  return frame;
}

} // namespace zel
