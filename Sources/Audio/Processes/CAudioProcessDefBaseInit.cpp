#include "Audio/Processes/CAudioProcessDefBaseInit.h"

#include "Audio/CAudioParam.h"
#include "Audio/CAudioParamAllocDef.h"
#include "Audio/CAudioParamCollector.h"
#include "Audio/CAudioParamDef.h"
#include "Audio/CAudioParamRemapDef.h"
#include "Audio/CAudioParamSharedStorage.h"
#include "Audio/Filters/CAudioParamFilterDef.h"

namespace zel {

CString resolveRelativeName(const CString& name, const CString& base) {
  const int32_t n = name.getLength();
  if (n > 0 && name.charAt(0) == '/') return name.mid(1);
  CString result(base);
  int32_t i = 0;
  for (; i < n && name.charAt(i) == '^'; ++i) {
    const int32_t dot = result.findLast(CString("."));
    result = dot >= 0 ? result.mid(0, dot) : CString();
  }
  if (i == n) return result;
  if (name.charAt(i) != '.') result.appendChar('.');
  result.append(name.mid(i));
  return result;
}

namespace {

template <class Record>
void freeRecords(CArray<Record*>& records) {
  for (Record* r : records) delete r;
  records.count = 0;
}

template <class Record, class T>
void addRecord(CArray<Record*>& records, T* object, CString relativeName) {
  auto* r = new Record();
  r->object = object;
  r->relativeName = static_cast<CString&&>(relativeName);
  records.add(r);
}

} // namespace

CAudioProcessDefBaseInit::~CAudioProcessDefBaseInit() {
  freeRecords(m_paramDefs);
  freeRecords(m_filterDefs);
  freeRecords(m_sharedStorages);
}

bool CAudioProcessDefBaseInit::registersParam(const CAudioParamDef* definition) {
  const CAudioParamInfo& info = definition->getInfo();
  return info.isPersistent() || info.isStorable() || info.isGlobal();
}

bool CAudioProcessDefBaseInit::collectNamed(CObject* child, const CString& prefix) {
  if (auto* storage = dynamic_cast<CAudioParamSharedStorage*>(child)) {
    addRecord(m_sharedStorages, storage, prefix + "." + storage->getParamName());
    return true;
  }
  if (auto* filter = dynamic_cast<CAudioParamFilterDef*>(child)) {
    addRecord(m_filterDefs, filter, prefix);
    return true;
  }
  if (auto* param = dynamic_cast<CAudioParamDef*>(child)) {
    addRecord(m_paramDefs, param, prefix + "." + param->getShortName());
    return true;
  }
  return false;
}

CError* CAudioProcessDefBaseInit::initChilds() {
  if (CError* e = CObject::initChilds()) return ZEL_PASS_ERROR(e, getFullName());
  for (CObject* child : getChildren()) {
    if (auto* alloc = dynamic_cast<CAudioParamAllocDef*>(child)) {
      m_allocations.findOrInsert(alloc->getIndex())->value = alloc;
    } else if (auto* remap = dynamic_cast<CAudioParamRemapDef*>(child)) {
      m_remaps.add(remap);
    } else if (!collectNamed(child, CString()) && child->getTag().equals("core:object")) {
      // One level only: allocations, renames and deeper groups stay out.
      const CString group = "." + child->getShortName();
      for (CObject* member : child->getChildren()) collectNamed(member, group);
    }
  }
  return nullptr;
}

void CAudioProcessDefBaseInit::registerParams(const CString& fullName, CAudioParamCollector* collector) const {
  const CAudioParamChangeContext context{nullptr, nullptr, 1};
  for (const CParamRecord* r : m_paramDefs) {
    if (!registersParam(r->object)) continue;
    const CString name = fullName + r->relativeName;
    if (collector->isParamRemapped(name)) continue;
    collector->getParam(name)->setInfo(&r->object->getInfo(), nullptr, context);
  }
  for (const CSharedStorageRecord* r : m_sharedStorages)
    collector->addSharedParam(fullName + r->relativeName, r->object->getStore(), r->object->getDataName());
}

} // namespace zel
