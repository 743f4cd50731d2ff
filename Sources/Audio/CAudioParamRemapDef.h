#pragma once
// "audio:param-remap": renames parameters of a process definition. Every old
// name becomes an alias of its new name, so that several processes share one
// parameter; the process side resolves both names against the process and
// enters the pairs into the collector's name remaps, in the order read here.
//
// Pairs come from "orig" and "new", then from the "value" texts of the
// "content" children: "old=new" pairs ended by ';' (blanks around '=' are
// trimmed) or, in a text without ';', separated by blanks.
//
// Built once with the shared data, then read from [any thread].

#include "Core/CObject.h"
#include "Core/CStringArray.h"

namespace zel {

class CAudioParamRemapDef : public CObject {
public:
  // Reads the pairs; a malformed pair or no pair at all is an error.
  [[nodiscard]] CError* initChilds() override;

  int32_t getCount() const { return oldNames.count; }
  const CString& getOldName(int32_t i) const { return *oldNames[i]; }
  const CString& getNewName(int32_t i) const { return *newNames[i]; }

protected:
  ~CAudioParamRemapDef() override = default;

private:
  // Appends the pairs of one "value" text.
  [[nodiscard]] CError* addPairs(const CString& text);

  // Parallel: entry i renames oldNames[i] to newNames[i].
  CStringArray oldNames;
  CStringArray newNames;
};

} // namespace zel
