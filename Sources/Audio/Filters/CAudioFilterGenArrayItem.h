#pragma once
// "audio:fltgen-array-item": names the generator of one index of its parent
// array: "fltgen" is its path, "index" its index.

#include "Audio/Filters/CAudioFilterGen.h"

namespace zel {

class CAudioFilterGenArrayItem : public CObject {
public:
  CAudioFilterGenArrayItem() = default;

  // Base init; the parent must be an array; "fltgen" (required) and "index".
  [[nodiscard]] CError* init() override;

  CAudioFilterGen* getGen() const { return m_gen; }
  int32_t getIndex() const { return m_index; }

protected:
  ~CAudioFilterGenArrayItem() override = default;

private:
  CAudioFilterGen* m_gen = nullptr; // in the object tree, not owned
  int32_t m_index = 0;
};

} // namespace zel
