#pragma once
// The text of an attribute while its references in braces are expanded. Each
// round takes the last "{" and the first "}" after it, so nested references
// expand from the inside out and a replacement holding a reference is
// expanded again. Text inserted from a raw value (text from outside the data
// sets: settings, typed text) is left out of every later search, so that its
// braces are never taken for references.
//
// Used on the thread that owns the object being set.

#include <cstdint>

#include "Core/CArray.h"
#include "Core/CCheckedObject.h"
#include "Core/CString.h"

namespace zel {

class CAttrExpansion : public CCheckedObject {
public:
  explicit CAttrExpansion(const CString& text) : text(text) {}

  // Whether the text holds a "{" followed later by a "}": the only texts
  // that expansion can change.
  static bool mayHaveReference(const CString& text);

  // The last "{" outside raw text and the first "}" after it outside raw
  // text; false when there is no such pair.
  bool findReference(int32_t& open, int32_t& close) const;
  // Replaces the characters from open to close (both braces included).
  // Raw replacement text is never searched again.
  void replace(int32_t open, int32_t close, const CString& replacement, bool raw);

  const CString& getText() const { return text; }

private:
  struct CRange {
    int32_t start;
    int32_t end; // one past the last character
  };

  CString text;
  CArray<CRange> rawRanges; // disjoint, in text order
};

} // namespace zel
