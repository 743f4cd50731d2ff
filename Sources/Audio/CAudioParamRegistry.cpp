#include "Audio/CAudioParamRegistry.h"

#include <algorithm>

#include "Audio/CAudioParamChangeList.h"
#include "Audio/CAudioParamCollector.h"
#include "Audio/CAudioParamInfo.h"
#include "Audio/CAudioParamLockGuard.h"
#include "Audio/CAudioParamUndo.h"
#include "Audio/CAudioParamUndoData.h"
#include "Audio/CAudioParamValueBlock.h"
#include "Audio/CAudioPresetBank.h"
#include "Audio/CAudioRoutingInfoProvider.h"
#include "Audio/StreamFields.h"
#include "Core/CAppData.h"
#include "Core/CConsole.h"
#include "Core/CMemoryReader.h"
#include "Core/CStringArray.h"
#include "Core/RoundSaturated.h"

namespace zel {

namespace {

// Reports the key-0 update of a registry: the program list changed.
CUpdate programUpdate(const void* originator) {
  CUpdate u;
  u.sender = originator;
  u.key = 0;
  return u;
}

// A change list of the operation's own when the caller gave neither a list
// nor the immediate flag; handed to the collector in one piece at the end.
class CLocalChanges {
public:
  CLocalChanges(CAudioParamCollector* collector, CAudioParamChangeContext& context) : m_collector(collector) {
    if (!context.changes && !context.immediate) context.changes = m_list = new CAudioParamChangeList();
  }
  ~CLocalChanges() {
    if (!m_list) return;
    m_collector->takeChangeList(*m_list);
    destroyParamChangeList(*m_list);
    delete m_list;
  }
  CLocalChanges(const CLocalChanges&) = delete;
  CLocalChanges& operator=(const CLocalChanges&) = delete;

private:
  CAudioParamCollector* m_collector;
  CAudioParamChangeList* m_list = nullptr;
};

} // namespace

struct CAudioParamRegistry::CWriteWalk {
  CWriteWalk(CAudioParamRegistry& r, const CAudioParamChangeContext& callerContext)
      : registry(r), batch(r.m_collector), lock(r.m_mapMutex), context(callerContext), local(r.m_collector, context) {
    registry.bindPending();
  }
  ~CWriteWalk() { registry.bindPending(); }
  CWriteWalk(const CWriteWalk&) = delete;
  CWriteWalk& operator=(const CWriteWalk&) = delete;

