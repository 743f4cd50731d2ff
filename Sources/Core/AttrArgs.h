#pragma once
// Reading an event's arguments by name: a missing argument, or one that does
// not convert, reads as false, 0, 0.0 or the empty text.
//
// [any thread] On maps the caller owns.

#include "Core/CAttrValue.h"
#include "Core/CTreeMap.h"

namespace zel {

inline CAttrValue* argValue(CAttrMap& args, const char* name) {
  auto* node = args.find(CString(name));
  return node ? &node->value : nullptr;
}

inline bool argBool(CAttrMap& args, const char* name) {
  CAttrValue* v = argValue(args, name);
  return v ? v->getBool() : false;
}

inline int32_t argInt(CAttrMap& args, const char* name) {
  CAttrValue* v = argValue(args, name);
  return v ? v->getInt() : 0;
}

inline double argDouble(CAttrMap& args, const char* name) {
  CAttrValue* v = argValue(args, name);
  return v ? v->getDouble() : 0.0;
}

inline CString argText(CAttrMap& args, const char* name) {
  CAttrValue* v = argValue(args, name);
  return v ? CString(v->getString()) : CString();
}

} // namespace zel
