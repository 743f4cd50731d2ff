#pragma once
// A bitmap font ("font"): an image set whose image c is the glyph of
// character code c (each glyph layer's advance is the pen's step to the next
// glyph; its offsets place it from the pen on the baseline), plus four
// metrics in unscaled pixels that place the glyphs on a line:
//
//   u32 font version 1, the image set's own stored form (see CImageSet),
//   then f64 ascent, descent, a third metric nothing draws with, height.
//
// A line is (ascent + descent) high; users multiply the metrics by the
// user-interface scale. An unread font has no glyphs and zero metrics.
//
// Read while the shared root loads, read-only afterwards: [any thread]
// readers draw from it without a lock.

#include <cstdint>

#include "Other/CImageSet.h"

namespace zel {

class CFont : public CImageSet {
public:
  static constexpr uint32_t kTypeCode = uint32_t('f') | uint32_t('o') << 8 | uint32_t('n') << 16 | uint32_t('t') << 24;

  CFont() = default;
  ~CFont() override = default;

  uint32_t getTypeCode() const override { return kTypeCode; }
  [[nodiscard]] CError* readData(CInputStream& stream) override;
  [[nodiscard]] CError* writeData(COutputStream& stream) override;

  // The version, the image set, the metrics. A version other than 1 is an
  // error and reads nothing more; a metric that is not finite or is
  // negative is an error and is not taken. Metrics read before an error
  // stay.
  [[nodiscard]] CError* read(CInputStream& in);
  // Version 1, the image set, the four metrics; the font is not changed.
  [[nodiscard]] CError* write(COutputStream& out) const;

  double ascent = 0.0;
  double descent = 0.0;
  double thirdMetric = 0.0;
  double height = 0.0;
};

} // namespace zel
