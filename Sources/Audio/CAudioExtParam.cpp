#include "Audio/CAudioExtParam.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "Audio/CAudioExtParamHostBridge.h"
#include "Audio/CAudioParam.h"
#include "Audio/CAudioParamChangeContext.h"
#include "Audio/CAudioParamCollector.h"
#include "Audio/CAudioParamDataItem.h"
#include "Audio/CAudioParamInfo.h"
#include "Audio/CAudioParamLockGuard.h"
#include "Audio/CAudioParamUpdate.h"
#include "Audio/CAudioParamValueBlock.h"
#include "Audio/CAudioParamWriteBatch.h"
#include "Audio/Converters/CAudioParamConverter.h"
#include "Audio/Converters/CAudioParamConverterEnum.h"
#include "Core/RoundSaturated.h"
#include "Core/CArray.h"

namespace zel {
namespace {

// Host values arrive unchecked: NaN reads as 0, infinities clamp.
double clampNormalized(double v) {
  if (std::isnan(v)) return 0.0;
  return v < 0.0 ? 0.0 : (v > 1.0 ? 1.0 : v);
}

// The first converter of the parameter's description; null without one.
// Under the parameter lock (the description is swapped under it).
const CAudioParamConverter* firstConverter(const CAudioParam* param, const CAudioParamInfo** info) {
  *info = param ? param->getInfo() : nullptr;
  return *info ? (*info)->getConverter(0) : nullptr;
}

// The description's default of an element: the one at element x element
// size within the defaults, else the first; 0.0 without defaults.
double defaultOf(const CAudioParamInfo& info, int32_t element) {
  const CArray<double>& d = info.getDefaults().defaults;
  const int64_t at = int64_t(element) * info.getElementSize();
  if (element >= 0 && at < d.count) return d[int32_t(at)];
  return d.count ? d[0] : 0.0;
}

} // namespace

CAudioExtParam::~CAudioExtParam() { attach(nullptr, 0); }

CError* CAudioExtParam::init() {
  if (CError* e = CObject::init()) return ZEL_PASS_ERROR(e, getFullName());
  m_bridge.store(nullptr, std::memory_order_release);
  m_normalized.store(0.0, std::memory_order_relaxed);
  if (CError* e = findObjectByAttr<CAudioParamCollector>(&m_collector, CString("param-collector"), true))
    return ZEL_PASS_ERROR(e, getFullName());
  m_extName = getAttrString("ext-name");
  if (m_extName.isEmpty() || m_extName.getLength() > kMaxExtNameLength)
    return ZEL_ERROR(nullptr, getFullName(),
                     "@zelstr_CAudioExtParam_attrExtName_LongName Externalized parameter name '%1' is too long",
                     m_extName);
  m_elementIndex = getAttrInt("element-index");
  m_group = getAttrInt("group");
  m_param = m_collector->getParam(getAttrString("param-name"));
  attach(m_collector, int64_t(reinterpret_cast<intptr_t>(m_param)));
  CAudioParamLockGuard guard(m_param, nullptr);
  prepareMapping();
  const CAudioParamInfo* info;
  if (const CAudioParamConverter* c = firstConverter(m_param, &info))
    m_normalized.store(c->plainToNormalized(*info, 0, boundValue()), std::memory_order_relaxed);
  return nullptr;
}

void CAudioExtParam::unlinkAll() {
  attach(nullptr, 0);
  CObject::unlinkAll();
}

double CAudioExtParam::boundValue() const {
  const CAudioParamStorage& values = m_param->getValues();
  // The storage's read rule: stored value, else the element's default, else
  // the first default, else 0.
  return values.getValue(m_group, m_elementIndex < 0 ? 0 : m_elementIndex, 0);
}

void CAudioExtParam::setNormalizedValue(double value) {
  if (!m_param) return;
  CAudioParamLockGuard guard(m_param, nullptr);
  writeLocked(value, &guard, CAudioParamChangeContext{});
}

bool CAudioExtParam::trySetNormalizedValue(double value) {
  if (!m_param) return true;
  CAudioParamLockGuard guard(m_param, std::try_to_lock);
  if (!guard.isHeld()) return false;
  // The listeners hear of it later (the collector's deferred updates), so
  // no notification in progress on another thread is waited for.
  CAudioParamChangeContext context;
  context.deferred = 1;
  writeLocked(value, &guard, context);
  return true;
}

bool CAudioExtParam::trySetNormalizedValue(double value, CAudioParamWriteBatch& batch) {
  if (!m_param) return true;
  if (m_param->getCollector() != batch.getCollector()) return trySetNormalizedValue(value);
  if (!batch.tryLock(m_param)) return false;
  CAudioParamLockGuard guard(m_param, std::adopt_lock);
  writeLocked(value, &guard, batch.getContext());
  return true;
}

bool CAudioExtParam::prepareMapping() {
  const CAudioParamInfo* info = m_param->getInfo();
  if (info == m_mappedInfo) return info != nullptr;
  m_mappedInfo = nullptr;
  const CAudioParamConverter* c = info ? info->getConverter(0) : nullptr;
  if (!c) return false;
  m_mapping = c->plainMapping(*info, 0);
  // A mapping may land an ulp outside the range (exp(ln(20)) is below 20):
  // the value is kept inside it, as a restored state would clamp it.
  m_plainLow = std::min(info->getMinimum(0), info->getMaximum(0));
  m_plainHigh = std::max(info->getMinimum(0), info->getMaximum(0));
  m_mappedInfo = info;
  return true;
}

void CAudioExtParam::writeLocked(double value, CAudioParamLockGuard* guard, const CAudioParamChangeContext& context) {
  const double v = clampNormalized(value);
  m_normalized.store(v, std::memory_order_relaxed);
  if ((!m_mappedInfo || m_param->getInfo() != m_mappedInfo) && !prepareMapping()) return;
  const CAudioParamStorage& values = m_param->getValues();
  if (!values.formatted || values.format.dataType != CAudioParamDataItem::kTypeFloat) return;
  if (m_group < 0 || m_elementIndex < 0) return;
  const double plain = std::clamp(m_mapping.toPlain(v), m_plainLow, m_plainHigh);
  const int32_t size = values.format.elementSize;
  const int32_t n = values.getElementCount(m_group);
  // At or below the group's end one element is written; beyond it the gap
  // is filled with the elements' defaults.
  const int32_t first = m_elementIndex <= n ? m_elementIndex : n;
  const int64_t count = int64_t(m_elementIndex) - first + 1;
  if (size <= 0 || count * size > CAudioParamStorage::kMaxGroupValues) return;
  // One element, the common case, needs no storage of the pool.
  double one[4];
  CArray<double> buffer;
  double* at = one;
  if (count * size > 4) {
    buffer.setCapacity(uint32_t(count * size));
    buffer.count = int32_t(count * size);
    at = buffer.begin();
  }
  // The gap's elements, then the written one: the host's value and the
  // element's other components as they read.
  double* to = at;
  for (int32_t e = first; e < m_elementIndex; ++e)
    for (int32_t k = 0; k < size; ++k) *to++ = values.getValue(m_group, e, k);
  *to++ = plain;
  for (int32_t k = 1; k < size; ++k) *to++ = values.getValue(m_group, m_elementIndex, k);
  m_hostPlain = plain;
  // The host is the originator, so that no host-exposed parameter reports
  // this write, the gap fill included, back to the host as a change.
  CAudioExtParamHostBridge* host = m_bridge.load(std::memory_order_acquire);
  CAudioParamValueBlock b;
  b.group = m_group;
  b.first = first;
  b.count = int32_t(count);
  b.mode = 0;
  b.originator = host ? static_cast<const void*>(host) : this;
  b.format = values.format;
  b.values = at;
  b.data = &values.data;
  m_param->setValues(b, guard, context);
  // The host's own value, not the converted round trip the write reported.
  m_normalized.store(v, std::memory_order_relaxed);
}

double CAudioExtParam::getDefaultNormalizedValue() {
  if (!m_param) return 0.5;
  CAudioParamLockGuard guard(m_param, nullptr);
  const CAudioParamInfo* info;
  const CAudioParamConverter* c = firstConverter(m_param, &info);
  return c ? c->plainToNormalized(*info, 0, defaultOf(*info, m_elementIndex)) : 0.5;
}

CString CAudioExtParam::getUnitText() {
  if (!m_param) return CString();
  CAudioParamLockGuard guard(m_param, nullptr);
  const CAudioParamInfo* info;
  const CAudioParamConverter* c = firstConverter(m_param, &info);
  return c ? c->getLabel() : CString();
}

CString CAudioExtParam::getValueText(double normalized) {
  if (!m_param) return CString();
  CAudioParamLockGuard guard(m_param, nullptr);
  const CAudioParamInfo* info;
  const CAudioParamConverter* c = firstConverter(m_param, &info);
  if (!c) return CString();
  const double plain = c->normalizedToPlain(*info, 0, clampNormalized(normalized));
  return c->valueToText(*info, 0, &m_param->getValues().data, CAudioParamConverter::kTextAutomation, plain);
}

CString CAudioExtParam::getCurrentValueText() { return getValueText(getNormalizedValue()); }

double CAudioExtParam::getValueFromText(const CString& text, bool* parsed) {
  if (parsed) *parsed = false;
  if (!m_param) return 0.5;
  CAudioParamLockGuard guard(m_param, nullptr);
  const CAudioParamInfo* info;
  const CAudioParamConverter* c = firstConverter(m_param, &info);
  if (!c) return 0.5;
  bool ok = false;
  double plain = c->typedToValue(*info, 0, text, &ok);
  if (parsed) *parsed = ok;
  if (!ok) plain = defaultOf(*info, m_elementIndex);
  return c->plainToNormalized(*info, 0, plain);
}

double CAudioExtParam::getPlainValue(double normalized) {
  const double n = clampNormalized(normalized);
  if (!m_param) return n;
  CAudioParamLockGuard guard(m_param, nullptr);
  const CAudioParamInfo* info;
  const CAudioParamConverter* c = firstConverter(m_param, &info);
  return c ? c->normalizedToDisplay(*info, 0, n) : n;
}

double CAudioExtParam::getNormalizedFromPlain(double plain) {
  if (!m_param) return clampNormalized(plain);
  CAudioParamLockGuard guard(m_param, nullptr);
  const CAudioParamInfo* info;
  const CAudioParamConverter* c = firstConverter(m_param, &info);
  return clampNormalized(c ? c->displayToNormalized(*info, 0, plain) : plain);
}

int32_t CAudioExtParam::getStepCount() {
  if (!m_param) return 0;
  CAudioParamLockGuard guard(m_param, nullptr);
  const CAudioParamInfo* info;
  if (!dynamic_cast<const CAudioParamConverterEnum*>(firstConverter(m_param, &info))) return 0;
  const int64_t lo = roundSaturated<int32_t>(info->getMinimum(0));
  const int64_t hi = roundSaturated<int32_t>(info->getMaximum(0));
  const int64_t steps = hi > lo ? hi - lo : lo - hi;
  return steps > INT32_MAX ? INT32_MAX : int32_t(steps);
}

void CAudioExtParam::onUpdate(const CUpdate* update) {
  auto* u = static_cast<const CAudioParamUpdate*>(update);
  if (!u || !u->block || u->param != m_param) return;
  const CAudioParamValueBlock& b = *u->block;
  // A new description comes with its defaults as an all-groups block: the
  // host's writes are prepared for it here rather than on the audio thread.
  if (b.group == CAudioParamValueBlock::kAllGroups) {
    m_mappedInfo = nullptr;
    prepareMapping();
  }
  if (b.group != CAudioParamValueBlock::kAllGroups) {
    if (u->sender == this || b.group != m_group) return;
    // A block that sets the group's length (a preset of fewer elements)
    // changes the elements beyond it too: they read their defaults now.
    const bool cut = b.mode != 0 && int64_t(m_elementIndex) >= int64_t(b.first) + b.count;
    if (m_elementIndex < b.first || (int64_t(m_elementIndex) > int64_t(b.first) + b.count - 1 && !cut)) return;
  }
  // The writer holds the parameter lock.
  const CAudioParamInfo* info;
  const CAudioParamConverter* c = firstConverter(m_param, &info);
  if (!c) return;
  // While the element holds what the host wrote through this object, the
  // host's own value stands: the converted round trip may differ from it in
  // the last bits, and the update may come after the write (deferred).
  const double plain = boundValue();
  double v = m_normalized.load(std::memory_order_relaxed);
  if (plain != m_hostPlain) {
    m_hostPlain = std::numeric_limits<double>::quiet_NaN();
    v = c->plainToNormalized(*info, 0, plain);
    m_normalized.store(v, std::memory_order_relaxed);
  }
  // A write the host made through any host-exposed parameter is followed
  // silently: the host knows of it.
  CAudioExtParamHostBridge* bridge = m_bridge.load(std::memory_order_acquire);
  if (bridge && u->sender != static_cast<const void*>(bridge))
    m_collector->postNotification(bridge, uint32_t(m_hostIndex), v);
}

} // namespace zel