  // Members in the order they are taken and, backwards, given up.
  CAudioParamRegistry& registry;
  CAudioParamCollector::CBatch batch;
  std::lock_guard<std::recursive_mutex> lock;
  CAudioParamChangeContext context; // the caller's, with the local list when one was made
  CLocalChanges local;
};

CAudioParamRegistry::CAudioParamRegistry() : m_nameListener(this) {}

CAudioParamRegistry::~CAudioParamRegistry() {
  delete m_userBank;
  if (m_pending) {
    for (CPendingBinding* p : *m_pending) delete p;
    delete m_pending;
  }
  for (CAudioParamUndoHistory* h : m_histories) delete h;
  delete m_shadowHistory;
  delete m_shadowPreset;
  delete m_sessionBank;
  delete m_factoryBank;
  for (CAudioParamNamePair* pair : m_remaps) delete pair;
}

// --- set-up

CError* CAudioParamRegistry::init() {
  if (CError* e = CObject::init()) return ZEL_PASS_ERROR(e, getFullName());
  m_hierarchy = getAttrString("hierarchy");
  m_hierarchy += ".";

  const CString remapText = getAttrString("def-name-remap");
  if (!remapText.isEmpty()) {
    CStringArray parts, pieces;
    remapText.split(parts, ' ', true, true);
    for (const CString* part : parts) {
      part->split(pieces, '=', true, true);
      if (pieces.count != 2)
        return ZEL_ERROR(nullptr, getFullName(),
                         "@zelstr_CAudioParamRegistry_init_InvalidRemap Invalid remapping string '%1' defined.",
                         remapText);
      auto* pair = new CAudioParamNamePair();
      pair->from = *pieces[0];
      pair->to = *pieces[1];
      m_remaps.add(pair);
    }
  }

  m_master = getAttrBool("is-master");
  m_enumerated = getAttrBool("is-enumerated");
  m_elementEnum = getAttrBool("is-element-enum");
  m_id = getAttrString("id");
  m_globalStorable = getAttrBool("is-global-param-storable");
  m_hasDefaultPreset = false;

  if (CError* e = findObjectByAttr<CAudioParamCollector>(&m_collector, CString("param-collector"), true))
    return ZEL_PASS_ERROR(e, getFullName());
  m_presetNaming = getAttrString("preset-naming");

  {
    std::lock_guard<std::recursive_mutex> lock(m_presetMutex);
    m_currentProgram = 0;
    m_undo = dynamic_cast<CAudioParamUndo*>(findObject(getAttrString("param-undo")));
    const CString presetName = getAttrString("preset-name-param");
    if (!presetName.isEmpty()) m_presetNameParam = m_collector->getParam(presetName);
    const CString groupNames = getAttrString("group-names-param");
    if (!groupNames.isEmpty()) m_groupNamesParam = m_collector->getParam(groupNames);
  }

  if (!m_master) {
    if (!m_enumerated) return nullptr;
    if (CError* e = readUserBank()) return ZEL_PASS_ERROR(e, getFullName());
    return nullptr;
  }
  readBanks();
  return nullptr;
}

CError* CAudioParamRegistry::readUserBank() {
  const CString storeName = getAttrString("store-name");
  if (storeName.isEmpty()) return nullptr;
  const bool global = storeName.charAt(0) == '/';
  CAppData* store = global ? g_appDataGlobal : g_appDataLocal;
  CByteBuffer content;
  if (store) store->get(global ? storeName.mid(1) : storeName, content, kAppDataList, 0, CAudioPresetBank::kMaxRawSize);
  if (content.getSize() == 0) return nullptr;
  CMemoryReader in(content.getData(), int32_t(content.getSize()));
  uint32_t count = 0;
  if (CError* e = readU32(in, count)) return ZEL_PASS_ERROR(e, g_emptyString);
  if (count < 1) return nullptr;
  delete m_userBank;
  m_userBank = new CAudioPresetBank();
  if (CError* e = m_userBank->load(in)) return ZEL_PASS_ERROR(e, g_emptyString);
  return nullptr;
}

void CAudioParamRegistry::readBanks() {
  std::lock_guard<std::recursive_mutex> lock(m_presetMutex);
  delete m_factoryBank;
  delete m_sessionBank;
  m_factoryBank = new CAudioPresetBank();
  m_sessionBank = new CAudioPresetBank();
  const CString file = getAttrString("file");
  if (!file.isEmpty()) {
    // A missing or damaged factory bank is no error: the banks stay empty.
    if (CError* e = m_factoryBank->loadFile(file)) {
      delete e;
      m_factoryBank->setPresetCount(0);
    } else {
      m_sessionBank->name = m_factoryBank->name;
      copyPresetArray(m_sessionBank->presets, m_factoryBank->presets);
    }
  }
  m_factoryBank->name = CString("Factory ROM");
  m_sessionBank->name = CString("Session Bank");
  if (m_sessionBank->getPresetCount() == 0) appendNewPreset(m_sessionBank->presets)->name = m_id + ":Default";

  const int32_t programs = m_sessionBank->getPresetCount();
  while (m_histories.count > programs) delete m_histories[--m_histories.count];
  while (m_histories.count < programs) m_histories.add(nullptr);

  CByteBuffer stored;
  if (g_appDataLocal) g_appDataLocal->get(CString("default-preset"), stored, kAppDataPreset, 0, CAudioPreset::kMaxRawSize);
  if (stored.getSize() == 0) return;
  CAudioPreset preset;
  CMemoryReader in(stored.getData(), int32_t(stored.getSize()));
  CError* e = preset.load(in);
  // A refused item leaves the instance exactly as without one: the entries
  // are checked here, as applyInitialPreset would read them.
  if (!e) e = checkEntries(preset.entries, false, true, -1);
  if (!e) e = checkEntries(preset.entries, true, false, -1);
  if (e) {
    consoleWriteFormat(getFullName(), "The \"default-preset\" item is damaged and was not used.");
    dropError(e);
    return;
  }
  CAudioPreset* first = m_sessionBank->presets[0];
  first->name = preset.name;
  first->entries.clear();
  for (auto* n = preset.entries.first(); n; n = CAudioPreset::CEntryMap::next(n))
    first->findOrAddEntry(n->key).assign(n->value);
  m_hasDefaultPreset = true;
}

CError* CAudioParamRegistry::initChilds() {
  if (CError* e = CObject::initChilds()) return ZEL_PASS_ERROR(e, getFullName());
  if (!m_collector) return nullptr;
  if (m_presetNameParam) m_nameListener.attach(m_collector, int64_t(reinterpret_cast<intptr_t>(m_presetNameParam)));
  m_collector->addRegistry(this);
  return nullptr;
}

void CAudioParamRegistry::unlinkAll() {
  if (m_collector) {
    if (m_presetNameParam && !m_master && !m_enumerated) {
      std::lock_guard<std::recursive_mutex> lock(m_mapMutex);
      bindPending();
      for (auto* n = m_params.first(); n; n = CParamMap::next(n))
        if (n->value != m_presetNameParam) n->value->removeHoldingRegistry(this);
    }
    if (m_presetNameParam) {
      m_nameListener.attach(nullptr, 0);
      m_collector->cancelNotifications(&m_nameListener);
    }
    m_collector->removeRegistry(this);
  }
  CObject::unlinkAll();
}

bool CAudioParamRegistry::offerParam(const CString& fullName, CAudioParam* param) {
  const int32_t n = m_hierarchy.getLength();
  if (fullName.getLength() <= n || fullName.mid(0, n).compare(m_hierarchy) != 0) return false;
  {
    std::lock_guard<std::recursive_mutex> lock(m_pendingMutex);
    if (!m_pending) m_pending = new CArray<CPendingBinding*>();
    auto* binding = new CPendingBinding();
    binding->param = param;
    binding->fullName = fullName;
    m_pending->add(binding);
  }
  if (m_presetNameParam && !m_enumerated && !m_master && param != m_presetNameParam)
    param->addHoldingRegistry(this);
  return true;
}

void CAudioParamRegistry::bindPending() {
  CArray<CPendingBinding*>* pending;
  {
    std::lock_guard<std::recursive_mutex> lock(m_pendingMutex);
    pending = m_pending;
    m_pending = nullptr;
  }
  if (!pending) return;
  const int32_t n = m_hierarchy.getLength();
  for (int32_t i = pending->count - 1; i >= 0; --i) {
    CPendingBinding* binding = (*pending)[i];
    m_params.findOrInsert(binding->fullName.mid(n))->value = binding->param;
    delete binding;
  }
  delete pending;
}

CAudioParam* CAudioParamRegistry::findParam(const CString& key) {
  std::lock_guard<std::recursive_mutex> lock(m_mapMutex);
  bindPending();
  auto* node = m_params.find(key);
  return node ? node->value : nullptr;
}

// --- programs

void CAudioParamRegistry::notifyPrograms(const void* originator) {
  const CUpdate u = programUpdate(originator);
  notify(&u);
}

int32_t CAudioParamRegistry::getProgramCount() {
  if (!m_master || !m_factoryBank) return 0;
  const int32_t n = m_factoryBank->getPresetCount();
  return n < 1 ? 1 : n;
}

int32_t CAudioParamRegistry::getCurrentProgram() {
  if (!m_master) return 0;
  std::lock_guard<std::recursive_mutex> lock(m_presetMutex);
  return m_currentProgram;
}

CString CAudioParamRegistry::getCurrentProgramName() {
  if (!m_master) return CString();
  std::lock_guard<std::recursive_mutex> lock(m_presetMutex);
  return getProgramName(m_currentProgram);
}

CString CAudioParamRegistry::getProgramName(int32_t index) {
  if (!m_master) return CString();
  std::lock_guard<std::recursive_mutex> lock(m_presetMutex);
  if (!m_sessionBank || index < 0 || index >= m_sessionBank->getPresetCount()) return CString();
  return m_sessionBank->presets[index]->name;
}

void CAudioParamRegistry::getPresetNames(bool factory, CStringArray& names, int32_t& current) {
  names.clear();
  current = -1;
  if (!m_master) return;
  if (factory) {
    // The factory bank never changes after init: no lock.
    for (const CAudioPreset* preset : m_factoryBank->presets) names.add(preset->name);
    return;
  }
  std::lock_guard<std::recursive_mutex> lock(m_presetMutex);
  for (const CAudioPreset* preset : m_sessionBank->presets) names.add(preset->name);
  current = m_currentProgram;
}

void CAudioParamRegistry::setCurrentProgram(int32_t index, const void* originator) {
  if (!m_master) return;
  CAudioParamCollector::CBatch batch(m_collector);
  std::lock_guard<std::recursive_mutex> lock(m_presetMutex);
  if (index < 0 || index >= m_sessionBank->getPresetCount() || index == m_currentProgram) return;
  storePreset(*m_sessionBank->presets[m_currentProgram], -1);
  if (m_undo) m_undo->swapHistories(m_histories[m_currentProgram], m_histories[index]);
  CString id, displayName;
  splitPresetName(m_sessionBank->presets[index]->name, id, displayName);
  m_currentProgram = index;
  CAudioPreset* copy = m_sessionBank->presets[index]->clone();
  dropError(applyPreset(copy->entries, false, false, CAudioParamChangeContext{}, -1, -1, 0));
  delete copy;
  if (m_presetNameParam) {
    CError* e = m_presetNameParam->setString(0, 0, displayName, originator, nullptr, CAudioParamChangeContext{});
    dropError(e);
  }
  notifyPrograms(originator);
}

void CAudioParamRegistry::renamePreset(int32_t index, const CString& displayName, const void* originator) {
  if (!m_master) return;
  CAudioParamCollector::CBatch batch(m_collector);
  std::lock_guard<std::recursive_mutex> lock(m_presetMutex);
  CString stored = m_id;
  stored += ":";
  stored += displayName;
  if (index == m_currentProgram) {
    setProgramName(stored, true, true, true, originator, nullptr, 0);
  } else if (index >= 0 && index < m_sessionBank->getPresetCount()) {
    m_sessionBank->presets[index]->name = stored;
    notifyPrograms(originator);
  }
}

void CAudioParamRegistry::writePresetName(int32_t group, const CString& text, const CAudioParamChangeContext& context) {
  dropError(m_presetNameParam->setString(group, 0, text, this, nullptr, context));
}

void CAudioParamRegistry::setProgramName(const CString& storedName, bool withUndo, bool updateSession,
                                         bool updateParameter, const void* originator, CAudioParamUndoData* undo,
                                         int32_t group) {
  std::lock_guard<std::recursive_mutex> lock(m_presetMutex);
  if (m_master && updateSession && m_sessionBank) {
    m_sessionBank->presets[m_currentProgram]->name = storedName;
    notifyPrograms(originator);
  }
  if (!updateParameter || !m_presetNameParam) return;
  CString id, displayName;
  splitPresetName(storedName, id, displayName);
  CAudioParamChangeContext context;
  if (!undo && withUndo && m_undo) {
    auto* entry = new CAudioParamUndoData();
    entry->name = CString("Program name change");
    context.undo = entry;
    writePresetName(group, displayName, context);
    m_undo->submitUndoData(entry);
    return;
  }
  context.undo = undo;
  writePresetName(group, displayName, context);
}

void CAudioParamRegistry::followPresetName() {
  if (!m_presetNameParam) return;
  CString stored = m_id;
  stored += ":";
  stored += m_presetNameParam->getString(0, 0);
  std::lock_guard<std::recursive_mutex> lock(m_presetMutex);
  setProgramName(stored, false, true, false, this, nullptr, 0);
}

// --- presets

bool CAudioParamRegistry::appliesTo(const CAudioParamInfo& info, bool includePersistent) const {
  // Persistent parameters are applied only on request, whatever the other
  // flags say.
  if (info.isPersistent()) return includePersistent;
  return info.isStorable() || (m_globalStorable && info.isGlobal());
}

bool CAudioParamRegistry::capturesFrom(const CAudioParamInfo& info) const {
  return info.isStorable() || info.isPersistent() || (m_globalStorable && info.isGlobal());
}

const CTreeMap<CString, const CAudioParamInfo*>& CAudioParamRegistry::definitions() {
  std::lock_guard<std::recursive_mutex> lock(m_mapMutex);
  if (m_definitionsRoot != g_sharedRoot) {
    m_definitions.clear();
    CAudioParam::collectDefinitions(m_remaps, m_hierarchy, m_definitions);
    m_definitionsRoot = g_sharedRoot;
  }
  return m_definitions;
}

// Entries, parameters and definitions are all in key order: each entry is
// matched by walking the two maps alongside.
CError* CAudioParamRegistry::checkEntries(const CAudioPreset::CEntryMap& entries, bool toReset,
                                          bool includePersistent, int32_t group) {
  CParamMap::COrderedFinder params(m_params);
  CTreeMap<CString, const CAudioParamInfo*>::COrderedFinder defs(definitions());
  for (auto* e = entries.first(); e; e = CAudioPreset::CEntryMap::next(e)) {
    auto* node = params.find(e->key);
    CAudioParam* param = node ? node->value : nullptr;
    if (param) {
      CAudioParamLockGuard guard(param, nullptr);
      if (param->getInfo()) {
        if (!appliesTo(*param->getInfo(), includePersistent)) continue;
        if (CError* err = param->checkState(e->value, toReset, group)) return err;
        continue;
      }
    }
    // Not bound yet: read the blob as its definition's format would.
    auto* def = defs.find(e->key);
    const CAudioParamInfo* info = def ? def->value : nullptr;
    if (!info || !appliesTo(*info, includePersistent)) continue;
    if (CError* err = CAudioParam::checkStateAs(e->value, info->getFormat(), m_hierarchy + e->key)) return err;
  }
  return nullptr;
}

void CAudioParamRegistry::bindEntries(const CAudioPreset::CEntryMap& entries, bool includePersistent,
                                      const CAudioParamChangeContext& context, CArray<CAudioParam*>& found,
                                      CArray<uint8_t>& takes) {
  int64_t unknown = 0;
  CParamMap::COrderedFinder params(m_params);
  CTreeMap<CString, const CAudioParamInfo*>::COrderedFinder defs(definitions());
  for (auto* e = entries.first(); e; e = CAudioPreset::CEntryMap::next(e)) {
    auto* node = params.find(e->key);
    if (!node) {
      // Only a key with a definition becomes a parameter: any other could
      // never take its value, and would live as long as the instance.
      if (defs.find(e->key)) {
        m_collector->getParam(m_hierarchy + e->key);
        // Binding may add other parameters too: the walk goes on from here.
        bindPending();
        node = m_params.find(e->key);
        params.restartAt(node ? node : m_params.firstAfter(e->key));
      } else {
        ++unknown;
      }
    }
    CAudioParam* param = node ? node->value : nullptr;
    bool take = false;
    if (param) {
      CAudioParamLockGuard guard(param, nullptr);
      take = param->bindDefinition(m_remaps, &guard, context) && appliesTo(*param->getInfo(), includePersistent);
    }
    found.add(param);
    takes.add(take ? 1 : 0);
  }
  if (unknown)
    consoleWriteFormat(getFullName(), "Skipped %lld entries naming no parameter.", static_cast<long long>(unknown));
}

CError* CAudioParamRegistry::applyPreset(const CAudioPreset::CEntryMap& entries, bool toReset, bool includePersistent,
                                         const CAudioParamChangeContext& context, int32_t group, int32_t element,
                                         uint8_t mode) {
  CWriteWalk walk(*this, context);
  const CAudioParamChangeContext& ctx = walk.context;
  // Every blob is read before anything changes, so a damaged one leaves
  // the parameters as they were.
  if (CError* err = checkEntries(entries, toReset, includePersistent, group)) return ZEL_PASS_ERROR(err, getFullName());
  CArray<CAudioParam*> found;
  CArray<uint8_t> takes;
  bindEntries(entries, includePersistent, ctx, found, takes);

  CTreeSet<CAudioParam*> untouched;
  if (!toReset)
    for (auto* n = m_params.first(); n; n = CParamMap::next(n)) untouched.findOrInsert(n->value);
  int32_t i = 0;
  for (auto* e = entries.first(); e; e = CAudioPreset::CEntryMap::next(e), ++i) {
    CAudioParam* param = found[i];
    if (!param) continue;
    if (auto* n = untouched.find(param)) untouched.erase(n);
    if (!takes[i]) continue;
    CAudioParamLockGuard guard(param, nullptr);
    if (CError* err = param->loadState(e->value, &guard, toReset, ctx, group, element, mode))
      return ZEL_PASS_ERROR(err, getFullName());
  }
  if (!toReset) {
    for (auto* n = untouched.first(); n; n = CTreeSet<CAudioParam*>::next(n)) {
      CAudioParam* param = n->key;
      CAudioParamLockGuard guard(param, nullptr);
      if (!param->bindDefinition(m_remaps, &guard, ctx) || !appliesTo(*param->getInfo(), includePersistent)) continue;
      param->resetToDefaults(group, element, mode, &guard, ctx);
    }
    if (m_routingProvider) m_routingProvider->resetRouting(ctx.undo, ctx.changes);
  }
  return nullptr;
}

void CAudioParamRegistry::storePreset(CAudioPreset& preset, int32_t group) {
  CAudioParamCollector::CBatch batch(m_collector);
  preset.clear();
  if (m_master) {
    std::lock_guard<std::recursive_mutex> lock(m_presetMutex);
    preset.name = m_sessionBank->presets[m_currentProgram]->name;
  } else {
    preset.name = m_id;
    preset.name += ":";
    if (m_presetNameParam) preset.name += m_presetNameParam->getString(group < 0 ? 0 : group, 0);
  }
  std::lock_guard<std::recursive_mutex> lock(m_mapMutex);
  bindPending();
  for (auto* n = m_params.first(); n; n = CParamMap::next(n)) {
    CAudioParam* param = n->value;
    CAudioParamLockGuard guard(param, nullptr);
    const CAudioParamInfo* info = param->getInfo();
    if (!info || !capturesFrom(*info)) continue;
    if (group >= 0) {
      const CAudioParamStorage& values = param->getValues();
      if (!values.formatted || group >= values.getGroupCount() || values.getElementCount(group) < 1) continue;
    }
    const CByteBuffer blob = param->saveState(&guard, group);
    preset.findOrAddEntry(n->key).assign(blob);
  }
}

void CAudioParamRegistry::resetParams(const CAudioParamChangeContext& context, int32_t group, int32_t element,
                                      uint8_t mode) {
  CWriteWalk walk(*this, context);
  for (auto* n = m_params.first(); n; n = CParamMap::next(n)) {
    CAudioParam* param = n->value;
    CAudioParamLockGuard guard(param, nullptr);
    if (!param->bindDefinition(m_remaps, &guard, walk.context) || !appliesTo(*param->getInfo(), false)) continue;
    param->resetToDefaults(group, element, mode, &guard, walk.context);
  }
}

void CAudioParamRegistry::applySelection(const CAudioParamValueBlock& block, const CAudioParamChangeContext& context) {
  if (!m_userBank) return;
  const CAudioParamChangeContext ctx = context.withoutUndo();
  const int32_t presets = m_userBank->getPresetCount();
  const int32_t esize = block.format.elementSize > 0 ? block.format.elementSize : 1;
  auto select = [&](int32_t index, int32_t element, uint8_t mode) {
    if (index >= 0 && index < presets)
      dropError(applyPreset(m_userBank->presets[index]->entries, false, false, ctx, block.group, element, mode));
    else
      resetParams(ctx, block.group, element, mode);
  };
  if (!m_elementEnum) {
    if (block.first > 0) return;
    const int32_t index = block.count > 0 && block.values ? roundSaturated<int32_t>(block.values[0]) : -1;
    select(index, -1, 0);
    return;
  }
  if (block.mode == 1 && block.first == 0 && block.count == 0) {
    resetParams(ctx, block.group, -1, 0);
    return;
  }
  for (int32_t i = 0; i < block.count; ++i) {
    const int32_t index = block.values ? roundSaturated<int32_t>(block.values[int64_t(i) * esize]) : -1;
    select(index, block.first + i, block.mode == 1 && i == block.count - 1 ? 1 : 0);
  }
}

void CAudioParamRegistry::applyInitialPreset() {
  if (!m_master) return;
  CAudioParamCollector::CBatch batch(m_collector);
  std::lock_guard<std::recursive_mutex> lock(m_presetMutex);
  const CAudioPreset& first = *m_sessionBank->presets[0];
  dropError(applyPreset(first.entries, false, true, CAudioParamChangeContext{}, -1, -1, 0));
  dropError(applyPreset(first.entries, true, false, CAudioParamChangeContext{}, -1, -1, 0));
  if (!m_hasDefaultPreset)
    m_collector->getParam(m_hierarchy + "instance-name")->reset(0, 0, nullptr, CAudioParamChangeContext{}, false);
}

// --- activation and capture

void CAudioParamRegistry::storeProgramForBank(CAudioPreset& current) {
  CAudioParamCollector::CBatch batch(m_collector);
  storePreset(current, -1);
  std::lock_guard<std::recursive_mutex> presetLock(m_presetMutex);
  std::lock_guard<std::recursive_mutex> lock(m_mapMutex);
  bindPending();
  for (auto* n = m_params.first(); n; n = CParamMap::next(n)) {
    CAudioParam* param = n->value;
    CAudioParamLockGuard guard(param, nullptr);
    if (!param->getInfo() || !param->getInfo()->isPersistent()) continue;
    const CByteBuffer blob = param->saveState(&guard, -1);
    for (CAudioPreset* preset : m_sessionBank->presets)
      if (preset != &current) preset->findOrAddEntry(n->key).assign(blob);
  }
}

CError* CAudioParamRegistry::activatePresetAndName(const CAudioPreset& preset, CAudioParamUndoData* undo,
                                                   bool includePersistent, int32_t group) {
  CAudioParamChangeContext context;
  context.undo = undo;
  if (CError* e = applyPreset(preset.entries, false, includePersistent, context, group, -1, 0))
    return ZEL_PASS_ERROR(e, getFullName());
  // A copy: the preset may be the current session preset, whose name this
  // replaces.
  const CString storedName = preset.name;
  setProgramName(storedName, false, true, true, this, undo, group < 0 ? 0 : group);
  return nullptr;
}

void CAudioParamRegistry::activateFactoryPreset(int32_t index) {
  if (!m_master) return;
  CAudioParamCollector::CBatch batch(m_collector);
  std::lock_guard<std::recursive_mutex> lock(m_presetMutex);
  if (index < 0 || index >= m_factoryBank->getPresetCount()) return;
  CAudioParamUndoData* entry = nullptr;
  if (m_undo) {
    entry = new CAudioParamUndoData();
    entry->name = CString("ROM preset activate");
  }
  dropError(activatePresetAndName(*m_factoryBank->presets[index], entry, false, -1));
  if (m_undo) m_undo->submitUndoData(entry);
}

CError* CAudioParamRegistry::activatePreset(CInputStream& in, bool includePersistent, int32_t group) {
  CAudioPreset preset;
  if (CError* e = preset.load(in)) return ZEL_PASS_ERROR(e, getFullName());
  if (!isPresetCompatible(preset.name))
    return ZEL_ERROR(nullptr, getFullName(),
                     "@zelstr_CAudioParamRegistry_activatePreset_IncompatiblePreset Incompatible preset.");
  CAudioParamUndoData* entry = nullptr;
  if (m_undo) {
    entry = new CAudioParamUndoData();
    entry->name = m_presetNaming;
    if (group < 0) {
      entry->name += " activate";
    } else {
      entry->name += " activate (";
      entry->name += m_groupNamesParam ? m_groupNamesParam->getString(0, group) : CString::fromInt(group + 1);
      entry->name += ")";
    }
  }
  CAudioParamCollector::CBatch batch(m_collector);
  CError* e;
  {
    std::lock_guard<std::recursive_mutex> lock(m_presetMutex);
    e = activatePresetAndName(preset, entry, includePersistent, group);
  }
  if (e) {
    // Nothing was written: the blobs are checked before the first write.
    delete entry;
    return ZEL_PASS_ERROR(e, getFullName());
  }
  if (m_undo) m_undo->submitUndoData(entry);
  return nullptr;
}

CError* CAudioParamRegistry::activateBank(CInputStream& in, bool includePersistent) {
  if (!m_master)
    return ZEL_ERROR(nullptr, getFullName(),
                     "@zelstr_CAudioParamRegistry_activateBank_NonMasterRegistry Activating a bank in a non-master "
                     "registry is an error.");
  CAudioPresetBank bank;
  if (CError* e = bank.load(in)) return ZEL_PASS_ERROR(e, getFullName());
  CAudioParamCollector::CBatch batch(m_collector);
  std::lock_guard<std::recursive_mutex> lock(m_presetMutex);
  const int32_t n = std::min(bank.getPresetCount(), m_sessionBank->getPresetCount());
  for (int32_t i = 0; i < n; ++i)
    if (!isPresetCompatible(bank.presets[i]->name))
      return ZEL_ERROR(nullptr, getFullName(),
                       "@zelstr_CAudioParamRegistry_activateBank_IncompatibleBank Incompatible bank.");
  const bool reachesCurrent = bank.getPresetCount() > m_currentProgram;
  if (reachesCurrent) {
    // The current program's states are checked before the session bank
    // changes, so a damaged one leaves everything as it was.
    std::lock_guard<std::recursive_mutex> mapLock(m_mapMutex);
    bindPending();
    if (CError* e = checkEntries(bank.presets[m_currentProgram]->entries, false, includePersistent, -1))
      return ZEL_PASS_ERROR(e, getFullName());
  }
  for (int32_t i = 0; i < n; ++i) {
    CAudioPreset* target = m_sessionBank->presets[i];
    target->name = bank.presets[i]->name;
    target->entries.clear();
    for (auto* e = bank.presets[i]->entries.first(); e; e = CAudioPreset::CEntryMap::next(e))
      target->findOrAddEntry(e->key).assign(e->value);
    delete m_histories[i];
    m_histories[i] = nullptr;
  }
  if (!reachesCurrent) {
    notifyPrograms(this);
    return nullptr;
  }
  if (m_undo) m_undo->clearHistory();
  if (CError* e = activatePresetAndName(*m_sessionBank->presets[m_currentProgram], nullptr, includePersistent, -1))
    return ZEL_PASS_ERROR(e, getFullName());
  return nullptr;
}

CError* CAudioParamRegistry::acquirePreset(bool factory, int32_t index, int32_t group, COutputStream& out) {
  auto indexError = [&] {
    return ZEL_ERROR(nullptr, getFullName(),
                     "@zelstr_CAudioParamRegistry_acquirePreset_PresetIndexError Invalid preset index %1 specified.",
                     CString::fromInt(index));
  };
  if (m_master && factory) {
    // The factory bank never changes after init: no lock.
    if (index < 0 || index >= m_factoryBank->getPresetCount()) return indexError();
    if (CError* e = m_factoryBank->presets[index]->save(out)) return ZEL_PASS_ERROR(e, getFullName());
    return nullptr;
  }
  CAudioParamCollector::CBatch batch(m_collector);
  std::lock_guard<std::recursive_mutex> lock(m_presetMutex);
  if (m_master) {
    const int32_t which = index == -1 ? m_currentProgram : index;
    if (which < 0 || which >= m_sessionBank->getPresetCount()) return indexError();
    if (which == m_currentProgram) storePreset(*m_sessionBank->presets[which], -1);
    if (CError* e = m_sessionBank->presets[which]->save(out)) return ZEL_PASS_ERROR(e, getFullName());
    return nullptr;
  }
  CAudioPreset preset;
  storePreset(preset, group);
  if (CError* e = preset.save(out)) return ZEL_PASS_ERROR(e, getFullName());
  return nullptr;
}

CError* CAudioParamRegistry::acquireBank(bool factory, COutputStream& out) {
  if (!m_master)
    return ZEL_ERROR(nullptr, getFullName(),
                     "@zelstr_CAudioParamRegistry_acquireBank_NonMasterRegistry Acquiring bank in a non-master "
                     "registry is an error.");
  if (factory) {
    if (CError* e = m_factoryBank->save(out)) return ZEL_PASS_ERROR(e, getFullName());
    return nullptr;
  }
  CAudioParamCollector::CBatch batch(m_collector);
  std::lock_guard<std::recursive_mutex> lock(m_presetMutex);
  storeProgramForBank(*m_sessionBank->presets[m_currentProgram]);
  if (CError* e = m_sessionBank->save(out)) return ZEL_PASS_ERROR(e, getFullName());
  return nullptr;
}

void CAudioParamRegistry::setDefaultPreset(CInputStream& in) {
  if (!m_master) return;
  CAudioPreset preset;
  if (CError* e = preset.load(in)) {
    delete e;
    return;
  }
  CAudioParamCollector::CBatch batch(m_collector);
  std::lock_guard<std::recursive_mutex> lock(m_presetMutex);
  dropError(applyPreset(preset.entries, true, false, CAudioParamChangeContext{}, -1, -1, 0));
}

void CAudioParamRegistry::activateDefaultPreset() {
  if (!m_master) return;
  CAudioParamUndoData* entry = nullptr;
  if (m_undo) {
    entry = new CAudioParamUndoData();
    entry->name = CString("Master reset");
  }
  // A batch, unlike the other walks' callers would need none: the deferred
  // notifications (the preset-name rename among them) must not run under
  // the map mutex.
  CAudioParamCollector::CBatch batch(m_collector);
  std::lock_guard<std::recursive_mutex> lock(m_mapMutex);
  // Parameters offered since the last walk are reset too.
  bindPending();
  CAudioParamChangeList changes;
  CAudioParamChangeContext context;
  context.undo = entry;
  context.changes = &changes;
  for (auto* n = m_params.first(); n; n = CParamMap::next(n)) {
    CAudioParam* param = n->value;
    CAudioParamLockGuard guard(param, nullptr);
    if (!param->getInfo() || !param->getInfo()->isStorable()) continue;
    param->reset(-1, -1, &guard, context, false);
  }
  if (m_presetNameParam) m_presetNameParam->reset(-1, -1, nullptr, context, false);
  if (m_routingProvider) m_routingProvider->resetRouting(entry, &changes);
  m_collector->takeChangeList(changes);
  destroyParamChangeList(changes);
  if (m_undo) m_undo->submitUndoData(entry);
}

void CAudioParamRegistry::updateShadowPreset() {
  CAudioParamCollector::CBatch batch(m_collector);
  std::lock_guard<std::recursive_mutex> lock(m_presetMutex);
  if (!m_shadowPreset) m_shadowPreset = new CAudioPreset();
  storePreset(*m_shadowPreset, -1);
  if (m_undo) m_undo->copyHistoryInto(m_shadowHistory);
}

void CAudioParamRegistry::exchangeShadowPreset() {
  CAudioParamCollector::CBatch batch(m_collector);
  std::lock_guard<std::recursive_mutex> lock(m_presetMutex);
  if (!m_shadowPreset) updateShadowPreset();
  auto* captured = new CAudioPreset();
  storePreset(*captured, -1);
  dropError(activatePresetAndName(*m_shadowPreset, nullptr, false, -1));
  if (m_undo) {
    CAudioParamUndoHistory* former = nullptr;
    m_undo->swapHistories(former, m_shadowHistory);
    m_shadowHistory = former;
  }
  delete m_shadowPreset;
  m_shadowPreset = captured;
}

bool CAudioParamRegistry::isPresetRoutingCompatible(const CAudioPreset::CEntryMap& entries, bool midSideAvailable,
                                                    bool sideChainAvailable) {
  // Whether the entry's group 0 holds an element whose rounded value is not
  // the expected one (0, or the element's index when indexed).
  auto used = [&](const char* key, bool indexed) {
    auto* node = entries.find(CString(key));
    if (!node) return false;
    CMemoryReader in(node->value.getData(), int32_t(node->value.getSize()));
    CString definition;
    CAudioParamStorage values;
    values.setFormat(CAudioParamFormat{1, CAudioParamDataItem::kTypeFloat, 0, 0});
    CError* e = in.readString(definition);
    if (!e) e = values.load(in);
    if (e) {
      delete e;
      return false;
    }
    if (!values.formatted || values.getGroupCount() < 1) return false;
    for (int32_t i = 0; i < values.getElementCount(0); ++i)
      if (roundSaturated<int32_t>(values.getValue(0, i, 0)) != (indexed ? i : 0)) return true;
    return false;
  };
  if (used("ms-pairs", false) && !midSideAvailable) return false;
  if ((used("sidechain", true) || used("sidechain-mute", false)) && !sideChainAvailable) return false;
  return true;
}

// --- names

void CAudioParamRegistry::splitPresetName(const CString& storedName, CString& id, CString& displayName) {
  const int32_t colon = storedName.find(CString(":"));
  if (colon < 0) {
    id = CString();
    displayName = storedName;
    return;
  }
  id = storedName.mid(0, colon);
  displayName = storedName.mid(colon + 1);
}

bool CAudioParamRegistry::isPresetCompatible(const CString& storedName) const {
  CString id, displayName;
  splitPresetName(storedName, id, displayName);
  return id.getLength() == m_id.getLength() && id.compare(m_id) == 0;
}

} // namespace zel
