#pragma once
// The execution context of the block kernels, one per plug-in instance: the
// instance's buffer pools, the free list of kernel call frames and the
// workspaces other parts register by id.
//
// Nothing here locks or uses atomics. A context serves one instance's audio
// side, one thread at a time: every member is [audio thread] (or the thread
// that sets the instance up before processing starts).
//
// Buffers, frames and pools are made on demand and kept until release();
// after warm-up a block takes everything from free lists.

#include <cassert>
#include <cstdint>

#include "Audio/CTALVOBufferPool.h"
#include "Audio/CTALVOCallFrame.h"
#include "Audio/CTALVOContextWorkspace.h"
#include "Core/CArray.h"
#include "Core/CTreeMap.h"

namespace zel {

class CTALVOFilterWorkspace;

class CTALVOContext : public CCheckedObject {
public:
  CTALVOContext() = default;
  // Runs release().
  ~CTALVOContext();
  CTALVOContext(const CTALVOContext&) = delete;
  CTALVOContext& operator=(const CTALVOContext&) = delete;

  // The pool with that number (0 or more), made on first use; the slots
  // below it that were never asked for stay null.
  CTALVOBufferPool* getBufferPool(int32_t index);

  // Frees the workspaces, the idle frames, the idle buffers and heads of every
  // pool (last slot first) and the table. Buffers still held elsewhere are
  // not known here: their holders go first. The context is empty afterwards.
  void release();

  // Workspaces by id. set deletes a workspace already entered under the id.
  CTALVOContextWorkspace* findWorkspace(uint32_t id) const;
  void setWorkspace(uint32_t id, CTALVOContextWorkspace* workspace);
  // The filter generators' workspace (id 65535), made on first use.
  CTALVOFilterWorkspace* getFilterWorkspace();

  // The five call shapes: each operand is given by the address of its
  // holder's buffer pointer, referenced for the call and released after the
  // kernel returned. Pass exactly as many operands as the record names.
  // Inline: a short piece makes the protocol a good part of a kernel's cost.
  void callKernel1(const CTALVOKernelRecord& kernel, int32_t count, double** d) {
    double** const operands[] = {d};
    run(takeFrame(kernel, count), operands, 1);
  }
  void callKernel1P(const CTALVOKernelRecord& kernel, int32_t count, double** d, double parameter) {
    CTALVOCallFrame* frame = takeFrame(kernel, count);
    frame->parameter = parameter;
    double** const operands[] = {d};
    run(frame, operands, 1);
  }
  void callKernel2(const CTALVOKernelRecord& kernel, int32_t count, double** d, double** a) {
    double** const operands[] = {d, a};
    run(takeFrame(kernel, count), operands, 2);
  }
  void callKernel2P(const CTALVOKernelRecord& kernel, int32_t count, double** d, double** a, double parameter) {
    CTALVOCallFrame* frame = takeFrame(kernel, count);
    frame->parameter = parameter;
    double** const operands[] = {d, a};
    run(frame, operands, 2);
  }
  void callKernel3(const CTALVOKernelRecord& kernel, int32_t count, double** d, double** a, double** b) {
    double** const operands[] = {d, a, b};
    run(takeFrame(kernel, count), operands, 3);
  }

  // Inspection.
  const CArray<CTALVOBufferPool*>& poolTable() const { return m_pools; }
  const CTALVOCallFrame* idleFrames() const { return m_freeFrames; }
  uint32_t workspaceCount() const { return m_workspaces.count; }

private:
  // A frame from the free list (or a new block) with the record and count set.
  CTALVOCallFrame* takeFrame(const CTALVOKernelRecord& kernel, int32_t count) {
    CTALVOCallFrame* frame = m_freeFrames;
    if (frame)
      m_freeFrames = frame->next;
    else
      frame = newFrame();
    frame->kernel = &kernel;
    frame->count = count;
    return frame;
  }
  CTALVOCallFrame* newFrame();
  void run(CTALVOCallFrame* frame, double** const* operands, int32_t operandCount) {
    const CTALVOKernelRecord* kernel = frame->kernel;
    assert(uint32_t(operandCount) == kernel->operandCount && "a call passes as many operands as its record names");
    for (int32_t i = 0; i < operandCount; ++i) {
      double* buffer = *operands[i];
      addPooledRef(buffer);
      frame->buffers[i] = buffer;
      frame->data[i] = buffer;
    }
    kernel->function(frame);
    // The record decides how many references go; the slots are cleared so
    // that a later call never releases a stale operand.
    for (uint32_t i = 0; i < kernel->operandCount && i < uint32_t(CTALVOCallFrame::kMaxOperands); ++i) {
      releasePooledRef(frame->buffers[i]);
      frame->buffers[i] = nullptr;
      frame->data[i] = nullptr;
    }
    frame->next = m_freeFrames;
    m_freeFrames = frame;
  }

  CArray<CTALVOBufferPool*> m_pools;
  CTALVOCallFrame* m_freeFrames = nullptr;
  CTreeMap<uint32_t, CTALVOContextWorkspace*> m_workspaces; // values owned
};

} // namespace zel
