#include "Audio/VST/COutputStreamVST.h"

#include "Core/CError.h"

namespace zel {

using namespace Steinberg;

CError* COutputStreamVST::write(const uint8_t* buffer, int32_t count) {
  if (count < 1) return nullptr;
  int32 written = 0;
  if (m_stream && m_stream->write(const_cast<uint8_t*>(buffer), count, &written) == kResultOk && written == count)
    return nullptr;
  return ZEL_ERROR(nullptr, g_emptyString,
                   "@zelstr_COutputStreamVST_write_Refused The host's stream took %1 of %2 bytes.",
                   CString::fromInt(written < 0 ? 0 : written), CString::fromInt(count));
}

} // namespace zel
