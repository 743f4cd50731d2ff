#pragma once
// The product's plug-in instance driven as a format face drives it, for
// tests, the audio-path probe and benchmarks: init, completeStartup, the
// sample rate, host channel counts and sample formats, processing on. It
// records the pieces of each block and opens what tests look into: the
// host input link's buffers, the noise state and switch.
//
// The shared root must hold the product's shared data (ProductSharedData,
// or start-up in a benchmark) while the instance lives.
//
// Threads: start and the helpers on the owning thread; processBlock and
// the piece record on the instance's [audio thread].

#include <cstdint>
#include <string>

#include "Support/RenderHarness.h"
#include "Support/WrapperTestFace.h"

namespace zel {

class CAudioParam;

namespace test {

class ProductWrapper : public WrapperTestFace {
public:
  struct Piece {
    int32_t offset = 0;
    int32_t length = 0;
    bool exchanged = false;
  };
  static constexpr int32_t kMaxRecordedPieces = 64;

  // Builds and starts the instance: every line of the first error, empty
  // on success. Input and output are 64-bit, one pointer a channel.
  std::string start(int32_t channels, double rate, int32_t outputs = -1);

  // [audio thread] Appends one host event for the next block.
  void addEvent(int32_t offset, int32_t hostIndex, double value, int32_t type = CAudioHostParamEvent::kParamChange);
  // [audio thread] points events of every host-exposed parameter (or of
  // the `count` host indexes `only` names) spread evenly over a block of n
  // samples, their values going round eight steps of 0..1 from block
  // number k on: automation as a host sends it.
  void addAutomation(int32_t n, int32_t points, uint64_t k, const int32_t* only = nullptr, int32_t count = 0);
  int32_t pendingEventCount() const { return m_events.count; }
  uint32_t pendingEventCapacity() const { return m_events.capacity; }

  // The pieces since the last call (at most kMaxRecordedPieces are kept).
  int32_t takePieces(Piece* out);

  // The host input link's buffer of channel c for the current piece, and
  // giving back every buffer the link holds.
  const double* linkBuffer(int32_t c) const;
  void dropLinkBuffers();

  void setAntiDenormalNoise(bool on) { m_useDenorm = on; }
  CAntiDenormalNoise& noise() { return m_noise; }
  CModOutput* outputModule() const { return m_outputModule; }
  // The parameter "plugin.modMain." + name.
  CAudioParam* param(const char* name) const;

private:
  void onPieceProcessed(int32_t offset, int32_t length, bool exchanged) override;

  RenderHarness::GroupSoloInfo m_soloInfo;
  Piece m_pieces[kMaxRecordedPieces];
  int32_t m_pieceCount = 0;
};

} // namespace test
} // namespace zel
