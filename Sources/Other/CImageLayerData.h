#pragma once
// The header and pixel block of one image layer. The block is either raw (a
// grid of width x height pixels of format bytes each) or coded (run-length
// rows, what the blitter draws); `coded` says which.
//
// Raw pixels: format 1 alpha; format 2 shade index, alpha; format 4 blue,
// green, red, alpha.
//
// Coded block: u16 row count, one i32 per row (the offset of the row's first
// run from the block start, 0 for a row with nothing visible), then the runs.
// A run is a header (one byte up to 31 pixels; two bytes, little-endian,
// with bit 2 set, from 32 to 8,191), count = header >> 3, kind = header & 3:
// 0 transparent (no data), 1 blended (count x format bytes: alpha; index,
// alpha; red, green, blue, alpha), 2 opaque (count x the opaque size: none,
// index, red, green, blue, 255), 3 one opaque pixel repeated. A row's runs
// cover the width exactly; nothing marks its end.
//
// The block is borrowed (inside an image set's unpacked content, which
// outlives the layer) or the layer's own buffer. Layers are filled while
// their set is read and read-only afterwards: [any thread] for readers, the
// set's owner changes them.

#include <cstdint>

#include "Core/CByteBuffer.h"
#include "Core/CCheckedObject.h"
#include "Core/CError.h"

namespace zel {

class CInputStream;
class COutputStream;

class CImageLayerData : public CCheckedObject {
public:
  // The layer record's fixed part from the scale on: 35 bytes of header,
  // then the u32 block length.
  static constexpr int32_t kHeaderBytes = 35;
  // Longest run of a coded row.
  static constexpr int32_t kMaxRun = 8191;
  // What a coded row stores for one opaque pixel of each format.
  static constexpr int32_t opaqueBytes(int32_t format) { return format == 1 ? 0 : format == 2 ? 1 : 4; }

  CImageLayerData() = default;
  CImageLayerData(const CImageLayerData&) = delete;
  CImageLayerData& operator=(const CImageLayerData&) = delete;

  // The defaults below; the own pixels go and a borrowed block is forgotten.
  void reset();

  // The record from the scale on. A stream that lends its bytes in place
  // (an image set's content) lends the block too; any other stream's block
  // is copied into the own buffer. Nothing is checked beyond what the bytes
  // hold: see checkStored.
  [[nodiscard]] CError* read(CInputStream& in);
  [[nodiscard]] CError* write(COutputStream& out) const;

  // Refuses what drawing cannot take from a stored layer: negative sizes, a
  // format other than 1, 2, 4, a scale not finite and above 0, a raw block
  // not width x height x format bytes, coded rows that do not cover the
  // width exactly inside the block. image and layer name it in the message.
  [[nodiscard]] CError* checkStored(int32_t image, int32_t layer) const;
  // Whether a coded block of this header's size is well formed.
  bool codedBlockValid(const uint8_t* block, uint32_t size) const;

  // The pixel block, borrowed or own.
  const uint8_t* pixelData() const { return borrowed ? borrowed : ownPixels.getData(); }
  uint32_t pixelSize() const { return borrowed ? borrowedSize : ownPixels.getSize(); }

  double scale = 1.0;
  double inverseScale = 1.0;
  int32_t width = 0;
  int32_t height = 0;
  int32_t xOffset = 0;
  int32_t yOffset = 0;
  int32_t extraWidth = 0;
  int32_t extraHeight = 0;
  int32_t anchorFlags = 0;
  int32_t fillShade = 128;
  double advance = 0.0;
  int32_t format = 1;
  uint8_t coded = 0;
  CByteBuffer ownPixels;
  // A block inside an image set's content, or null.
  const uint8_t* borrowed = nullptr;
  uint32_t borrowedSize = 0;
};

} // namespace zel
