#pragma once
// The values of one parameter: groups of elements, each element a fixed
// number of double components, per-element defaults and, for string and raw
// parameters, the owned items that the values name by id. Value arrays come
// from the pools and grow in place; the first group slots and defaults sit
// inside the storage.
//
// Read rule: component k of element e of group g is the stored value when g
// and e exist; otherwise component k of default element e, or of default
// element 0 when e lies beyond the defaults (0.0 without defaults).
//
// An unformatted storage ignores every block but a group-9999 block; a
// storage becomes formatted through setFormat, a group-9999 block or
// parseDefValues and stays formatted.
//
// No lock: every member runs on [any thread] for a storage that thread owns
// (a parameter guards its storages with its own lock).

#include <cstdint>

#include "Audio/CAudioParamData.h"
#include "Audio/CAudioParamFormat.h"
#include "Core/CArray.h"
#include "Core/CCheckedObject.h"

namespace zel {

class CAudioParamValueBlock;
class CAudioParamValueParser;
class CError;
class CInputStream;
class COutputStream;
class CString;

class CAudioParamStorage : public CCheckedObject {
public:
  // Values one group may hold, so that every byte size fits 31 bits; blocks
  // reaching beyond are ignored.
  static constexpr int64_t kMaxGroupValues = INT32_MAX / 8;
  // Groups a parameter may have: a plug-in has at most eight. A stream
  // giving more is refused.
  static constexpr uint32_t kMaxGroups = 8;

  CAudioParamStorage() = default;
  CAudioParamStorage(const CAudioParamStorage&) = delete;
  CAudioParamStorage& operator=(const CAudioParamStorage&) = delete;
  ~CAudioParamStorage();

  // Deletes every group, item and default, resets the id counter, takes the
  // format and becomes formatted.
  void setFormat(const CAudioParamFormat& newFormat);
  // Deletes every group, item and default and resets the id counter; the
  // format stays.
  void clear();
  // Replaces the defaults by n values; string and raw ids become ids of
  // copies of source's items in this storage's data.
  void setDefaults(const double* values, int32_t n, const CAudioParamData& source);
  // Grows with empty groups or deletes the groups from n on, last first,
  // with the items they name.
  void setGroupCount(int32_t n);
  // Writes a block (see CAudioParamValueBlock); a block of another format,
  // or any but a group-9999 block on an unformatted storage, is ignored.
  void applyValues(const CAudioParamValueBlock& block);
  // Whether applyValues(block) would leave every value and element count
  // as it is: a float block on this format inside an existing group, its
  // values bit for bit the ones there. Any other block (a re-format, string
  // or raw items, growth or truncation) counts as a change.
  bool isUnchangedBy(const CAudioParamValueBlock& block) const;
  // Whether applyValues(block) only overwrites values in place: a float
  // block on this format inside an existing group, keeping its element
  // count. Its values then start at getWrittenValues(block).
  bool isWrittenInPlaceBy(const CAudioParamValueBlock& block) const;
  double* getWrittenValues(const CAudioParamValueBlock& block) const;
  // Clamps component k of every element between minimums[k] and
  // maximums[k], whichever order they come in.
  void clampValues(const double* minimums, const double* maximums);
  // Takes the format and fills the storage from a "def-values" text: ';'
  // ends an element and a group, ',' an element, ' ' a component when the
  // element size is 2 or more; the end acts as ';'. Float tokens go through
  // parser (plain number parsing without one). The defaults become group
  // 0's values. After an error the storage is cleared.
  [[nodiscard]] CError* parseDefValues(const CString& text, const CAudioParamFormat& newFormat, const CAudioParamValueParser* parser);
  // Makes the defaults a copy of group 0's values, naming the same items;
  // no defaults without a group.
  void takeGroupAsDefaults();

  // Storage stream, version 1: element size, data type, group count, then
  // float: per group its element count and values; string/raw: a data-item
  // stream of the named items renumbered from 1, then per group its element
  // count and item ids. group -1 writes every group, another index that
  // existing group alone.
  [[nodiscard]] CError* save(COutputStream& out, int32_t group) const;
  // Replaces every group by the stream's (a single saved group arrives as
  // group 0) and the items the old values named by copies of the stream's.
  // More than kMaxGroups groups are refused. A failed load leaves the
  // storage as it was.
  [[nodiscard]] CError* load(CInputStream& in);

  double getValue(int32_t group, int32_t element, int32_t component) const;
  int32_t getGroupCount() const { return groupValues.count; }
  // 0 for a group that does not exist.
  int32_t getElementCount(int32_t group) const {
    return group >= 0 && group < getGroupCount() ? groupCounts[group] : 0;
  }
  // Null for a group without values.
  const double* getGroupValues(int32_t group) const;
  int32_t getDefaultElementCount() const;

  CAudioParamFormat format;
  uint8_t formatted = 0;
  CAudioParamData data;
  CArray<double*> groupValues;  // one pool block per group, null when empty
  CArray<int32_t> groupCounts;  // elements per group
  CArray<int32_t> groupCapacity;  // values each group's block holds, whatever the format
  CArray<double> defaults;

private:
  // Grows group g's array to hold n elements (its count stays).
  void reserveElements(int32_t g, int32_t n);
  // Deletes the item an id value names, unless a default names it too.
  void dropItem(double idValue);
  void dropItems(const double* values, int64_t n);
  // Component k of default element e.
  double defaultValue(int32_t e, int32_t k) const;
  // Removed groups keep their blocks as spares for the next groups (up to
  // kMaxSpares), so the audio side's copy, replaced whole by every restore,
  // reuses its blocks instead of going back to the pools; release frees them.
  void deleteGroups(bool keepSpares = true);
  void removeLastGroup(bool keepSpare);
  void releaseSpares();
  void deleteDefaults();

  static constexpr int32_t kMaxSpares = 16;
  CArray<double*> spareValues;
  CArray<int32_t> spareCapacity;
  [[nodiscard]] CError* storeDefValue(int32_t group, int32_t element, int32_t component, const CString& token,
                        const CAudioParamValueParser* parser);
};

} // namespace zel
