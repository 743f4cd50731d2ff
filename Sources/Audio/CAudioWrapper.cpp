#include "Audio/CAudioWrapper.h"

#include <algorithm>

#include "Audio/CAudioParamRegistry.h"
#include "Audio/CAudioPreset.h"
#include "Audio/CAudioPresetBank.h"
#include "Core/CByteBuffer.h"
#include "Core/CError.h"
#include "Core/CInputStream.h"
#include "Core/CMemoryReader.h"
#include "Core/COutputStream.h"
#include "Core/CWriteSeqBuffer.h"

namespace zel {

// ===========================================================================
// Construction, initialisation and start-up
// ===========================================================================



// ===========================================================================
// Host-exposed parameters: the host-index map and edit gestures
// ===========================================================================



// ===========================================================================
// Block processing
// ===========================================================================



// ===========================================================================
// Channel configuration and routing
// ===========================================================================



// ===========================================================================
// Host state, oversampling, latency and window size
// ===========================================================================



// ===========================================================================
// Instance state
// ===========================================================================

namespace {

// A host's state is a few KB; anything claiming more than this is refused
// before it takes memory.
constexpr uint32_t kMaxStateRawSize = 16u << 20;
// The header form's zero bytes in front of the block.
constexpr int64_t kChunkHeaderSize = 16;

// The current program's preset stream, or the session bank's stream.
CError* writeStateContent(CAudioParamRegistry* registry, CByteBuffer& content, bool program) {
  CWriteSeqBuffer memory;
  CError* e = program ? registry->acquirePreset(false, -1, -1, memory) : registry->acquireBank(false, memory);
  if (!e) memory.takeData(content);
  return e;
}

// The stream read back: the preset as the current program's values (one
// undo entry), or the bank as the session bank. Nothing changes on error.
CError* activateStateContent(CAudioParamRegistry* registry, const CByteBuffer& content, bool program) {
  CMemoryReader in(content.getData(), int32_t(content.getSize()));
  return program ? registry->activatePreset(in, true, -1) : registry->activateBank(in, true);
}

// State calls before init have no registry to answer them.
CError* notInitialised() {
  return ZEL_ERROR(nullptr, g_emptyString,
                   "@zelstr_CAudioWrapper_State_NotInitialised The instance is not initialised.");
}

} // namespace

CError* CAudioWrapper::saveState(COutputStream& out) {
  if (!m_registry) return notInitialised();
  CByteBuffer content;
  CError* e = writeStateContent(m_registry, content, true);
  if (!e) e = out.writeCompressedData(content, CAudioPreset::kFileTag);
  return e ? ZEL_PASS_ERROR(e, g_emptyString) : nullptr;
}

CError* CAudioWrapper::loadState(CInputStream& in) {
  if (!m_registry) return notInitialised();
  CByteBuffer content;
  CError* e = in.readCompressedData(content, CAudioPreset::kFileTag, kMaxStateRawSize);
  if (!e) e = activateStateContent(m_registry, content, true);
  return e ? ZEL_PASS_ERROR(e, g_emptyString) : nullptr;
}

CError* CAudioWrapper::saveChunk(CByteBuffer& out, bool program, bool header) {
  if (!m_registry) return notInitialised();
  CByteBuffer content;
  CError* e = writeStateContent(m_registry, content, program);
  CWriteSeqBuffer memory;
  static const uint8_t zeros[kChunkHeaderSize] = {};
  if (!e && header) e = memory.write(zeros, int32_t(kChunkHeaderSize));
  if (!e) e = memory.writeCompressedData(content, program ? CAudioPreset::kFileTag : CAudioPresetBank::kFileTag);
  if (e) return ZEL_PASS_ERROR(e, g_emptyString);
  memory.takeData(out);
  return nullptr;
}

CError* CAudioWrapper::loadChunk(const void* data, int64_t size, bool program, bool header) {
  if (!m_registry) return notInitialised();
  if (size < 0 || (size > 0 && !data) || size > INT32_MAX)
    return ZEL_ERROR(nullptr, g_emptyString, "@zelstr_CAudioWrapper_loadChunk_BadSize Invalid state data (%1 bytes).",
                     CString::fromInt64(size));
  // A header-form chunk too short to hold a block is read like any other
  // cut state and refused, not taken as an empty success.
  const int64_t skip = header ? std::min(size, kChunkHeaderSize) : 0;
  CMemoryReader in(static_cast<const uint8_t*>(data) + skip, int32_t(size - skip));
  CByteBuffer content;
  CError* e = in.readCompressedData(content, program ? CAudioPreset::kFileTag : CAudioPresetBank::kFileTag,
                                    kMaxStateRawSize);
  if (!e) e = activateStateContent(m_registry, content, program);
  return e ? ZEL_PASS_ERROR(e, g_emptyString) : nullptr;
}

} // namespace zel
