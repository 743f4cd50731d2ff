#include "Audio/CAudioParam.h"

#include <algorithm>

#include "Audio/CAudioParamChange.h"
#include "Audio/CAudioParamChangeList.h"
#include "Audio/CAudioParamCollector.h"
#include "Audio/CAudioParamDef.h"
#include "Audio/Filters/CAudioParamFilter.h"
#include "Audio/CAudioParamInfo.h"
#include "Audio/CAudioParamLink.h"
#include "Audio/CAudioParamLockGuard.h"
#include "Audio/CAudioParamRegistry.h"
#include "Audio/CAudioParamUndoData.h"
#include "Audio/CAudioParamUpdate.h"
#include "Audio/CAudioParamValueBlock.h"
#include "Audio/CAudioParamWriteBatch.h"
#include "Core/CConsole.h"
#include "Core/CMemoryReader.h"
#include "Core/CObject.h"
#include "Core/CWriteSeqBuffer.h"
#include "Core/RoundSaturated.h"

namespace zel {

namespace {

// Values of a block being put together element by element, with private
// copies of the items that string and raw values name.
class CElementList {
public:
  explicit CElementList(const CAudioParamFormat& format) : m_format(format) {}

  // One element (element-size values) taken from source, whose ids name
  // items of sourceData.
  void add(const double* source, const CAudioParamData* sourceData) {
    for (int32_t k = 0; k < m_format.elementSize; ++k) {
      double v = source ? source[k] : 0.0;
      if (m_format.holdsItems()) v = sourceData ? m_buffer.data.copyItem(roundSaturated<int32_t>(v), *sourceData) : 0;
      m_buffer.values.add(v);
    }
  }
  // Element e of a storage by the read rule (its defaults beyond its groups).
  // (Group -1 reads the defaults.)
  void addRead(const CAudioParamStorage& storage, int32_t group, int32_t e) {
    CArray<double> element;
    for (int32_t k = 0; k < m_format.elementSize; ++k) element.add(storage.getValue(group, e, k));
    add(element.data, &storage.data);
  }
  int32_t count() const { return m_format.elementSize > 0 ? m_buffer.values.count / m_format.elementSize : 0; }

