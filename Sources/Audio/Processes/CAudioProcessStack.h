#pragma once
// A stack: the process factory makes one instead of the definition's own
// process when the definition is "is-stacked". It sorts the channels
// arriving at its port 0 by tag (modulo 32) and builds, per tag, a chain of
// levels in series: level 0 is fed by the stack, every further level takes
// the output of the level before, and the copies of the last level are the
// stack's children, which feed its consumers. The number of levels of a tag
// is the "stack-param" value of the group whose number is the tag (one
// level without the parameter). Each copy is made with the tag as its group
// index and its level as its element index (plus "stack-index-shift").
// Without "is-channel-stack" a tag has one chain for all its channels; with
// it every channel of the tag has a chain of its own.
//
// Threads: init runs where the factory runs; update, process, reset and the
// chain changes run on the [audio thread]. Making and destroying copies
// takes the collector's and the parameters' locks, so update takes them all
// by try-lock first and, when one is busy, keeps the chains as they are
// until a later block.

#include <cstdint>

#include "Audio/Processes/CAudioProcessBase.h"
#include "Audio/Processes/CStackTagGroup.h"

namespace zel {

class CAudioParamStorage;

class CAudioProcessStack : public CAudioProcessBase {
public:
  // One channel the stack hands to a level-0 copy every block: the buffer
  // behind the stack's port slot goes into the link's entry of the channel.
  struct CFeed {
    CAudioProcessLink* link;
    CAudioChannelEntry* const* source;
    uint32_t channel;
  };

  CAudioProcessStack();
  // Destroys the groups with their copies, without disconnecting.
  ~CAudioProcessStack() override;

  // Binds "stack-param" when there is one; never fails.
  [[nodiscard]] CError* init() override;
  // [audio thread] Restarts the own input delays, then every copy's.
  void reset() override;
  // [audio thread] Re-builds the chains when the inputs' format or a level
  // count changed.
  void update() override;
  // [audio thread] Gathers, feeds level 0, releases, then runs every copy,
  // group by group and level by level.
  void process() override;
  // Disconnects every copy, then the stack itself.
  void disconnectAll() override;

  const CArray<CStackTagGroup*>& getTagGroups() const { return m_groups; }
  const CArray<CAudioProcessBase*>& getProcessList() const { return m_processList; }
  const CArray<CFeed>& getFeeds() const { return m_feeds; }

protected:
  void syncTagGroups();
  void syncChannelSets(CStackTagGroup* group);
  void syncPortChannelSet(CStackTagGroup* group, const CAudioProcessPort* port);
  void addStackChannel(CStackTagGroup* group, uint32_t channel);
  void removeStackChannel(CStackTagGroup* group, uint32_t channel);
  void syncLevels(CStackTagGroup* group);
  void rebuildFeeds();
  // A copy from the factory (instance flag set); null after printing the
  // error when it cannot be made.
  CAudioProcessBase* createStackInstance(int32_t tag, int32_t level);

private:
  bool isChannelStack() const;
  // Gives a level-0 entry a feed link for every set with channels that has
  // none yet, and drops those of sets without channels.
  void syncFeedLinks(const CStackTagGroup* group, CStackEntry* entry);
  void dropFeedLink(CStackEntry* entry, int32_t set, uint32_t portIndex);
  // A new entry at a level: its copy, its empty feed slots at level 0, its
  // input from the same entry one level lower above it.
  CStackEntry* makeEntry(CStackTagGroup* group, int32_t level, int32_t entryIndex);
  // Takes the copies of the last level out of the children, or puts them in.
  void setLastLevelChildren(CStackTagGroup* group, bool children);
  // Destroys the levels from `first` on; with disconnect their copies
  // leave the graph first.
  void destroyLevels(CStackTagGroup* group, int32_t first, bool disconnect);
  void destroyEntry(CStackTagGroup* group, int32_t entryIndex);
  // Destroys a group; with disconnect its copies leave the graph first.
  void destroyGroup(CStackTagGroup* group, bool disconnect);
  void rebuildProcessList();

  const CAudioParamStorage* m_levelValues = nullptr;
  uint32_t m_levelMask = 0;
  CArray<CStackTagGroup*> m_groups;
  CArray<CAudioProcessBase*> m_processList;
  CArray<CFeed> m_feeds;
  // Set by a change that a busy lock kept from being applied.
  uint8_t m_rebuildPending = 0;
};

} // namespace zel
