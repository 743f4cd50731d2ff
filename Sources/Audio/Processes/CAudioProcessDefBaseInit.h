#pragma once
// The parameter side of a process definition: its initChilds sorts the
// definition's children into allocations (by "index"; a later one replaces
// an earlier one), renames, shared storages, parameter filters and parameter
// definitions, also one level deep inside plain "core:object" groups (a
// group g makes the relative names ".g.x"). A relative name is empty or
// begins with '.', and follows a process full name to make a full parameter
// name.
//
// The records point at children of the definition, which the object tree
// owns. Built once with the shared data, then read from [any thread].

#include <cstdint>

#include "Core/CArray.h"
#include "Core/CObject.h"
#include "Core/CTreeMap.h"

namespace zel {

class CAudioParamAllocDef;
class CAudioParamCollector;
class CAudioParamDef;
class CAudioParamFilterDef;
class CAudioParamRemapDef;
class CAudioParamSharedStorage;

// The full name that a name written in a definition denotes against a
// process full name: a leading '/' makes it absolute, each leading '^'
// climbs one level of base, anything else follows a '.'. [any thread]
CString resolveRelativeName(const CString& name, const CString& base);

class CAudioProcessDefBaseInit : public CObject {
public:
  template <class T>
  struct CNamedRecord : CCheckedObject {
    T* object;
    CString relativeName;
  };
  using CSharedStorageRecord = CNamedRecord<CAudioParamSharedStorage>;
  using CFilterRecord = CNamedRecord<CAudioParamFilterDef>;
  using CParamRecord = CNamedRecord<CAudioParamDef>;

  [[nodiscard]] CError* initChilds() override;

  // [any thread] Registers the definition's parameters for one process:
  // every persistent, storable or global parameter definition whose full
  // name the collector does not rename gets its parameter (created on the
  // first request) and its description; then every shared storage mirrors
  // its parameter into its store.
  void registerParams(const CString& fullName, CAudioParamCollector* collector) const;

  const CTreeMap<int32_t, CAudioParamAllocDef*>& getAllocations() const { return m_allocations; }
  const CArray<CAudioParamRemapDef*>& getRemaps() const { return m_remaps; }
  const CArray<CSharedStorageRecord*>& getSharedStorages() const { return m_sharedStorages; }
  const CArray<CFilterRecord*>& getFilterDefs() const { return m_filterDefs; }
  const CArray<CParamRecord*>& getParamDefs() const { return m_paramDefs; }

  // Whether a parameter definition makes the collector hold its parameter.
  static bool registersParam(const CAudioParamDef* definition);

protected:
  ~CAudioProcessDefBaseInit() override;

private:
  // Collects one child of a group, or of the definition itself (empty
  // prefix); false when the child is of none of the collected classes.
  bool collectNamed(CObject* child, const CString& prefix);

  CTreeMap<int32_t, CAudioParamAllocDef*> m_allocations;
  CArray<CAudioParamRemapDef*> m_remaps;
  CArray<CSharedStorageRecord*> m_sharedStorages;
  CArray<CFilterRecord*> m_filterDefs;
  CArray<CParamRecord*> m_paramDefs;
};

} // namespace zel
