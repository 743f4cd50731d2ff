#pragma once
// The run-time description of a parameter: flags, names, element size, data
// type, one converter and one range per component of an element, state
// names, named switch values and the default values. A definition of the
// shared data builds one (CAudioParamDef); a description also travels as a
// stream of its own to the editor's side, which reads it into a description
// of its own (loadInto).
//
// A description is filled once, by its definition or by loading, and is then
// read from [any thread] without a lock: nothing in it changes afterwards.

#include <cstdint>

#include "Audio/CAudioParamFormat.h"
#include "Audio/CAudioParamStorage.h"
#include "Audio/CAudioParamValueParser.h"
#include "Core/CArray.h"
#include "Core/CError.h"
#include "Core/COwned.h"
#include "Core/CString.h"
#include "Core/CStringArray.h"

namespace zel {

class CAudioParamConverter;
class CInputStream;
class COutputStream;

class CAudioParamInfo : public CAudioParamValueParser {
public:
  // Version of the description stream.
  static constexpr uint32_t kStreamVersion = 1;
  // The range of string and raw parameters, whose values are item ids.
  static constexpr double kItemIdLimit = 8388608.0; // 2^23
  // Short state names keep at most this many characters.
  static constexpr int32_t kShortNameLength = 7;

  CAudioParamInfo() = default;
  CAudioParamInfo(const CAudioParamInfo&) = delete;
  CAudioParamInfo& operator=(const CAudioParamInfo&) = delete;
  virtual ~CAudioParamInfo() = default;

  // --- reads: [any thread] once the description is built
  int32_t getElementSize() const { return elementSize; }
  uint32_t getDataType() const { return dataType; }
  bool isSingleGroup() const { return singleGroup != 0; }
  bool isSingleElement() const { return singleElement != 0; }
  bool isGlobal() const { return global != 0; }
  bool isStorable() const { return storable != 0; }
  bool isPersistent() const { return persistent != 0; }
  // The format of the parameter's value storages.
  CAudioParamFormat getFormat() const { return {elementSize, dataType, singleGroup, singleElement}; }
  // The name shown to the user.
  const CString& getVisualName() const { return visualName; }
  // The full name of the definition.
  const CString& getName() const { return name; }
  // The registry whose program the parameter selects; empty for none.
  const CString& getRegistryPath() const { return registryPath; }
  const CStringArray& getConverterPaths() const { return converterPaths; }
  // The converter of component k; null for a component the description lacks.
  CAudioParamConverter* getConverter(int32_t k) const { return k >= 0 && k < converters.count ? converters[k] : nullptr; }
  // The range of component k as given (either bound may be the larger); 0.0
  // for a component the description lacks.
  double getMinimum(int32_t k) const { return k >= 0 && k < minimums.count ? minimums[k] : 0.0; }
  double getMaximum(int32_t k) const { return k >= 0 && k < maximums.count ? maximums[k] : 0.0; }
  const CArray<double>& getMinimums() const { return minimums; }
  const CArray<double>& getMaximums() const { return maximums; }
  // Long names and, parallel to them, short names of at most 7 characters.
  const CStringArray& getStateNames() const { return stateNames; }
  const CStringArray& getShortStateNames() const { return shortStateNames; }
  const CArray<double>& getSwitchValues() const { return switchValues; }
  const CStringArray& getSwitchNames() const { return switchNames; }
  // The default values: group 0 holds the default elements, which are also
  // the storage's defaults.
  const CAudioParamStorage& getDefaults() const { return defaults; }

  // The first switch value when the name equals the first switch name.
  bool getSwitchValue(const CString& switchName, double* value) const;
  // The first switch name when value lies within 0.5 % or 0.005 of the first
  // switch value.
  bool getSwitchName(CString* switchName, double value) const;

  // [any thread] The text of element index for user-facing names (channel groups): the
  // converter of component 0 applied to component 0 of that element of group
  // 0 of values, else of the default element index, else of the first
  // default. Without a description the decimal number index + 1.
  static CString formatElementValue(const CAudioParamInfo* info, const CAudioParamStorage* values, int32_t index);

  // --- building
  // Resolves every converter path from the global shared root, in component
  // order, into the converter array.
  [[nodiscard]] CError* parseConverterNames();
  // One minimum and one maximum per component through each component's
  // limit parsing; string and raw parameters take 0 .. 2^23.
  [[nodiscard]] CError* parseMinMaxValues(const CString& minText, const CString& maxText);
  // Fills both state-name arrays from a "state-names" text: parts at ';',
  // each a long name or "long|short"; or, after '@', the first bank of the
  // bank-list item of that name in the local store ("@name") or the global
  // store ("@/name"), one state per preset.
  [[nodiscard]] CError* parseStateNames(const CString& text);
  // The default-values grammar's conversion: component k's converter.
  bool parseDefValue(int32_t component, const CString& text, double& value) const override;

  // --- the description stream
  [[nodiscard]] CError* save(COutputStream& out) const;
  // Reads a description stream into this description; after an error it is
  // partly filled.
  [[nodiscard]] CError* load(CInputStream& in);
  // Loads into the owner's description, made first when the owner is empty;
  // on failure the owner is left empty.
  [[nodiscard]] static CError* loadInto(COwned<CAudioParamInfo>& owner, CInputStream& in);
  // A copy of info into the owner's description through the description
  // stream (descriptions are not copyable); on failure the owner is left
  // empty.
  [[nodiscard]] static CError* copyInto(COwned<CAudioParamInfo>& owner, const CAudioParamInfo& info);

protected:
  friend class CAudioParamDef;

  // Appends one state: the long name trimmed, the short name its first 7
  // characters (or those of the trimmed second piece when there is one).
  void addState(const CStringArray& pieces);
  // The states of the presets of the first bank of a bank-list item.
  [[nodiscard]] CError* readBankStates(const CString& text);

  int32_t elementSize = 0;
  uint32_t dataType = 0;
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
  CAudioParamStorage defaults;
};

} // namespace zel
