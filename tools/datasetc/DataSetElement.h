#pragma once

#include <string>
#include <vector>

namespace zel::tools {

struct DataSetAttribute {
  std::string name;
  std::string value;

  bool operator==(const DataSetAttribute&) const = default;
};

// One record of a data set as the tools see it: an element, or a run-time
// template whose body root holds the attributes and children. `tag` and `name`
// are what the parent's child list says of it; the document root has no name
// and its tag is the document tag (empty in every data set we write).
struct DataSetElement {
  std::string tag;
  std::string name;
  bool isTemplate = false;
  std::string creator; // the tag a template's instances are created under
  std::vector<DataSetAttribute> attributes;
  std::vector<DataSetElement> children;

  bool operator==(const DataSetElement&) const = default;
};

// Deepest nesting of records the tools accept, the document root being level 1.
// Far beyond any data set we write; it keeps the recursive walks off the end of
// the stack when the input is hostile.
inline constexpr int kMaxDataSetNesting = 256;

} // namespace zel::tools
