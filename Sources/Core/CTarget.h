#pragma once
// CTarget<T*>: a typed reference by name from an owner object to an object of
// its tree (see Core/CTargetBase.h). Each resolve or get looks the name up
// again and tests the class: none for T = CObject, a checked cross-conversion
// for a mix-in interface beside CObject, a checked down-conversion otherwise.
// An object of another class counts as missing.
//
// Use: construct; init; optionally set `required`; listen; get (where the
// target is then used) and resolve (where it is only tested or passed on) as
// often as needed; init again to re-point it; destroy.

#include "Core/CObject.h"
#include "Core/CTargetBase.h"

namespace zel {

template <class P>
class CTarget;

template <class T>
class CTarget<T*> : public CTargetBase {
public:
  // The target, or null when it is missing or of another class. Logs a
  // missing target when required.
  T* resolve() { return static_cast<T*>(resolveTarget(kConversion)); }
  // resolve, logging "NULL pointer usage detected!" with the owner and the
  // name when there is no target.
  T* get() { return static_cast<T*>(getTarget(kConversion)); }

private:
  static void* fromObject(CObject* object) { return objectAs<T>(object); }
  static CObject* toObject(void* target) { return asObject<T>(static_cast<T*>(target)); }
  static constexpr CConversion kConversion{&fromObject, &toObject};
};

} // namespace zel
