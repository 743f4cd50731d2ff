#pragma once
// A multiband split: the process factory makes one instead of the
// definition's own process when the definition is "is-multiband". It runs
// the definition's process once per frequency band, each copy (".mod") and
// each band filter with the band number as its element index, so that
// per-element parameters become per-band parameters.
//
// The bands come from the crossover frequencies ("multiband-freq-param",
// the elements of the split's group) and the wanted band count
// ("multiband-count-param"): band b of B takes the low-pass ("multiband-lp",
// ".lp") of its input. With a high-pass definition ("multiband-hp", ".hp")
// the bands form a cascade: every band but the last also makes a high-pass
// whose output is the next band's input, its low-pass is optionally
// followed by "multiband-pre" (".pre"), and the last band takes the
// previous high-pass output itself. Without one every band takes its own
// low-pass of the input, and a single band the input as it is. The ports listed in
// "multiband-pt-ports" reach every band process unfiltered. The band
// processes are the split's children, so each consumer receives every band
// and adds them up.
//
// Threads: init runs where the factory runs; update, process, reset and the
// band changes run on the [audio thread]. Making and destroying band
// processes takes the collector's and the parameters' locks, so update
// takes them all by try-lock first and, when one is busy, keeps the bands
// as they are until a later block.

#include <cstdint>

#include "Audio/Processes/CAudioProcessBase.h"
#include "Audio/Processes/CMultibandBand.h"
#include "Core/CString.h"

namespace zel {

class CAudioParamStorage;

class CAudioProcessMB : public CAudioProcessBase {
public:
  CAudioProcessMB();
  // Destroys the bands with their filters, without disconnecting.
  ~CAudioProcessMB() override;

  // Binds the two parameters, finds the band definitions and reads the
  // pass-through ports.
  [[nodiscard]] CError* init() override;
  // [audio thread] Restarts the own input delays, then every band's.
  void reset() override;
  // [audio thread] Re-counts and re-wires the bands when the inputs' format
  // or one of the two parameters changed.
  void update() override;
  // [audio thread] Gathers (passing the ports on to the bands), releases,
  // then runs the filters and band processes in order.
  void process() override;
  // Disconnects every band and filter process, then the split itself.
  void disconnectAll() override;

  int32_t getBandCount() const { return m_bands.count; }
  const CMultibandBand* getBand(int32_t b) const { return m_bands[b]; }
  // The filters and band processes in running order.
  const CArray<CAudioProcessBase*>& getProcessList() const { return m_processList; }
  const CArray<int32_t>& getPassThroughPorts() const { return m_passThroughPorts; }

  // The number of bands that the wanted count and the crossover
  // frequencies allow at a sample rate: the largest k up to count whose
  // first k - 1 frequencies are each below half the rate and at least the
  // one before (the first at least 0); at least 1. [any thread]
  static int32_t bandNumber(int32_t count, const double* frequencies, int32_t frequencyCount, int32_t stride,
                            double rate);

protected:
  void setBandCount(int32_t count);
  void addBand(bool last);
  // Detaches every port and takes the band process out of the children;
  // the caller destroys the band.
  void removeBand(CMultibandBand* band);
  // Wires the band for exactly the given ports (ascending): detaches the
  // ports that are gone, then attaches the new ones.
  void syncBandPorts(CMultibandBand* band, const CArray<uint32_t>& ports, bool last);
  void attachBandPort(CMultibandBand* band, CMultibandBand::CPortFilters& filters, bool last);
  void detachBandPort(CMultibandBand* band, CMultibandBand::CPortFilters& filters);
  // A band or filter process from the factory, both flags set; null after
  // printing the error when it cannot be made.
  CAudioProcessBase* createBandProcess(CAudioProcessDefBase* definition, const CString& name, int32_t element);
  void rebuildProcessList();

private:
  // Input port p of the split reaches target's port: a forward when source
  // is the split itself, else a connection from source's output 0. Nothing
  // when either end is missing.
  void feed(CAudioProcessBase* source, uint32_t port, CAudioProcessBase* target, uint32_t targetPort);
  void unfeed(CAudioProcessBase* source, uint32_t port, CAudioProcessBase* target, uint32_t targetPort);
  // What feeds band b's port: the split for band 0, else the previous
  // band's high-pass of the port (null when it has none).
  CAudioProcessBase* bandSource(const CMultibandBand* band, uint32_t port) const;
  bool isPassThrough(uint32_t port) const;
  void rebuildBands();
  void destroyBand(CMultibandBand* band);

  CString m_lpName, m_hpName, m_preName, m_modName;
  const CAudioParamStorage* m_freqValues = nullptr;
  uint32_t m_freqMask = 0;
  const CAudioParamStorage* m_countValues = nullptr;
  uint32_t m_countMask = 0;
  CArray<CAudioProcessBase*> m_processList;
  // The split's input ports, ascending, as of the last rebuild.
  CArray<uint32_t> m_portMap;
  CArray<CMultibandBand*> m_bands;
  CAudioProcessDefBase* m_preDef = nullptr;
  CAudioProcessDefBase* m_lpDef = nullptr;
  CAudioProcessDefBase* m_hpDef = nullptr;
  CArray<int32_t> m_passThroughPorts;
  // Set by a change that a busy lock kept from being applied.
  uint8_t m_rebuildPending = 0;
};

} // namespace zel
