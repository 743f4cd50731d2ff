#include "Audio/CAudioParamSharedParam.h"

#include <cstring>

#include "Audio/CAudioParam.h"
#include "Audio/CAudioParamInfo.h"
#include "Audio/CAudioParamLockGuard.h"
#include "Audio/CAudioParamUpdate.h"
#include "Audio/Converters/CAudioParamConverter.h"
#include "Core/CAppData.h"
#include "Core/RoundSaturated.h"

namespace zel {

namespace {

// Whether the values hold a first value: formatted, with a group 0 that has
// an element.
bool hasFirstValue(const CAudioParamStorage& values) {
  return values.formatted && values.getGroupCount() > 0 && values.getElementCount(0) > 0;
}

// The text of a float value through the description's first converter.
CString floatText(const CAudioParamInfo* info, const CAudioParamStorage& values, double value) {
  const CAudioParamConverter* converter = info ? info->getConverter(0) : nullptr;
  return converter ? converter->valueToText(*info, 0, &values.data, CAudioParamConverter::kTextPlain, value) : CString();
}

} // namespace

// --- data listener

CAudioParamCollector::CSharedParam::CDataListener::~CDataListener() { attach(nullptr, g_emptyString); }

void CAudioParamCollector::CSharedParam::CDataListener::onUpdate(const CUpdate* update) {
  if (update && update->sender == getOwner()) return;
  getOwner()->pull();
}

// --- shared parameter

CAudioParamCollector::CSharedParam::CSharedParam(CAudioParamCollector* collector, CAudioParam* param, CAppData* store,
                                                 const CString& dataName)
    : m_collector(collector), m_param(param), m_store(store), m_dataName(dataName) {}

CAudioParamCollector::CSharedParam::~CSharedParam() {
  m_dataListener.attach(nullptr, g_emptyString);
  attach(nullptr, 0);
  m_collector->cancelNotifications(this);
}

void CAudioParamCollector::CSharedParam::setUp() {
  {
    CAudioParamLockGuard guard(m_param, nullptr);
    const CAudioParamStorage& values = m_param->getValues();
    if (values.formatted && values.defaults.count > 0) {
      const double first = values.defaults[0];
      if (values.format.dataType == CAudioParamDataItem::kTypeString)
        m_defaultText = values.data.getString(roundSaturated<int32_t>(first));
      else if (values.format.dataType == CAudioParamDataItem::kTypeFloat)
        m_defaultText = floatText(m_param->getInfo(), values, first);
    }
  }
  attach(m_collector, int64_t(reinterpret_cast<intptr_t>(m_param)));
  pull();
  m_dataListener.attach(m_store, m_dataName);
}

void CAudioParamCollector::CSharedParam::onUpdate(const CUpdate* update) {
  if (!update || update->sender == this) return;
  // Inside the write: the parameter is locked by the write's guard.
  if (!hasFirstValue(m_param->getValues())) return;
  if (m_storePending.exchange(true)) return;
  m_collector->postNotification(this, 0, 0.0);
}

bool CAudioParamCollector::CSharedParam::takeFirstValue(CFirstValue& out) const {
  const CAudioParamStorage& values = m_param->getValues();
  if (!hasFirstValue(values)) return false;
  out.dataType = values.format.dataType;
  const double first = values.getValue(0, 0, 0);
  if (out.dataType == CAudioParamDataItem::kTypeRaw)
    out.bytes.assign(values.data.getRaw(roundSaturated<int32_t>(first)));
  else if (out.dataType == CAudioParamDataItem::kTypeString)
    out.text = values.data.getString(roundSaturated<int32_t>(first));
  else
    out.text = floatText(m_param->getInfo(), values, first);
  return true;
}

void CAudioParamCollector::CSharedParam::onParamValueChanged(uint32_t, double) {
  m_storePending.store(false);
  // Whatever group or element the write touched, the first value is stored.
  CFirstValue stored;
  {
    CAudioParamLockGuard guard(m_param, nullptr);
    if (!takeFirstValue(stored)) return;
  }
  CError* e = stored.dataType == CAudioParamDataItem::kTypeRaw
                  ? m_store->store(m_dataName, stored.bytes, this, kAppDataOpaque)
                  : m_store->writeString(m_dataName, stored.text, this);
  // The store keeps the new value in its cache even when the file cannot be
  // written; the parameter keeps its value, so the failure is only shown.
  if (e) {
    printError(e);
    delete e;
  }
  // Another instance's store may have been pulled in between reading and
  // storing; this store came later and won, so the parameter takes the item
  // again, unless a newer write of its own waits to be stored.
  CAudioParamLockGuard guard(m_param, nullptr);
  CFirstValue now;
  if (m_storePending.load() || !takeFirstValue(now)) return;
  if (now.text.compare(stored.text) != 0 || now.bytes.getSize() != stored.bytes.getSize() ||
      (now.bytes.getSize() && std::memcmp(now.bytes.getData(), stored.bytes.getData(), now.bytes.getSize()) != 0))
    pull(&guard);
}

void CAudioParamCollector::CSharedParam::pull(CAudioParamLockGuard* outer) {
  CAudioParamLockGuard guard(m_param, outer);
  const CAudioParamStorage& values = m_param->getValues();
  if (!values.formatted) return;
  const CAudioParamChangeContext noContext;
  switch (values.format.dataType) {
  case CAudioParamDataItem::kTypeFloat: {
    const CAudioParamInfo* info = m_param->getInfo();
    const CAudioParamConverter* converter = info ? info->getConverter(0) : nullptr;
    if (!converter) return;
    bool ok = false;
    const double value = converter->textToValue(*info, 0, m_store->readString(m_dataName, m_defaultText), &ok);
    if (ok) m_param->setValue(0, this, &guard, value);
    return;
  }
  case CAudioParamDataItem::kTypeRaw: {
    CByteBuffer bytes;
    m_store->get(m_dataName, bytes, kAppDataOpaque, 0, kAppDataTableLimit);
    if (bytes.getSize() > 0) m_param->setRaw(0, 0, bytes, this, &guard, noContext);
    return;
  }
  case CAudioParamDataItem::kTypeString:
    // A text longer than a parameter holds stays in the store only.
    if (CError* e = m_param->setString(0, 0, m_store->readString(m_dataName, m_defaultText), this, &guard, noContext)) {
      printError(e);
      delete e;
    }
    return;
  }
}

} // namespace zel
