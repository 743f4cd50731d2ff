#pragma once
// Small image sets of the knob's three layouts (40 x 40 alpha layers of
// discs, rings and dots at the value's angle), for drawing tests.

namespace zel {
class CImageSet;
}

namespace zel::test {

// Plain: range "strip", eleven frames of three layers.
void plainSet(CImageSet& set);
// Layered: "BG", "Hairlines", "HairlineZero", "ColorHover", "Base", "LED",
// "Color", "Indicator".
void layeredSet(CImageSet& set);
// Toothed: "KnobStatic", "KnobTeeth", "KnobPointer", "KnobStaticColor",
// "KnobLight".
void toothedSet(CImageSet& set);

} // namespace zel::test
