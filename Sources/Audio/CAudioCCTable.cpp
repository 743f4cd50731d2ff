#include "Audio/CAudioCCTable.h"

#include "Audio/CAudioParam.h"
#include "Audio/StreamFields.h"
#include "Core/CAppData.h"
#include "Core/CByteBuffer.h"
#include "Core/CError.h"
#include "Core/CMemoryReader.h"

namespace zel {

namespace {
const CString kItemName("ccmap");
} // namespace

CAudioCCTable::~CAudioCCTable() { attach(nullptr, g_emptyString); }

CError* CAudioCCTable::initChilds() {
  if (CError* e = CObject::initChilds()) return ZEL_PASS_ERROR(e, getFullName());
  attach(g_appDataLocal, kItemName);
  if (CError* e = loadTable()) {
    printError(e);
    delete e;
  }
  return nullptr;
}

void CAudioCCTable::unlinkAll() {
  attach(nullptr, g_emptyString);
  CObject::unlinkAll();
}

void CAudioCCTable::onUpdate(const CUpdate*) {}

CError* CAudioCCTable::loadTable() {
  std::lock_guard<std::recursive_mutex> lock(m_tableMutex);
  for (CAudioParam*& slot : m_slots) slot = nullptr;
  if (!g_appDataLocal) return nullptr;
  CByteBuffer content;
  g_appDataLocal->get(kItemName, content, kAppDataOpaque, 0, kAppDataTableLimit);
  if (content.getSize() == 0) return nullptr;

  CMemoryReader in(content.getData(), int32_t(content.getSize()));
  uint32_t count = 0;
  CError* e = readU32(in, count);
  // Nothing is sized from the count: entries are read while bytes are
  // there, and a count beyond them ends in the reader's end-of-data error.
  CString path;
  for (uint32_t i = 0; i < count && !e; ++i) {
    uint32_t slot = 0;
    e = readU32(in, slot);
    if (!e) e = in.readString(path);
    if (e || slot >= kSlotCount) continue;
    m_slots[slot] = dynamic_cast<CAudioParam*>(findObject(path));
  }
  return e ? ZEL_PASS_ERROR(e, getFullName()) : nullptr;
}

CAudioParam* CAudioCCTable::getSlot(uint32_t slot) {
  std::lock_guard<std::recursive_mutex> lock(m_tableMutex);
  return slot < kSlotCount ? m_slots[slot] : nullptr;
}

} // namespace zel
