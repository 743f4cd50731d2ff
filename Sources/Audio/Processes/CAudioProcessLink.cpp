#include "Audio/Processes/CAudioProcessLink.h"

#include "Audio/CTALVOBufferPool.h"
#include "Audio/Processes/CAudioInputDelay.h"

namespace zel {

CAudioProcessLink::~CAudioProcessLink() {
  for (CAudioInputDelay* d : delays) delete d;
  // A consumer that skipped its last block still holds what was delivered.
  for (uint32_t k = 0; k < channelCount; ++k) releasePooledRef(entries[k].buffer);
}

void CAudioProcessLink::copyFormat(double newRate, const CAudioChannelEntry* format, uint32_t count) {
  if (count > kMaxEntries) count = kMaxEntries;
  bool changed = newRate != rate || count != channelCount;
  for (uint32_t k = 0; k < count && !changed; ++k) {
    const CAudioChannelEntry& f = format[k];
    const CAudioChannelEntry& e = entries[k];
    changed = e.channel != (f.channel & 15) || e.index != (f.channel >> 4) || e.tag != f.tag || e.delay != f.delay;
  }
  if (!changed) return;
  if (counter) ++*counter;
  rate = newRate;
  channelCount = count;
  for (uint32_t k = 0; k < count; ++k) {
    const uint32_t packed = format[k].channel;
    entries[k].channel = packed & 15;
    entries[k].index = packed >> 4;
    entries[k].tag = format[k].tag;
    entries[k].delay = format[k].delay;
    // Packed identifiers beyond the two outputs have no slot to be written through.
    if (packed < kMaxEntries) slots[packed] = &entries[k];
  }
}

} // namespace zel
