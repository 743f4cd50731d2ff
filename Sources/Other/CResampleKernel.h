#pragma once
// The tabulated windowed-sinc (Lanczos) kernels of one support, step and
// channel count: 1,001 sub-pixel phases, each computed on first use and kept
// in blocks of 256 kernels whose addresses never move. A kernel is `taps`
// values summing to 1, each spread over `channels` consecutive floats, the
// row padded with zeros to a multiple of 4 floats, 16-byte aligned.
//
// Part of one resampler workspace: [any thread] for the workspace's holder.

#include <cstdint>

namespace zel {

class CResampleKernel {
public:
  static constexpr int32_t kPhases = 1000;
  static constexpr int32_t kBlockKernels = 256;
  static constexpr int32_t kBlocks = 4;

  CResampleKernel() = default;
  CResampleKernel(const CResampleKernel&) = delete;
  CResampleKernel& operator=(const CResampleKernel&) = delete;
  ~CResampleKernel();

  // Makes the table serve (support, step, channels); whether it changed.
  // The phases are computed afresh as they are asked for.
  bool setup(double support, double step, int32_t channels);
  // The kernel of the phase nearest the fraction (0 <= fraction < 1).
  const float* getPhase(double fraction);
  // The taps normalised values for phase position x (distances k + x for
  // k = -half .. half - 1).
  void computePhase(float* out, double x) const;

  int32_t taps = 0;
  int32_t half = 0;
  int32_t rowLength = 0;
  int32_t channels = 0;
  double w1 = 0.0;
  double w2 = 0.0;
  double radius = 0.0;
  // Cache key; support 0 while empty.
  double keySupport = 0.0;
  double keyStep = 0.0;

private:
  struct Block {
    float* storage = nullptr; // from the pools, 16-byte aligned
    int64_t capacity = 0;     // floats
  };
  void ensureBlock(int32_t index);

  Block blocks[kBlocks];
  int32_t currentBlock = 0;
  int32_t kernelsInBlock = 0;
  const float* phaseTable[kPhases + 1] = {};
};

} // namespace zel
