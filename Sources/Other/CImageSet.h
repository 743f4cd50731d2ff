#pragma once
// A numbered collection of images (slots may be empty) with named ranges of
// image numbers, loaded from an image-set resource or file ("imgs"):
//
//   u32 version 1, then one QPAK block (id 0, at most 64 MiB unpacked):
//   u32 range count, per range: string name, u32 first, u32 last (inclusive);
//   u32 image count, per image: u32 slot, i16 layer count, the layers:
//   i16 colour slot, f64 scale, i16 width, height, x offset, y offset, extra
//   width, extra height, anchor flags, fill shade, f64 advance, i16 format,
//   u8 coded, u32 block length, the pixel block (CImageLayerData).
//
// The set keeps the unpacked content: read layers borrow their blocks from
// it, so loading copies no pixels. The set owns its images and the content;
// images go before the content, so no borrowed block outlives it.
//
// Read on the owner's thread while the object tree is built; afterwards
// read-only ([any thread], the paint jobs draw from it) until it is read
// again, which must not happen while a paint pass may use it.

#include <cstdint>

#include "Core/CArray.h"
#include "Core/CByteBuffer.h"
#include "Core/CDataSet.h"
#include "Core/CTreeMap.h"

namespace zel {

class CImage;

class CImageSet : public CDataSet {
public:
  struct Range {
    int32_t first = 0;
    int32_t last = -1;
  };

  // Highest slot a set takes: fonts index glyphs by code point.
  static constexpr uint32_t kMaxSlot = 0x10FFFF;
  // Most unpacked content a set takes.
  static constexpr uint32_t kMaxContent = 64u << 20;
  static constexpr uint32_t kTypeCode = uint32_t('i') | uint32_t('m') << 8 | uint32_t('g') << 16 | uint32_t('s') << 24;

  CImageSet() = default;
  ~CImageSet() override;

  uint32_t getTypeCode() const override { return kTypeCode; }
  [[nodiscard]] CError* readData(CInputStream& stream) override;
  [[nodiscard]] CError* writeData(COutputStream& stream) override;

  // Replaces everything with the set read from the stream. A version other
  // than 1, a slot above kMaxSlot, counts the content cannot hold and layers
  // drawing cannot take are errors; reading stops at the first error and
  // keeps the ranges and images read before it.
  [[nodiscard]] CError* read(CInputStream& in);
  // Version 1 and the content as one QPAK block; the set is not changed.
  [[nodiscard]] CError* write(COutputStream& out) const;

  // Stores the image at the slot (growing the array, new slots empty),
  // deleting the one there before; takes the image.
  void setImage(int32_t slot, CImage* image);
  // Deletes every image, last slot first, and empties the ranges.
  void clear();
  // [any thread] The first index of the named range. 0 for a name the set
  // lacks: an empty name quietly, any other with the log line
  // "Range not found <name>".
  int32_t findRange(const CString& name) const;
  // [any thread] The image at n when it exists and has layers, else null.
  CImage* getImage(int32_t n) const;

  CArray<CImage*> images;
  CTreeMap<CString, Range> ranges;
  // Unpacked content of the last read.
  CByteBuffer content;
};

} // namespace zel
