#include "Audio/VST/CInputStreamVST.h"

#include "Core/CError.h"

namespace zel {

using namespace Steinberg;

CError* CInputStreamVST::read(uint8_t* buffer, int32_t count) {
  if (count < 1) return nullptr;
  uint32_t got = uint32_t(count);
  if (CError* e = read(buffer, got)) return ZEL_PASS_ERROR(e, g_emptyString);
  if (got == uint32_t(count)) return nullptr;
  return ZEL_ERROR(nullptr, g_emptyString,
                   "@zelstr_CInputStreamVST_read_Short The host's stream ended after %1 of %2 bytes.",
                   CString::fromInt(int32_t(got)), CString::fromInt(count));
}

CError* CInputStreamVST::read(uint8_t* buffer, uint32_t& count) {
  const uint32_t wanted = count;
  count = 0;
  if (!m_stream || wanted == 0) return nullptr;
  const int32 asked = wanted > 0x7FFFFFFFu ? 0x7FFFFFFF : int32(wanted);
  int32 delivered = 0;
  if (m_stream->read(buffer, asked, &delivered) != kResultOk && delivered <= 0) return nullptr;
  // A host that claims more than it was asked for is not believed.
  count = delivered <= 0 ? 0 : delivered > asked ? uint32_t(asked) : uint32_t(delivered);
  return nullptr;
}

} // namespace zel
