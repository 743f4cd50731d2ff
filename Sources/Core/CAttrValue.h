#pragma once
// A named value of an object's attributes or an event's arguments: bool,
// double, int, string, opaque pointer or empty. The value keeps its own
// representation and caches every other one it is read as, so repeated reads
// convert once; storing a new value drops the cached forms.
//
// No lock: a value belongs to the thread that runs its object tree (reads
// write the cache, so even readers must not run at once).

#include <cstdint>

#include "Core/CCheckedObject.h"
#include "Core/CString.h"

namespace zel {

class CAttrValue;
class CError;
class CObject;

// The class setter of one attribute: called with the object and its stored
// value; null on success.
using CAttrSetter = CError* (*)(CObject* object, CAttrValue& value);

class CAttrValue : public CCheckedObject {
public:
  enum Type : uint8_t { kBool = 0, kDouble = 1, kInt = 2, kString = 3, kPointer = 4, kEmpty = 5 };
  enum Flags : uint8_t {
    kHasBool = 1,
    kHasDouble = 2,
    kHasInt = 4,
    kHasString = 8,
    kHasPointer = 16,
    kRepresentations = 31,
    kQueued = 32,         // on its object's pending setter list
    kSetterResolved = 64, // `setter` holds the resolved class setter
    // A string stored as given from outside the data sets (settings, typed
    // text): its braces are never expanded, here or where it is copied.
    // Copies carry the mark; every other store drops it.
    kRawText = 128,
  };

  // The `setter` of a resolved name whose class has no setter for it.
  static CAttrSetter noSetter() { return reinterpret_cast<CAttrSetter>(uintptr_t(1)); }

  CAttrValue* pendingNext = nullptr; // read only while kQueued is set
  CAttrSetter setter = nullptr;      // read only while kSetterResolved is set
  double doubleValue = 0.0;
  void* pointerValue = nullptr;
  int32_t intValue = 0;
  CString textValue;
  uint8_t boolValue = 0;
  uint8_t type = kEmpty;
  uint8_t flags = 0;

  // Empty: no representation, empty text.
  CAttrValue() = default;
  // The type and the representations of the source; the copy is on no
  // pending list and resolves its setter anew (flags 32 and 64 clear).
  CAttrValue(const CAttrValue& other);
  // Takes the source's type and representations; this value's flags 32 and
  // 64 stay as they were.
  CAttrValue& operator=(const CAttrValue& other);

  // Types the text: its plain decimal form of an i32 gives an int, "" empty,
  // "true" and "false" a bool, anything else a string.
  void setFromText(const CString& text);
  void setFromText(const char* text);
  // A string exactly as given, marked raw (kRawText); the empty text too
  // stays a string.
  void setRawText(const CString& text);
  // Typed stores. Only setPointer makes a pointer value; nothing converts to
  // or from it.
  void setInt(int32_t value);
  void setDouble(double value);
  void setPointer(void* value);

  // Reads as a type: the cached form, else the conversion, cached when it
  // succeeds. A value that does not convert gives false, 0.0, 0 or
  // g_emptyString, caches nothing and sets *ok = false.
  bool getBool(bool* ok = nullptr);
  double getDouble(bool* ok = nullptr);
  int32_t getInt(bool* ok = nullptr);
  // The reference stays valid until the value is stored again.
  const CString& getString(bool* ok = nullptr);
  // The pointer of a pointer value; null for every other type.
  void* getPointer() const { return (flags & kHasPointer) ? pointerValue : nullptr; }

private:
  // Sets the type and its one representation flag, keeping flags 32 and 64.
  void setType(Type newType, uint8_t representation) {
    type = newType;
    flags = uint8_t((flags & (kQueued | kSetterResolved)) | representation);
  }
  void copyRepresentations(const CAttrValue& other);
};

// Attribute values by name, in CString::compare order; the map operations are
// those of CTreeMap (Core/CTreeMap.h), where the instance is compiled.
template <class K, class V>
class CTreeMap;
using CAttrMap = CTreeMap<CString, CAttrValue>;

} // namespace zel
