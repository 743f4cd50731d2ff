#pragma once
// The description of one channel, as used in output formats, links and
// ports; during a block it also holds the channel's samples.

#include <cstdint>

namespace zel {

struct CAudioChannelEntry {
  static constexpr uint32_t kNoChannel = 0xFFFFFFFFu;

  // 0..15 within one output; in an output format the packed identifier,
  // output index * 16 + channel.
  uint32_t channel;
  // What the channel carries, passed on unchanged; a changed tag restarts
  // the consumer's delay line of the channel.
  uint32_t tag;
  // Latency in samples accumulated upstream.
  uint32_t delay;
  // In a link: the producer's output index; in a port: the source count.
  uint32_t index;
  // Chains the port entries of channels fed by several links.
  CAudioChannelEntry* next;
  // Pooled samples of the current block (CTALVOBuffer data pointer).
  double* buffer;
};

} // namespace zel
