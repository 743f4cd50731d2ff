#pragma once
// A parameter filter keeps destination parameters derived from source
// parameters: whenever a source is written, the filter recomputes the
// destinations and writes them through the ordinary parameter write, inside
// the same locked change (without undo recording: undoing the source undoes
// the derived values too).
//
// Locking: a run locks every source in order, then every destination in
// order, each with a guard of its own unless the written parameter's guard
// already covers it. Two sources of one filter written on two threads at
// once could therefore wait for each other; the product's filter has a
// single source.
//
// Every member runs on [any thread] that writes a source parameter.

#include <cstdint>

#include "Audio/CAudioParamChangeContext.h"
#include "Core/CArray.h"
#include "Core/CCheckedObject.h"
#include "Core/CError.h"
#include "Core/CStringArray.h"

namespace zel {

class CAudioParam;
class CAudioParamCollector;
class CAudioParamFilterDef;
class CAudioParamInfo;
class CAudioParamLockGuard;
class CAudioParamStorage;
class CAudioParamValueBlock;

class CAudioParamFilter : public CCheckedObject {
public:
  // At most this many sources and this many destinations.
  static constexpr int32_t kMaxParams = 9;

  // One source or destination during a run, locked for its duration.
  struct CParamRecord {
    CAudioParam* param;
    const CAudioParamInfo* info;
    const CAudioParamStorage* values; // the current values
    CAudioParamLockGuard* guard;
  };

  CAudioParamFilter() = default;
  // Detaches the filter from its sources.
  virtual ~CAudioParamFilter();
  CAudioParamFilter(const CAudioParamFilter&) = delete;
  CAudioParamFilter& operator=(const CAudioParamFilter&) = delete;

  // Checks the name counts against the filter's needs and the limit, then
  // gets every parameter from the collector, following renames and creating
  // what does not exist yet. The names are full names.
  [[nodiscard]] virtual CError* init(CAudioParamFilterDef* definition, CAudioParamCollector* collector, const CStringArray& srcNames,
                       const CStringArray& dstNames);
  virtual int32_t requiredSrcCount() const = 0;
  virtual int32_t requiredDstCount() const = 0;
  // Computes the destinations of one write of a source and writes them,
  // each with its record's guard and the given context.
  virtual void derive(const CParamRecord* sources, int32_t srcCount, const CParamRecord* destinations,
                      int32_t dstCount, const CAudioParamValueBlock& block, const CAudioParamChangeContext& context);
  // The destination values of one element, from the first destination on;
  // returns how many were computed. The base computes none.
  virtual int32_t deriveElement(const CParamRecord* sources, int32_t srcCount, int32_t group, int32_t element,
                                double* out);

  // Registers the filter with every source, which runs it once on the
  // source's defaults and once per group, so the destinations are
  // consistent from the start. Called once after a successful init.
  void update();
  // Runs the filter for one write of one of its sources; guard is the
  // written parameter's. Nothing while any parameter lacks a description.
  void apply(CAudioParamLockGuard* guard, const CAudioParamValueBlock& block, const CAudioParamChangeContext& context);

  bool isAttached() const { return m_attached != 0; }
  const CArray<CAudioParam*>& getSources() const { return m_sources; }
  const CArray<CAudioParam*>& getDestinations() const { return m_destinations; }

protected:
  // Writes one value to component 0 of a destination element (its other
  // components keep the values they read as): {group, first, count, mode}
  // of the block, values one per element.
  static void writeDestination(const CParamRecord& destination, const CAudioParamValueBlock& block, int32_t first,
                               int32_t count, const double* values, const CAudioParamChangeContext& context);

private:
  uint8_t m_attached = 0;
  CAudioParamFilterDef* m_definition = nullptr;
  CAudioParamCollector* m_collector = nullptr;
  CArray<CAudioParam*> m_sources;
  CArray<CAudioParam*> m_destinations;
};

} // namespace zel
