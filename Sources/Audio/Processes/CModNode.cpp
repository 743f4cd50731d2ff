#include "Audio/Processes/CModNode.h"

#include "Audio/CTALVOBufferPool.h"
#include "Audio/Processes/CAudioProcessLink.h"

namespace zel {

void CModNode::update() {
  if (!m_formatChanged) return;
  m_output.rate = m_inputRate;
  m_output.channelCount = 0;
  for (uint32_t k = 0; k < m_port0->slotCount && k < kMaxFormatChannels; ++k) {
    CAudioChannelEntry& f = m_output.entries[m_output.channelCount++];
    const CAudioChannelEntry& e = m_port0->entries[k];
    f = {};
    f.channel = e.channel;
    f.tag = e.tag;
    f.delay = e.delay;
  }
  updateOutputLinks();
}

void CModNode::process() {
  gatherInputs();
  for (uint32_t k = 0; k < m_port0->slotCount; ++k) {
    const CAudioChannelEntry* e = m_port0->slots[k];
    double* b = e->buffer;
    for (uint32_t c = 0; c < m_connectionCount; ++c) {
      CAudioChannelEntry* slot = e->channel < CAudioProcessLink::kMaxEntries ? m_outputLinks[c]->slots[e->channel] : nullptr;
      if (!slot) continue;
      if (b) addPooledRef(b);
      // A consumer that skipped its last block still holds that block's buffer.
      releasePooledRef(slot->buffer);
      slot->buffer = b;
    }
  }
  for (uint32_t c = 0; c < m_connectionCount; ++c) m_outputLinks[c]->blockLength = m_blockLength;
  releaseInputs();
}

} // namespace zel
