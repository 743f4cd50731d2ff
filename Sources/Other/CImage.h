#pragma once
// One picture of an image set: a stack of layers drawn in order (layer 0
// first), each tinted with the colour of its own slot. The image owns its
// layers. Filled while its set is read, read-only afterwards.

#include <cstdint>

#include "Core/CArray.h"
#include "Core/CCheckedObject.h"
#include "Core/CError.h"

namespace zel {

class CImageLayer;
class CInputStream;
class COutputStream;

class CImage : public CCheckedObject {
public:
  CImage() = default;
  CImage(const CImage&) = delete;
  CImage& operator=(const CImage&) = delete;
  // Deletes the layers, the first first.
  virtual ~CImage();

  // Deletes the layers; the count becomes 0.
  void clear();
  // Replaces the layers: the i16 count (negative reads as none), then the
  // layer records, stopping at the first error (the layers read stay). A
  // count the bytes left cannot hold is refused before anything is made.
  [[nodiscard]] CError* read(CInputStream& in);
  // The i16 count and every layer.
  [[nodiscard]] CError* write(COutputStream& out) const;

  CArray<CImageLayer*> layers;
};

} // namespace zel
