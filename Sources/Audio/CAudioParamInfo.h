#pragma once
// The run-time description of a parameter: flags, names, element size, data
// type, one converter and one range per component of an element, state
// names, named switch values and the default values. A definition of the
// shared data builds one (CAudioParamDef); a description also travels as a
// stream of its own to the editor's side, which reads it into a description
// of its own.
//
// A description is filled once, by its definition or by loading, and is then
// read from [any thread] without a lock: nothing in it changes afterwards.

#include <cstdint>

#include "Core/CArray.h"
#include "Core/CError.h"
#include "Core/CString.h"
#include "Core/CStringArray.h"

namespace zel {

class CAudioParamConverter;

// Data type codes of a parameter's values.
enum : uint32_t {
  kAudioParamFloat = 0,
  kAudioParamString = 1, // values are ids of string items
  kAudioParamRaw = 2,    // values are ids of byte-array items
};

class CAudioParamInfo {
public:
  CAudioParamInfo() = default;
  CAudioParamInfo(const CAudioParamInfo&) = delete;
  CAudioParamInfo& operator=(const CAudioParamInfo&) = delete;
  ~CAudioParamInfo() = default;

  // --- reads
  int32_t getElementSize() const { return elementSize; }
  uint32_t getDataType() const { return dataType; }
  bool isSingleGroup() const { return singleGroup != 0; }
  bool isSingleElement() const { return singleElement != 0; }
  bool isGlobal() const { return global != 0; }
  bool isStorable() const { return storable != 0; }
  bool isPersistent() const { return persistent != 0; }
  const CString& getVisualName() const { return visualName; }
  const CString& getName() const { return name; }
  const CString& getRegistryPath() const { return registryPath; }
  const CStringArray& getConverterPaths() const { return converterPaths; }
  // The converter of component k; null for a component the description lacks.
  CAudioParamConverter* getConverter(int32_t k) const { return k >= 0 && k < converters.count ? converters[k] : nullptr; }
  // The range of component k as given (either bound may be the larger); 0.0
  // for a component the description lacks.
  double getMinimum(int32_t k) const { return k >= 0 && k < minimums.count ? minimums[k] : 0.0; }
  double getMaximum(int32_t k) const { return k >= 0 && k < maximums.count ? maximums[k] : 0.0; }
  // Long names and, parallel to them, short names of at most 7 characters.
  const CStringArray& getStateNames() const { return stateNames; }
  const CStringArray& getShortStateNames() const { return shortStateNames; }
  const CArray<double>& getSwitchValues() const { return switchValues; }
  const CStringArray& getSwitchNames() const { return switchNames; }

  // The first switch value when the name equals the first switch name.
  bool getSwitchValue(const CString& switchName, double* value) const;
  // The first switch name when value lies within 0.5 % or 0.005 of the first
  // switch value.
  bool getSwitchName(CString* switchName, double value) const;

  // --- building
  // Resolves every converter path from the global shared root, in component
  // order, into the (emptied) converter array.
  CError* parseConverterNames();
  // One minimum and one maximum per component through each component's
  // limit parsing; string and raw parameters take 0 .. 2^23.
  CError* parseMinMaxValues(const CString& minText, const CString& maxText);

protected:
  friend class CAudioParamDef;

  int32_t elementSize = 0;
  uint32_t dataType = kAudioParamFloat;
  uint8_t singleGroup = 0;
  uint8_t singleElement = 0;
  uint8_t global = 0;
  uint8_t storable = 0;
  uint8_t persistent = 0;
  CString visualName;
  CString name;
  CString registryPath;
  CStringArray converterPaths;
  CArray<CAudioParamConverter*> converters; // live in the shared data; not owned
  CArray<double> maximums;
  CArray<double> minimums;
  CStringArray stateNames;
  CStringArray shortStateNames;
  CArray<double> switchValues;
  CStringArray switchNames;
};

} // namespace zel
