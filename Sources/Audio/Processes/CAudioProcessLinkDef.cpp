#include "Audio/Processes/CAudioProcessLinkDef.h"

#include "Core/CStringArray.h"

namespace zel {

bool CAudioProcessLinkDef::splitEnd(const CString& text, CString& name, int32_t& port) {
  const int32_t slash = text.find(CString("/"));
  if (slash < 0) {
    name = text;
    port = 0;
    return true;
  }
  name = text.mid(0, slash);
  port = text.mid(slash + 1).toInt(-1);
  return port >= 0;
}

CError* CAudioProcessLinkDef::readEnd(const CString& text, CString& name, int32_t& port, const char* portError,
                                      const char* nameError) {
  if (!splitEnd(text, name, port)) return ZEL_ERROR(nullptr, getFullName(), portError, text);
  if (name.isEmpty()) return ZEL_ERROR(nullptr, getFullName(), nameError, text);
  return nullptr;
}

CError* CAudioProcessLinkDef::init() {
  if (CError* e = CObject::init()) return ZEL_PASS_ERROR(e, getFullName());
  const CString& src = getAttrString("src");
  if (src.isEmpty())
    return ZEL_ERROR(nullptr, getFullName(), "@zelstr_CAudioProcessLinkDef_init_NoSrc No 'src' attribute defined.");
  const CString& dst = getAttrString("dst");
  if (dst.isEmpty())
    return ZEL_ERROR(nullptr, getFullName(), "@zelstr_CAudioProcessLinkDef_init_NoDst No 'dst' attribute defined.");

  if (CError* e = readEnd(src, m_srcName, m_srcPort,
                          "@zelstr_CAudioProcessLinkDef_init_SrcPortError Invalid port in the 'src' attribute value '%1' specified.",
                          "@zelstr_CAudioProcessLinkDef_init_SrcNameError Invalid process in the 'src' attribute value '%1' specified."))
    return e;
  if (CError* e = readEnd(dst, m_dstName, m_dstPort,
                          "@zelstr_CAudioProcessLinkDef_init_DstPortError Invalid port in the 'dst' attribute value '%1' specified.",
                          "@zelstr_CAudioProcessLinkDef_init_DstNameError Invalid process in the 'dst' attribute value '%1' specified."))
    return e;

  const CString& state = getAttrString("state-id");
  m_stateId = state.toInt(m_stateId);
  if (m_stateId < -1)
    return ZEL_ERROR(nullptr, getFullName(), "@zelstr_CAudioProcessLinkDef_init_StateError Invalid state identifier '%1' specified.",
                     state);

  CStringArray parts;
  getAttrString("bypass-state-id").split(parts, ' ', true, true);
  for (const CString* part : parts) {
    bool ok = false;
    const int32_t id = part->toInt(0, &ok);
    if (ok && id >= 0) m_bypassStateIds.add(id);
  }
  return nullptr;
}

} // namespace zel
