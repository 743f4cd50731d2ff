#include "Audio/Processes/CAudioProcessStack.h"

#include "Audio/Processes/CAudioModule.h"
#include "Audio/Processes/CAudioProcessDefBase.h"
#include "Audio/Processes/CAudioProcessLink.h"

namespace zel {

namespace {

template <class T>
void eraseAt(CArray<T>& array, int32_t i) {
  for (int32_t k = i + 1; k < array.count; ++k) array[k - 1] = array[k];
  --array.count;
}

// Tags are told apart as the bits of a 32-bit mask.
int32_t tagBit(uint32_t tag) { return int32_t(tag & 31); }

} // namespace

CAudioProcessStack::CAudioProcessStack() { m_leaf = 0; }

CAudioProcessStack::~CAudioProcessStack() {
  for (int32_t g = m_groups.count - 1; g >= 0; --g) destroyGroup(m_groups[g], false);
}

bool CAudioProcessStack::isChannelStack() const { return m_definition && m_definition->isChannelStack(); }

CError* CAudioProcessStack::init() {
  m_levelValues = nullptr;
  m_levelMask = 0;
  const CString& param = m_definition->getStackParam();
  // Every group: the level count of each tag is the value of the group of
  // that number, so a change in any of them must reach the update step.
  if (!param.isEmpty())
    bindParamByName(resolveRelativeName(param, getFullName()), &m_levelValues, &m_levelMask, true, false);
  return nullptr;
}

CAudioProcessBase* CAudioProcessStack::createStackInstance(int32_t tag, int32_t level) {
  CAudioProcessBase* copy = nullptr;
  if (CError* e = m_definition->createProcess(&copy, getFullName(), m_env, uint32_t(tag), level, m_pool, true, false)) {
    printError(e);
    delete e;
  }
  return copy;
}

// --- entries and levels ------------------------------------------------------------

void CAudioProcessStack::dropFeedLink(CStackEntry* entry, int32_t set, uint32_t portIndex) {
  CAudioProcessLink*& link = entry->feeds[set];
  if (!link) return;
  entry->copy->freeInputLink(link, portIndex);
  link = nullptr;
}

void CAudioProcessStack::syncFeedLinks(const CStackTagGroup* group, CStackEntry* entry) {
  if (!entry->copy) return;
  for (int32_t s = 0; s < group->sets.count; ++s) {
    const CStackChannelSet* set = group->sets[s];
    if (set->channelCount == 0)
      dropFeedLink(entry, s, set->portIndex);
    else if (!entry->feeds[s])
      entry->feeds[s] = entry->copy->createInputLink(set->portIndex, 0);
  }
}

CStackEntry* CAudioProcessStack::makeEntry(CStackTagGroup* group, int32_t level, int32_t entryIndex) {
  auto* entry = new CStackEntry();
  entry->copy = createStackInstance(group->tag, level);
  if (level == 0) {
    for (int32_t s = 0; s < group->sets.count; ++s) entry->feeds.add(nullptr);
  } else {
    CAudioProcessBase* lower = group->levels[level - 1]->entries[entryIndex]->copy;
    if (lower && entry->copy) lower->connectOutput(entry->copy, 0, 0);
  }
  return entry;
}

void CAudioProcessStack::setLastLevelChildren(CStackTagGroup* group, bool children) {
  if (group->levels.count == 0) return;
  for (CStackEntry* entry : group->levels[group->levels.count - 1]->entries) {
    if (!entry->copy) continue;
    if (children)
      addChild(entry->copy);
    else
      removeChild(entry->copy);
  }
}

void CAudioProcessStack::destroyLevels(CStackTagGroup* group, int32_t first, bool disconnect) {
  // Every copy is disconnected before any is destroyed: a copy's outputs
  // are links in the ports of the level above.
  if (disconnect)
    for (int32_t l = first; l < group->levels.count; ++l)
      for (CStackEntry* entry : group->levels[l]->entries)
        if (entry->copy) entry->copy->disconnectAll();
  for (int32_t l = group->levels.count - 1; l >= first; --l) {
    CStackLevel* level = group->levels[l];
    for (int32_t e = level->entries.count - 1; e >= 0; --e) {
      delete level->entries[e]->copy;
      delete level->entries[e];
    }
    delete level;
  }
  group->levels.count = first;
}

void CAudioProcessStack::destroyEntry(CStackTagGroup* group, int32_t entryIndex) {
  const int32_t last = group->levels.count - 1;
  if (last >= 0) {
    CStackEntry* top = group->levels[last]->entries[entryIndex];
    if (top->copy) removeChild(top->copy);
  }
  for (CStackLevel* level : group->levels)
    if (CAudioProcessBase* copy = level->entries[entryIndex]->copy) copy->disconnectAll();
  for (int32_t l = last; l >= 0; --l) {
    CArray<CStackEntry*>& entries = group->levels[l]->entries;
    delete entries[entryIndex]->copy;
    delete entries[entryIndex];
    eraseAt(entries, entryIndex);
  }
}

void CAudioProcessStack::destroyGroup(CStackTagGroup* group, bool disconnect) {
  if (disconnect) setLastLevelChildren(group, false);
  destroyLevels(group, 0, disconnect);
  for (int32_t s = group->sets.count - 1; s >= 0; --s) delete group->sets[s];
  delete group;
}

// --- channels ----------------------------------------------------------------------

void CAudioProcessStack::addStackChannel(CStackTagGroup* group, uint32_t channel) {
  ++group->channelTotal;
  if (++group->useCounts[channel] != 1) return;
  if (!isChannelStack() && group->channelTotal != 1) return;
  const int32_t e = group->entryCount++;
  group->entryMap[channel] = e;
  group->entryChannels[e] = channel;
  for (int32_t l = 0; l < group->levels.count; ++l) {
    CStackEntry* entry = makeEntry(group, l, e);
    group->levels[l]->entries.add(entry);
    if (l == 0) syncFeedLinks(group, entry);
  }
  if (group->levels.count > 0) {
    CStackEntry* top = group->levels[group->levels.count - 1]->entries[e];
    if (top->copy) addChild(top->copy);
  }
}

void CAudioProcessStack::removeStackChannel(CStackTagGroup* group, uint32_t channel) {
  --group->channelTotal;
  if (--group->useCounts[channel] != 0) return;
  if (!isChannelStack() && group->channelTotal != 0) return;
  const int32_t e = group->entryMap[channel];
  if (e < 0 || e >= group->entryCount) return;
  for (int32_t& mapped : group->entryMap)
    if (mapped > e) --mapped;
  for (int32_t k = e + 1; k < group->entryCount; ++k) group->entryChannels[k - 1] = group->entryChannels[k];
  --group->entryCount;
  destroyEntry(group, e);
}

void CAudioProcessStack::syncPortChannelSet(CStackTagGroup* group, const CAudioProcessPort* port) {
  int32_t s = 0;
  while (s < group->sets.count && group->sets[s]->portIndex != port->index) ++s;
  if (s == group->sets.count) {
    auto* set = new CStackChannelSet();
    set->portIndex = port->index;
    group->sets.add(set);
    if (group->levels.count > 0)
      for (CStackEntry* entry : group->levels[0]->entries) entry->feeds.add(nullptr);
  }
  CStackChannelSet* set = group->sets[s];
  set->seen = 1;
  // The port's channels come in ascending order.
  uint32_t wanted[CStackChannelSet::kMaxChannels];
  int32_t wantedCount = 0;
  for (uint32_t i = 0; i < port->slotCount; ++i)
    if (tagBit(port->entries[i].tag) == group->tag) wanted[wantedCount++] = port->entries[i].channel;
  auto isWanted = [&](uint32_t c) {
    for (int32_t k = 0; k < wantedCount; ++k)
      if (wanted[k] == c) return true;
    return false;
  };
  int32_t kept = 0;
  for (int32_t k = 0; k < set->channelCount; ++k) {
    const uint32_t c = set->channels[k];
    if (isWanted(c))
      set->channels[kept++] = c;
    else
      removeStackChannel(group, c);
  }
  set->channelCount = kept;
  for (int32_t k = 0; k < wantedCount; ++k) {
    if (set->holds(wanted[k])) continue;
    addStackChannel(group, wanted[k]);
    set->channels[set->channelCount++] = wanted[k];
  }
  if (group->levels.count > 0)
    for (CStackEntry* entry : group->levels[0]->entries) syncFeedLinks(group, entry);
}

void CAudioProcessStack::syncChannelSets(CStackTagGroup* group) {
  for (CStackChannelSet* set : group->sets) set->seen = 0;
  for (const CAudioProcessPort* port : m_ports) syncPortChannelSet(group, port);
  for (int32_t s = group->sets.count - 1; s >= 0; --s) {
    CStackChannelSet* set = group->sets[s];
    if (set->seen) continue;
    // The channels of a port that is gone leave the group, so that a chain
    // that served only them goes too.
    while (set->channelCount > 0) removeStackChannel(group, set->channels[--set->channelCount]);
    if (group->levels.count > 0)
      for (CStackEntry* entry : group->levels[0]->entries) {
        dropFeedLink(entry, s, set->portIndex);
        eraseAt(entry->feeds, s);
      }
    delete set;
    eraseAt(group->sets, s);
  }
}

void CAudioProcessStack::syncTagGroups() {
  uint32_t present = 0;
  for (uint32_t i = 0; i < m_port0->slotCount; ++i) present |= 1u << tagBit(m_port0->entries[i].tag);
  int32_t kept = 0;
  for (CStackTagGroup* group : m_groups) {
    if (present & (1u << group->tag))
      m_groups[kept++] = group;
    else
      destroyGroup(group, true);
  }
  m_groups.count = kept;
  for (int32_t tag = 0; tag < 32; ++tag) {
    if (!(present & (1u << tag))) continue;
    bool known = false;
    for (const CStackTagGroup* group : m_groups) known = known || group->tag == tag;
    if (known) continue;
    auto* group = new CStackTagGroup();
    group->tag = tag;
    m_groups.add(group);
  }
}

void CAudioProcessStack::syncLevels(CStackTagGroup* group) {
  int32_t wanted = 1;
  CAudioModule::readIndex(m_levelValues, group->tag, 0, &wanted);
  if (wanted < 0) wanted = 0;
  const int32_t n = group->levels.count;
  if (wanted == n) return;
  setLastLevelChildren(group, false);
  if (wanted < n) {
    if (wanted > 0) {
      const CArray<CStackEntry*>& lower = group->levels[wanted - 1]->entries;
      const CArray<CStackEntry*>& upper = group->levels[wanted]->entries;
      for (int32_t e = 0; e < lower.count; ++e)
        if (lower[e]->copy && upper[e]->copy) lower[e]->copy->disconnectOutput(upper[e]->copy, 0, 0);
    }
    destroyLevels(group, wanted, true);
  } else {
    for (int32_t l = n; l < wanted; ++l) {
      auto* level = new CStackLevel();
      group->levels.add(level);
      for (int32_t e = 0; e < group->entryCount; ++e) level->entries.add(makeEntry(group, l, e));
    }
    if (n == 0)
      for (CStackEntry* entry : group->levels[0]->entries) syncFeedLinks(group, entry);
  }
  setLastLevelChildren(group, true);
}

// --- feeds -------------------------------------------------------------------------

void CAudioProcessStack::rebuildFeeds() {
  m_feeds.count = 0;
  for (const CStackTagGroup* group : m_groups) {
    if (group->levels.count == 0) continue;
    const CArray<CStackEntry*>& entries = group->levels[0]->entries;
    for (int32_t s = 0; s < group->sets.count; ++s) {
      const CStackChannelSet* set = group->sets[s];
      const CAudioProcessPort* port = findPort(set->portIndex);
      if (!port || set->channelCount == 0) continue;
      CAudioChannelEntry format[CStackChannelSet::kMaxChannels] = {};
      CAudioChannelEntry* const* sources[CStackChannelSet::kMaxChannels] = {};
      uint32_t n = 0;
      for (int32_t k = 0; k < set->channelCount; ++k) {
        const uint32_t u = set->channels[k];
        uint32_t i = 0;
        while (i < port->slotCount && !(port->entries[i].channel == u && tagBit(port->entries[i].tag) == group->tag))
          ++i;
        // Only while a busy lock holds back the sets can the port lack one.
        if (i == port->slotCount) continue;
        format[n].channel = u;
        format[n].tag = port->entries[i].tag;
        format[n].delay = m_inputLatency;
        sources[n++] = &port->slots[i];
      }
      // One chain takes the whole set; with a chain per channel each takes
      // its own channel, and a link of the set without one still carries
      // the rate.
      for (int32_t e = 0; e < entries.count; ++e) {
        CAudioProcessLink* link = entries[e]->feeds[s];
        if (!link) continue;
        CAudioChannelEntry own[CStackChannelSet::kMaxChannels];
        uint32_t count = 0;
        for (uint32_t k = 0; k < n; ++k) {
          if (isChannelStack() && group->entryMap[format[k].channel] != e) continue;
          own[count++] = format[k];
          m_feeds.add({link, sources[k], format[k].channel});
        }
        link->copyFormat(m_inputRate, own, count);
      }
    }
  }
}

void CAudioProcessStack::rebuildProcessList() {
  m_processList.count = 0;
  for (const CStackTagGroup* group : m_groups)
    for (const CStackLevel* level : group->levels)
      for (const CStackEntry* entry : level->entries)
        if (entry->copy) m_processList.add(entry->copy);
}

// --- blocks ------------------------------------------------------------------------

void CAudioProcessStack::update() {
  if (isFormatChanged() || m_levelMask) m_rebuildPending = 1;
  if (!m_rebuildPending) return;
  if (beginGraphChange()) {
    m_rebuildPending = 0;
    syncTagGroups();
    for (CStackTagGroup* group : m_groups) {
      syncChannelSets(group);
      syncLevels(group);
    }
    rebuildProcessList();
    endGraphChange();
  }
  // Also while the chains wait: the feeds must not keep a slot of a port
  // that the gathering has just dropped.
  rebuildFeeds();
}

void CAudioProcessStack::process() {
  gatherInputs();
  for (const CFeed& f : m_feeds) {
    const CAudioChannelEntry* source = *f.source;
    CAudioChannelEntry* target = f.link->slots[f.channel];
    if (source && source->buffer && target) passBuffer(source->buffer, target);
    f.link->blockLength = m_blockLength;
  }
  releaseInputs();
  processFed(m_processList);
}

void CAudioProcessStack::reset() {
  CAudioProcessBase::reset();
  for (CAudioProcessBase* p : m_processList) p->reset();
}

void CAudioProcessStack::disconnectAll() {
  for (const CStackTagGroup* group : m_groups)
    for (const CStackLevel* level : group->levels)
      for (const CStackEntry* entry : level->entries)
        if (entry->copy) entry->copy->disconnectAll();
  CAudioProcessBase::disconnectAll();
}

} // namespace zel
