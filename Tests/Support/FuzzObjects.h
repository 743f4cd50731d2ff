#pragma once
// Object trees and inputs of the fuzz targets. Header-only, so that the fuzz
// targets, which link none of the test support, can use it.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <initializer_list>
#include <utility>

#include "Core/CError.h"
#include "Core/CObject.h"

namespace zel::test {

// Ends the run at once when a fuzz target's claim fails.
inline void fuzzCheck(bool ok) {
  if (!ok) std::abort();
}

// Prints the error and ends the run when there is one.
inline void endOnError(CError* e) {
  if (!e) return;
  printError(e);
  std::abort();
}

// A fresh global shared root, so that the objects made while it exists stay
// writable.
inline CObject* newFuzzSharedRoot() {
  CObject* shared = CObject::create();
  shared->setupNew(nullptr);
  g_sharedRoot = shared;
  return shared;
}

using FuzzAttributes = std::initializer_list<std::pair<const char*, const char*>>;

// A child of that tag under parent with the attributes (then the extra ones),
// fully initialised; any error ends the run.
inline CObject* addInitialisedWith(CObject* parent, const char* tag, const char* name, FuzzAttributes attributes,
                                   FuzzAttributes extra) {
  CObject* child = nullptr;
  fuzzCheck(parent->addChild(&child, CString(tag), CString(name), 0) == nullptr);
  for (FuzzAttributes list : {attributes, extra})
    for (const auto& [key, value] : list) fuzzCheck(child->setAttribute(CString(key), CString(value), 1) == nullptr);
  CError* e = child->init();
  if (!e) e = child->initAttributes();
  if (!e) e = child->initChilds();
  endOnError(e);
  return child;
}
inline CObject* addInitialised(CObject* parent, const char* tag, const char* name, FuzzAttributes attributes) {
  return addInitialisedWith(parent, tag, name, attributes, {});
}

// A fresh shared root (made g_sharedRoot) with the real and text converters
// under "audio.paramcvt" and an "audio.modMain" holding the float parameter
// "gain" (two groups of defaults, 0 to 10, storable); returns "modMain" for
// the caller's further definitions.
inline CObject* newFuzzParamDefs() {
  CObject* shared = newFuzzSharedRoot();
  CObject* audio = addInitialised(shared, "core:object", "audio", {});
  CObject* converters = addInitialised(audio, "core:object", "paramcvt", {});
  addInitialised(converters, "audio:cvt-real", "real", {});
  addInitialised(converters, "audio:cvt-text", "text", {});
  CObject* defs = addInitialised(audio, "core:object", "modMain", {});
  addInitialised(defs, "audio:param", "gain",
                 {{"element-size", "1"}, {"converter", "audio.paramcvt.real"}, {"min-values", "0"},
                  {"max-values", "10"}, {"def-values", "1;2"}, {"is-storable", "true"}});
  return defs;
}

// Calls run(bytes, size) for each piece of the input: a u16 byte length,
// then that many bytes (fewer at the end of the input).
template <class Run>
void forEachPiece(const uint8_t* data, size_t size, Run run) {
  size_t at = 0;
  while (at + 2 <= size) {
    const size_t length = size_t(data[at]) | size_t(data[at + 1]) << 8;
    at += 2;
    const size_t take = length < size - at ? length : size - at;
    run(data + at, int32_t(take));
    at += take;
  }
}

} // namespace zel::test
