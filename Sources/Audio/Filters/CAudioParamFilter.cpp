#include "Audio/Filters/CAudioParamFilter.h"

#include <algorithm>
#include <optional>

#include "Audio/CAudioParam.h"
#include "Audio/CAudioParamCollector.h"
#include "Audio/CAudioParamLockGuard.h"
#include "Audio/CAudioParamValueBlock.h"

namespace zel {

namespace {

// Guards taken by one run, released in the reverse order of taking.
class CGuardStack {
public:
  CAudioParamLockGuard* take(CAudioParam* param) { return &m_guards[m_count++].emplace(param, nullptr); }
  ~CGuardStack() {
    while (m_count > 0) m_guards[--m_count].reset();
  }

private:
  std::optional<CAudioParamLockGuard> m_guards[2 * CAudioParamFilter::kMaxParams];
  int32_t m_count = 0;
};

} // namespace

CAudioParamFilter::~CAudioParamFilter() {
  if (!m_attached) return;
  CGuardStack guards;
  for (CAudioParam* source : m_sources) source->removeFilter(this, guards.take(source));
}

CError* CAudioParamFilter::init(CAudioParamFilterDef* definition, CAudioParamCollector* collector,
                                const CStringArray& srcNames, const CStringArray& dstNames) {
  if (srcNames.count < requiredSrcCount())
    return ZEL_ERROR(nullptr, g_emptyString,
                     "@zelstr_CAudioParamFilter_init_NotEnoughSrcParams Not enough source parameters %1 defined in "
                     "the param filter (required %2).",
                     CString::fromInt(srcNames.count), CString::fromInt(requiredSrcCount()));
  if (srcNames.count > kMaxParams)
    return ZEL_ERROR(nullptr, g_emptyString,
                     "@zelstr_CAudioParamFilter_init_TooManySrcParams Too many source parameters %1 defined in the "
                     "param filter.",
                     CString::fromInt(srcNames.count));
  if (dstNames.count < requiredDstCount())
    return ZEL_ERROR(nullptr, g_emptyString,
                     "@zelstr_CAudioParamFilter_init_NotEnoughDstParams Not enough destination parameters %1 defined "
                     "in the param filter (required %2).",
                     CString::fromInt(dstNames.count), CString::fromInt(requiredDstCount()));
  if (dstNames.count > kMaxParams)
    return ZEL_ERROR(nullptr, g_emptyString,
                     "@zelstr_CAudioParamFilter_init_TooManyDstParams Too many destination parameters %1 defined in "
                     "the param filter.",
                     CString::fromInt(dstNames.count));
  m_definition = definition;
  m_collector = collector;
  m_sources.count = 0;
  m_destinations.count = 0;
  for (const CString* name : srcNames) m_sources.add(collector->getRemappedParam(*name));
  for (const CString* name : dstNames) m_destinations.add(collector->getRemappedParam(*name));
  return nullptr;
}

void CAudioParamFilter::update() {
  if (m_attached) return;
  CGuardStack guards;
  CAudioParamLockGuard* sourceGuards[kMaxParams];
  for (int32_t i = 0; i < m_sources.count; ++i) sourceGuards[i] = guards.take(m_sources[i]);
  for (CAudioParam* destination : m_destinations) guards.take(destination);
  for (int32_t i = 0; i < m_sources.count; ++i) m_sources[i]->addFilter(this, sourceGuards[i]);
  m_attached = 1;
}

void CAudioParamFilter::apply(CAudioParamLockGuard* guard, const CAudioParamValueBlock& block,
                              const CAudioParamChangeContext& context) {
  CGuardStack guards;
  CParamRecord sources[kMaxParams], destinations[kMaxParams];
  auto record = [&](CAudioParam* param) {
    CAudioParamLockGuard* held = guard && guard->covers(param) ? guard : guards.take(param);
    return CParamRecord{param, param->getInfo(), &param->getValues(), held};
  };
  // Records are made (and locked) in order, sources before destinations.
  for (int32_t i = 0; i < m_sources.count; ++i) sources[i] = record(m_sources[i]);
  for (int32_t i = 0; i < m_destinations.count; ++i) destinations[i] = record(m_destinations[i]);
  for (int32_t i = 0; i < m_sources.count; ++i)
    if (!sources[i].values->formatted) return;
  for (int32_t i = 0; i < m_destinations.count; ++i)
    if (!destinations[i].values->formatted) return;
  derive(sources, m_sources.count, destinations, m_destinations.count, block, context.withoutUndo());
}

int32_t CAudioParamFilter::deriveElement(const CParamRecord*, int32_t, int32_t, int32_t, double*) { return 0; }

void CAudioParamFilter::derive(const CParamRecord* sources, int32_t srcCount, const CParamRecord* destinations,
                               int32_t dstCount, const CAudioParamValueBlock& block,
                               const CAudioParamChangeContext& context) {
  const int32_t group = block.group == CAudioParamValueBlock::kAllGroups ? 0 : block.group;
  const int32_t first = block.first;
  int32_t count = std::max(block.count, 0);
  if (block.mode != 0) {
    // A write to the end of the group: derive every element a source holds.
    for (int32_t i = 0; i < srcCount; ++i)
      if (sources[i].values->formatted && group < sources[i].values->getGroupCount())
        count = std::max(count, sources[i].values->getElementCount(group) - first);
  }
  CArray<double> values[kMaxParams];
  double derived[kMaxParams];
  for (int32_t e = first; e < first + count; ++e) {
    const int32_t k = deriveElement(sources, srcCount, group, e, derived);
    for (int32_t j = 0; j < dstCount; ++j)
      values[j].add(j < k ? derived[j]
                          : destinations[j].values->formatted ? destinations[j].values->getValue(group, e, 0) : 0.0);
  }
  for (int32_t j = 0; j < dstCount; ++j) writeDestination(destinations[j], block, first, count, values[j].data, context);
}

void CAudioParamFilter::writeDestination(const CParamRecord& destination, const CAudioParamValueBlock& block,
                                         int32_t first, int32_t count, const double* values,
                                         const CAudioParamChangeContext& context) {
  const CAudioParamStorage& storage = *destination.values;
  const int32_t esize = std::max(storage.format.elementSize, 1);
  const int32_t group = block.group == CAudioParamValueBlock::kAllGroups ? 0 : block.group;
  // One value per element; wider elements keep their other components.
  CArray<double> elements;
  for (int32_t i = 0; i < count; ++i) {
    elements.add(values[i]);
    for (int32_t k = 1; k < esize; ++k) elements.add(storage.getValue(group, first + i, k));
  }
  CAudioParamValueBlock b;
  b.group = block.group;
  b.first = first;
  b.count = count;
  b.mode = block.mode;
  b.originator = block.originator;
  b.format = storage.format;
  b.values = count ? elements.data : nullptr;
  b.data = &storage.data; // ids a string or raw destination keeps name its own items
  destination.param->setValues(b, destination.guard, context);
}

} // namespace zel
