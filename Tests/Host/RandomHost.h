#pragma once
// A host that makes random calls from a seed, only in orders a host may
// legally make them: initialize and terminate, bus arrangements, set-up,
// activation, the processing switch, process with random block sizes,
// channel counts and parameter queues, states saved and restored (valid,
// cut and edited), parameter and program changes, texts and queries.
//
// It behaves as a strict host: it holds its lock around every call into the
// plug-in, its handler takes that lock (a call that finds it taken would
// deadlock a real host), and it runs its run loop's timers between calls.
// After every step it checks that no handler call came from inside a host
// call or from another thread than the main one, that every value read is
// in 0..1, that the output of every block is finite and that the state
// round-trips: setState of what getState gave gives the same bytes again.
//
// With an audio thread, blocks run on a thread of their own while the main
// thread makes its calls; the calls a host makes only while no block runs
// (set-up, activation, arrangements, the processing switch, initialize and
// terminate) wait for the block in progress.

#include <cstdint>
#include <string>

namespace host {

class CRandomHost {
public:
  CRandomHost(uint32_t seed, bool audioThread);
  ~CRandomHost();
  CRandomHost(const CRandomHost&) = delete;
  CRandomHost& operator=(const CRandomHost&) = delete;

  // Makes one instance and runs steps on it, then releases it. The first
  // failure as a text naming the seed and step; empty when all passed.
  std::string run(int32_t steps);
  // Sequences of steps with the seeds 1 to sequences, each on a fresh
  // instance, until the first failure; its text, empty when all passed.
  static std::string runSequences(uint32_t sequences, int32_t steps, bool audioThread);

private:
  struct SImpl;
  SImpl* m;
};

} // namespace host