  CAudioParamValueBlock block(int32_t group, int32_t first, uint8_t mode, const void* originator) const {
    CAudioParamValueBlock b;
    b.group = group;
    b.first = first;
    b.count = count();
    b.mode = mode;
    b.originator = originator;
    b.format = m_format;
    b.values = m_buffer.values.count ? m_buffer.values.data : nullptr;
    b.data = &m_buffer.data;
    return b;
  }

private:
  CAudioParamFormat m_format;
  CAudioParamValueBlock::CBuffer m_buffer;
};

// A block over values a storage holds (or none), sharing its data.
CAudioParamValueBlock storageBlock(const CAudioParamStorage& storage, int32_t group, int32_t blockGroup,
                                   const void* originator) {
  CAudioParamValueBlock b;
  b.group = blockGroup;
  b.first = 0;
  b.count = storage.formatted ? storage.getElementCount(group) : 0;
  b.mode = 1;
  b.originator = originator;
  b.format = storage.format;
  b.values = b.count ? storage.getGroupValues(group) : nullptr;
  b.data = &storage.data;
  return b;
}

// The description's minimum and maximum of every component, for clampValues.
void clampToInfo(CAudioParamStorage& storage, const CAudioParamInfo* info) {
  if (!info || storage.format.elementSize < 1) return;
  CArray<double> minimums, maximums;
  for (int32_t k = 0; k < storage.format.elementSize; ++k) {
    minimums.add(info->getMinimum(k));
    maximums.add(info->getMaximum(k));
  }
  storage.clampValues(minimums.data, maximums.data);
}

} // namespace

CAudioParam::~CAudioParam() = default;

CAudioParamFormat CAudioParam::infoFormat() const {
  CAudioParamFormat f;
  f.elementSize = m_info->getElementSize();
  f.dataType = m_info->getDataType();
  f.singleGroup = m_info->isSingleGroup() ? 1 : 0;
  f.singleElement = m_info->isSingleElement() ? 1 : 0;
  return f;
}

// --- writes

void CAudioParam::setValues(const CAudioParamValueBlock& block, CAudioParamLockGuard* outer,
                            const CAudioParamChangeContext& context) {
  CAudioParamLockGuard guard(this, outer);
  const bool allGroups = block.group == CAudioParamValueBlock::kAllGroups;
  // A block the current values would ignore changes nothing, so no listener
  // or filter may hear of it.
  if (!allGroups && (!m_values.formatted || !(block.format == m_values.format) || block.group < 0 ||
                     block.first < 0 || block.count < 0))
    return;

  if (!allGroups) {
    const int32_t have = m_values.getElementCount(block.group);
    if (block.first > have) {
      // Written as one block from the group's end, so listeners see the gap
      // filled with the current defaults.
      CElementList list(block.format);
      for (int32_t e = have; e < block.first; ++e) list.addRead(m_values, block.group, e);
      for (int32_t i = 0; i < block.count; ++i)
        list.add(block.values ? block.values + int64_t(i) * block.format.elementSize : nullptr, block.data);
      setValues(list.block(block.group, have, block.mode, block.originator), &guard, context);
      return;
    }
  }

  const bool record = context.undo && m_info && (m_info->isStorable() || m_info->isPersistent());
  if (record) context.undo->recordBefore(getFullName(), block.group, m_values, false);
  m_values.applyValues(block);
  if (record) context.undo->recordAfter(getFullName(), block.group, m_values, false);
  publish(block, &guard, context);
}

void CAudioParam::publish(const CAudioParamValueBlock& block, CAudioParamLockGuard* guard,
                          const CAudioParamChangeContext& context, bool toRegistry, bool toAudio) {
  if (toAudio) {
    if (context.changes)
      context.changes->append(new CAudioParamChange(this, block));
    else
      m_collector->queueAudioChange(this, block, context.immediate != 0);
  }

  if (toRegistry && m_boundRegistry) m_boundRegistry->applySelection(block, context.withoutUndo());

  if (context.deferred && block.group != CAudioParamValueBlock::kAllGroups) {
    if (context.batch)
      context.batch->defer(this, block);
    else
      m_collector->deferUpdate(this, block);
  } else {
    CAudioParamUpdate update;
    update.sender = block.originator;
    update.key = int64_t(reinterpret_cast<intptr_t>(this));
    update.param = this;
    update.block = &block;
    update.guard = guard;
    update.context = &context;
    m_collector->notify(&update);
  }

  // A filter added by a listener above runs from the next write on.
  const int32_t filterCount = m_filters.count;
  for (int32_t i = 0; i < filterCount && i < m_filters.count; ++i) m_filters[i]->apply(guard, block, context);
}

void CAudioParam::setValue(int32_t group, const void* originator, CAudioParamLockGuard* outer, double value,
                           const CAudioParamChangeContext& context) {
  CAudioParamLockGuard guard(this, outer);
  if (!m_values.formatted || m_values.format.dataType != CAudioParamDataItem::kTypeFloat) return;
  CAudioParamValueBlock b;
  b.group = group;
  b.first = 0;
  b.count = 1;
  b.mode = 1;
  b.originator = originator ? originator : this;
  b.format = m_values.format;
  b.values = &value;
  b.data = &m_values.data;
  setValues(b, &guard, context);
}

void CAudioParam::writeItemElement(int32_t group, int32_t element, CAudioParamData& data, int32_t id,
                                   const void* originator, CAudioParamLockGuard* guard,
                                   const CAudioParamChangeContext& context) {
  const double value = id;
  CAudioParamValueBlock b;
  b.group = group;
  b.first = element;
  b.count = 1;
  b.mode = 0;
  b.originator = originator ? originator : this;
  b.format = infoFormat();
  b.values = &value;
  b.data = &data;
  setValues(b, guard, context);
}

CError* CAudioParam::setString(int32_t group, int32_t element, const CString& text, const void* originator,
                               CAudioParamLockGuard* outer, const CAudioParamChangeContext& context) {
  CAudioParamLockGuard guard(this, outer);
  if (!m_info || m_info->getDataType() != CAudioParamDataItem::kTypeString) return nullptr;
  const int64_t bytes = int64_t(text.toUTF8().getSize()) - 1;
  if (bytes > kMaxStringBytes)
    return ZEL_ERROR(nullptr, getFullName(),
                     "@zelstr_CAudioParam_setString_TooLong A text of %1 bytes is longer than a parameter holds "
                     "(at most %2 bytes).",
                     CString::fromInt64(bytes), CString::fromInt(kMaxStringBytes));
  CAudioParamData data;
  const int32_t id = data.addString(text);
  writeItemElement(group, element, data, id, originator, &guard, context);
  return nullptr;
}

void CAudioParam::setRaw(int32_t group, int32_t element, CByteBuffer& bytes, const void* originator,
                         CAudioParamLockGuard* outer, const CAudioParamChangeContext& context) {
  CAudioParamLockGuard guard(this, outer);
  if (!m_info || m_info->getDataType() != CAudioParamDataItem::kTypeRaw) return;
  CAudioParamData data;
  const int32_t id = data.addRaw(bytes);
  writeItemElement(group, element, data, id, originator, &guard, context);
}

// --- reads

CString CAudioParam::getString(int32_t group, int32_t element) {
  CAudioParamLockGuard guard(this, nullptr);
  if (!m_info || m_info->getDataType() != CAudioParamDataItem::kTypeString) return CString();
  return m_values.data.getString(roundSaturated<int32_t>(m_values.getValue(group, element, 0)));
}

double CAudioParam::getValue(int32_t group, int32_t element) {
  CAudioParamLockGuard guard(this, nullptr);
  return m_info ? m_values.getValue(group, element, 0) : 0.0;
}

// --- resets

void CAudioParam::reset(int32_t group, int32_t element, CAudioParamLockGuard* outer,
                        const CAudioParamChangeContext& context, bool fromFirst) {
  CAudioParamLockGuard guard(this, outer);
  if (!m_info || group >= m_values.getGroupCount()) return;
  if (group < 0 || element < 0) {
    const int32_t first = group < 0 ? 0 : group;
    const int32_t end = group < 0 ? std::max(m_values.getGroupCount(), m_resetValues.getGroupCount()) : group + 1;
    for (int32_t g = first; g < end; ++g) {
      CAudioParamValueBlock b = storageBlock(m_resetValues, g, g, this);
      b.format = m_resetValues.formatted ? m_resetValues.format : m_values.format;
      setValues(b, &guard, context);
    }
    return;
  }
  for (int32_t e = m_values.getElementCount(group); e < element; ++e) {
    CElementList list(m_values.format);
    list.addRead(m_values, group, e);
    setValues(list.block(group, e, 0, this), &guard, context);
  }
  const int32_t sourceGroup = fromFirst ? 0 : group, sourceElement = fromFirst ? 0 : element;
  const bool fromReset = m_resetValues.formatted && sourceElement < m_resetValues.getElementCount(sourceGroup);
  const CAudioParamStorage& source = fromReset ? m_resetValues : m_values;
  CElementList list(source.format);
  if (fromReset)
    list.add(m_resetValues.getGroupValues(sourceGroup) + int64_t(sourceElement) * source.format.elementSize,
             &m_resetValues.data);
  else
    list.addRead(m_values, -1, sourceElement);
  setValues(list.block(group, element, 0, this), &guard, context);
}

void CAudioParam::growDefaults(int32_t element, const double* source, const CAudioParamData* sourceData,
                               const char* unexpectedFormat, CAudioParamLockGuard* guard,
                               const CAudioParamChangeContext& context) {
  const int32_t defaults = m_values.getDefaultElementCount();
  if (element != defaults) {
    const CByteBuffer name = getFullName().toUTF8();
    consoleWriteFormat(getFullName(), unexpectedFormat, int(element), int(defaults),
                       reinterpret_cast<const char*>(name.getData()));
    return;
  }
  CElementList list(m_values.format);
  for (int32_t e = 0; e < defaults; ++e) list.add(m_values.defaults.data + int64_t(e) * m_values.format.elementSize,
                                                  &m_values.data);
  list.add(source, sourceData);
  setValues(list.block(CAudioParamValueBlock::kAllGroups, 0, 1, this), guard, context);
}

void CAudioParam::resetToDefaults(int32_t group, int32_t element, uint8_t mode, CAudioParamLockGuard* outer,
                                  const CAudioParamChangeContext& context) {
  CAudioParamLockGuard guard(this, outer);
  if (!m_info) return;
  const int32_t esize = m_values.format.elementSize;
  auto writeDefaultsToGroup0 = [&] {
    CElementList list(m_values.format);
    for (int32_t e = 0; e < m_values.getDefaultElementCount(); ++e)
      list.add(m_values.defaults.data + int64_t(e) * esize, &m_values.data);
    setValues(list.block(0, 0, 1, this), &guard, context);
  };
  auto emptyGroup = [&](int32_t g) {
    CElementList list(m_values.format);
    setValues(list.block(g, 0, 1, this), &guard, context);
  };
  const CAudioParamStorage& infoDefaults = m_info->getDefaults();
  if (group < 0) {
    writeDefaultsToGroup0();
    for (int32_t g = 1; g < m_values.getGroupCount(); ++g) emptyGroup(g);
    return;
  }
  if (element < 0) {
    if (group == 0)
      writeDefaultsToGroup0();
    else if (group == CAudioParamValueBlock::kAllGroups)
      setValues(storageBlock(infoDefaults, 0, CAudioParamValueBlock::kAllGroups, this), &guard, context);
    else
      emptyGroup(group);
    return;
  }
  if (group != CAudioParamValueBlock::kAllGroups) {
    CElementList list(m_values.format);
    list.addRead(m_values, -1, 0);
    setValues(list.block(group, element, mode, this), &guard, context);
    return;
  }
  const int32_t sourceElement = element < infoDefaults.getElementCount(0) ? element : 0;
  const double* source = infoDefaults.getGroupValues(0);
  if (source) source += int64_t(sourceElement) * infoDefaults.format.elementSize;
  if (element < 1) {
    CElementList list(infoDefaults.format);
    list.add(infoDefaults.getGroupValues(0), &infoDefaults.data);
    setValues(list.block(CAudioParamValueBlock::kAllGroups, 0, 1, this), &guard, context);
    return;
  }
  growDefaults(element, source, &infoDefaults.data, "Unexpected Element %i (expected %i), param '%s'.", &guard,
               context);
}

// --- state blobs

CByteBuffer CAudioParam::saveState(CAudioParamLockGuard* outer, int32_t group) {
  CAudioParamLockGuard guard(this, outer);
  CWriteSeqBuffer out;
  CError* e = out.writeString(m_info ? m_info->getName() : g_emptyString);
  if (!e) e = m_values.save(out, group);
  // Every text a parameter holds fits a stream string (setString refuses
  // longer ones), so a memory write cannot fail; a failure is still shown.
  if (e) {
    printError(e);
    delete e;
  }
  CByteBuffer blob;
  out.takeData(blob);
  return blob;
}

CError* CAudioParam::readStateAs(const CByteBuffer& blob, const CAudioParamFormat& format, const CString& fullName,
                                 CAudioParamStorage& loaded, int64_t& storageStart) {
  CMemoryReader in(blob.getData(), int32_t(blob.getSize()));
  CString savedName;
  if (CError* e = in.readString(savedName)) return ZEL_PASS_ERROR(e, fullName);
  if (CError* e = in.getPosition(storageStart)) return ZEL_PASS_ERROR(e, fullName);
  loaded.setFormat(format);
  if (CError* e = loaded.load(in)) return ZEL_PASS_ERROR(e, fullName);
  return nullptr;
}

CError* CAudioParam::readState(const CByteBuffer& blob, bool toReset, int32_t group, CAudioParamStorage& loaded,
                               int64_t& storageStart) const {
  const CAudioParamFormat format =
      toReset ? m_resetValues.format : (group < 0 || !m_info) ? m_values.format : infoFormat();
  return readStateAs(blob, format, getFullName(), loaded, storageStart);
}

CError* CAudioParam::checkState(const CByteBuffer& blob, bool toReset, int32_t group) const {
  CAudioParamStorage loaded;
  int64_t storageStart = 0;
  return readState(blob, toReset, group, loaded, storageStart);
}

CError* CAudioParam::checkStateAs(const CByteBuffer& blob, const CAudioParamFormat& format, const CString& fullName) {
  CAudioParamStorage loaded;
  int64_t storageStart = 0;
  return readStateAs(blob, format, fullName, loaded, storageStart);
}

CError* CAudioParam::loadState(const CByteBuffer& blob, CAudioParamLockGuard* outer, bool toReset,
                               const CAudioParamChangeContext& context, int32_t group, int32_t element, uint8_t mode) {
  CAudioParamLockGuard guard(this, outer);
  // The storage stream is read into a scratch storage first, so a bad blob
  // changes nothing.
  CAudioParamStorage loaded;
  int64_t storageStart = 0;
  if (CError* e = readState(blob, toReset, group, loaded, storageStart)) return e;
  clampToInfo(loaded, m_info);

  if (toReset) {
    CMemoryReader again(blob.getData(), int32_t(blob.getSize()));
    CError* e = again.setPosition(storageStart);
    if (!e) e = m_resetValues.load(again);
    if (e) return ZEL_PASS_ERROR(e, getFullName());
    clampToInfo(m_resetValues, m_info);
    return nullptr;
  }

  if (group < 0) {
    // A preset or state rewrites every parameter. A group it leaves as it
    // was stays off the audio side: a module there takes any write for a
    // change and fades over to a fresh instance (the crossover to cold
    // filters), so a switch that changes nothing would change the sound.
    CArray<uint8_t> same;
    same.setCapacity(uint32_t(std::max(loaded.getGroupCount(), 0)));
    for (int32_t g = 0; g < loaded.getGroupCount(); ++g)
      same.add(m_values.isUnchangedBy(storageBlock(loaded, g, g, this)) ? 1 : 0);
    const int32_t before = m_values.getGroupCount();
    CAudioParamUndoData* undo = context.undo;
    if (undo)
      for (int32_t g = 0; g < before; ++g) undo->recordBefore(getFullName(), g, m_values, false);
    CMemoryReader again(blob.getData(), int32_t(blob.getSize()));
    CError* e = again.setPosition(storageStart);
    if (!e) e = m_values.load(again);
    if (e) return ZEL_PASS_ERROR(e, getFullName());
    clampToInfo(m_values, m_info);
    const int32_t after = m_values.getGroupCount();
    if (undo) {
      for (int32_t g = before; g < after; ++g) undo->recordBefore(getFullName(), g, m_values, true);
      for (int32_t g = 0; g < after; ++g) undo->recordAfter(getFullName(), g, m_values, false);
      for (int32_t g = after; g < before; ++g) undo->recordAfter(getFullName(), g, m_values, true);
    }
    for (int32_t g = 0; g < after; ++g)
      publish(storageBlock(m_values, g, g, this), &guard, context, true, !(g < same.count && same[g]));
    for (int32_t g = after; g < before; ++g) publish(storageBlock(m_values, g, g, this), &guard, context, false);
    return nullptr;
  }

  if (loaded.getGroupCount() == 0 || loaded.getElementCount(0) == 0) {
    resetToDefaults(group, element, mode, &guard, context);
    return nullptr;
  }
  if (element < 0) {
    setValues(storageBlock(loaded, 0, group, this), &guard, context);
    return nullptr;
  }
  const double* first = loaded.getGroupValues(0);
  if (group != CAudioParamValueBlock::kAllGroups || element < 1) {
    CElementList list(loaded.format);
    list.add(first, &loaded.data);
    setValues(list.block(group, group == CAudioParamValueBlock::kAllGroups ? 0 : element,
                         group == CAudioParamValueBlock::kAllGroups ? 1 : mode, this),
              &guard, context);
    return nullptr;
  }
  growDefaults(element, first, &loaded.data, "Unexpected LoadElement %i (expected %i).", &guard, context);
  return nullptr;
}

// --- description

void CAudioParam::setInfo(const CAudioParamInfo* info, CAudioParamLockGuard* outer,
                          const CAudioParamChangeContext& context) {
  CAudioParamLockGuard guard(this, outer);
  if (!info) return;
  if (m_info && m_info->getName().compare(info->getName()) == 0 && m_info->getElementSize() == info->getElementSize() &&
      m_info->getDataType() == info->getDataType() && m_info->isSingleGroup() == info->isSingleGroup() &&
      m_info->isSingleElement() == info->isSingleElement())
    return;
  m_info = info;
  m_boundRegistry = nullptr;
  if (!info->getRegistryPath().isEmpty() && info->getElementSize() == 1 &&
      info->getDataType() == CAudioParamDataItem::kTypeFloat)
    m_boundRegistry = dynamic_cast<CAudioParamRegistry*>(m_collector->findObject(info->getRegistryPath()));
  const CAudioParamStorage& defaults = info->getDefaults();
  const CAudioParamChangeContext derived = context.withoutUndo();
  for (int32_t g = 0; g < defaults.getGroupCount(); ++g) {
    CAudioParamValueBlock b = storageBlock(defaults, g, g == 0 ? CAudioParamValueBlock::kAllGroups : g, this);
    b.format = infoFormat();
    setValues(b, &guard, derived);
    m_resetValues.applyValues(b);
  }
}

const CAudioParamInfo* CAudioParam::findDefinition(const CArray<CAudioParamNamePair*>& pairs,
                                                   const CString& fullName) {
  for (const CAudioParamNamePair* pair : pairs) {
    const int32_t n = pair->from.getLength();
    if (fullName.getLength() < n || fullName.mid(0, n).compare(pair->from) != 0) continue;
    CString path = pair->to;
    path += fullName.mid(n);
    CObject* object = g_sharedRoot ? g_sharedRoot->findObject(path) : nullptr;
    if (auto* def = dynamic_cast<CAudioParamDef*>(object)) return &def->getInfo();
  }
  return nullptr;
}

void CAudioParam::collectDefinitions(const CArray<CAudioParamNamePair*>& pairs, const CString& prefix,
                                     CTreeMap<CString, const CAudioParamInfo*>& out) {
  if (!g_sharedRoot) return;
  const auto hasPrefix = [](const CString& text, const CString& start) {
    return text.getLength() >= start.getLength() && text.mid(0, start.getLength()).compare(start) == 0;
  };
  CArray<CAudioParamDef*> defs;
  CArray<CObject*> stack;
  stack.add(g_sharedRoot->getTreeRoot());
  while (stack.count > 0) {
    CObject* object = stack[--stack.count];
    // Only a definition its own full name reaches, as findDefinition looks.
    if (auto* def = dynamic_cast<CAudioParamDef*>(object))
      if (g_sharedRoot->findObject(def->getFixedFullName()) == def) defs.add(def);
    for (CObject* child : object->getChildren()) stack.add(child);
  }
  // Pairs in order, the first definition kept: findDefinition's order.
  for (const CAudioParamNamePair* pair : pairs)
    for (CAudioParamDef* def : defs) {
      const CString& path = def->getFixedFullName();
      if (!hasPrefix(path, pair->to)) continue;
      CString fullName = pair->from;
      fullName += path.mid(pair->to.getLength());
      if (fullName.getLength() <= prefix.getLength() || !hasPrefix(fullName, prefix)) continue;
      auto* node = out.findOrInsert(fullName.mid(prefix.getLength()));
      if (!node->value) node->value = &def->getInfo();
    }
}

bool CAudioParam::bindDefinition(const CArray<CAudioParamNamePair*>& pairs, CAudioParamLockGuard* outer,
                                 const CAudioParamChangeContext& context) {
  CAudioParamLockGuard guard(this, outer);
  if (m_info) return true;
  const CAudioParamInfo* info = findDefinition(pairs, getFullName());
  if (!info) return false;
  setInfo(info, &guard, context);
  return true;
}

// --- registries

void CAudioParam::addHoldingRegistry(CAudioParamRegistry* registry) {
  std::lock_guard<std::recursive_mutex> lock(m_registryMutex);
  for (CAudioParamRegistry* r : m_registries)
    if (r == registry) return;
  m_registries.add(registry);
}

void CAudioParam::removeHoldingRegistry(CAudioParamRegistry* registry) {
  std::lock_guard<std::recursive_mutex> lock(m_registryMutex);
  for (int32_t i = 0; i < m_registries.count; ++i) {
    if (m_registries[i] != registry) continue;
    for (int32_t j = i + 1; j < m_registries.count; ++j) m_registries[j - 1] = m_registries[j];
    --m_registries.count;
    return;
  }
}

void CAudioParam::markRegistriesUser(CAudioParamLockGuard* outer, int32_t group, CAudioParamUndoData* undo) {
  CAudioParamLockGuard guard(this, outer);
  std::lock_guard<std::recursive_mutex> lock(m_registryMutex);
  if (!m_info) return;
  const CString user("User");
  CAudioParamChangeContext context;
  context.undo = undo;
  for (CAudioParamRegistry* registry : m_registries) {
    CAudioParam* name = registry->getPresetNameParam();
    if (!name || !(m_info->isStorable() || (registry->isGlobalParamStorable() && m_info->isGlobal()))) continue;
    CAudioParamLockGuard nameGuard(name, nullptr);
    const CAudioParamInfo* nameInfo = name->getInfo();
    if (!nameInfo || nameInfo->getDataType() != CAudioParamDataItem::kTypeString) continue;
    if (name->getString(group, 0).compare(user) == 0) continue;
    CError* e = name->setString(group, 0, user, this, &nameGuard, context);
    if (e) {
      printError(e);
      delete e;
    }
  }
}

// --- filters and processes

void CAudioParam::addFilter(CAudioParamFilter* filter, CAudioParamLockGuard* outer) {
  CAudioParamLockGuard guard(this, outer);
  m_filters.add(filter);
  if (!m_info) return;
  CAudioParamChangeContext context;
  context.immediate = 1;
  CElementList list(m_values.format);
  for (int32_t e = 0; e < m_values.getDefaultElementCount(); ++e)
    list.add(m_values.defaults.data + int64_t(e) * m_values.format.elementSize, &m_values.data);
  filter->apply(&guard, list.block(CAudioParamValueBlock::kAllGroups, 0, 1, this), context);
  for (int32_t g = 0; g < m_values.getGroupCount(); ++g) filter->apply(&guard, storageBlock(m_values, g, g, this), context);
}

void CAudioParam::removeFilter(CAudioParamFilter* filter, CAudioParamLockGuard* outer) {
  CAudioParamLockGuard guard(this, outer);
  for (int32_t i = 0; i < m_filters.count; ++i) {
    if (m_filters[i] != filter) continue;
    for (int32_t j = i + 1; j < m_filters.count; ++j) m_filters[j - 1] = m_filters[j];
    --m_filters.count;
    return;
  }
}

CAudioParamLink* CAudioParam::attachProcess(uint8_t* changed, uint32_t* dirtyMask, int32_t group, int32_t element,
                                            const CAudioParamStorage** audioValues) {
  CUnfairLockGuard lock(m_collector->getLinkLock());
  CAudioParamLink* link = m_collector->takeLinkLocked();
  link->param = this;
  link->changed = changed;
  link->dirtyMask = dirtyMask;
  link->group = group;
  link->element = element;
  link->followsPieces = 0;
  link->tookPieces = 0;
  link->prev = m_linkTail;
  link->next = nullptr;
  if (m_linkTail)
    m_linkTail->next = link;
  else
    m_linkHead = link;
  m_linkTail = link;
  uint32_t mask = 0;
  if (m_audioValues.formatted) {
    const int32_t groups = m_audioValues.getGroupCount();
    if (group < 0)
      mask = (groups % 32) ? (uint32_t(1) << (groups % 32)) - 1 : 0;
    else if (group < groups)
      mask = uint32_t(1) << (group % 32);
  }
  *dirtyMask = mask;
  if (audioValues) *audioValues = &m_audioValues;
  return link;
}

void CAudioParam::detachProcess(CAudioParamLink* link) {
  if (!link) return;
  CUnfairLockGuard lock(m_collector->getLinkLock());
  if (link->prev)
    link->prev->next = link->next;
  else
    m_linkHead = link->next;
  if (link->next)
    link->next->prev = link->prev;
  else
    m_linkTail = link->prev;
  m_collector->giveLinkLocked(link);
}

} // namespace zel
