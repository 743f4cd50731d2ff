#pragma once
// Loading data sets in tests: text compiled as the build compiles it, bytes
// loaded as an embedded resource (in place) or as a file (through a stream),
// run-time templates instantiated as typed creation does, and the resource
// tables that the build embeds.

#include <cstdint>
#include <string>
#include <vector>

#include "Core/CError.h"
#include "Core/CObject.h"

namespace zel::test {

// The compiled form of a data set's text; fails the test on a compile error.
std::vector<uint8_t> compileText(const std::string& xml);

// Loads compiled bytes into object. inPlace reads them where they lie, as from
// an embedded resource (the bytes must outlive the templates made from
// them); otherwise they are read through a stream and copied, as from a file.
[[nodiscard]] CError* loadBytes(CObject* object, const std::vector<uint8_t>& bytes, bool inPlace, uint8_t initRoot = 1);

// Creates an instance of the run-time template `tag` under parent through
// typed creation, without the template check.
[[nodiscard]] CError* instantiate(CObject* parent, const char* tag, const char* name, CAttrMap* pending, CObject** out);

// Enters the library's and the tests' embedded resource tables into the
// resource map, once per process.
void ensureResourceMap();

// Makes an object the global shared root while it lives, so that the objects
// loaded meanwhile stay writable.
class SharedRootScope {
public:
  explicit SharedRootScope(CObject* root);
  ~SharedRootScope();
  SharedRootScope(const SharedRootScope&) = delete;
  SharedRootScope& operator=(const SharedRootScope&) = delete;

private:
  CObject* m_previous;
};

} // namespace zel::test
