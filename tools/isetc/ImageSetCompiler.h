#pragma once
// The image-set compiler behind zel_isetc: an image set's text source
// (Gfx/Imagesets/<name>.xml) drawn into raw layers of scale 2.0 and written
// with the library's CImageSet writer.
//
// <imageset>
//   <range name="Knob">                 <!-- the images inside, first to last -->
//     <image>                           <!-- the next slot, or slot="n" beyond -->
//       <layer color="0" format="2" x="-24" y="-24" width="48" height="48">
//         <ellipse cx="0" cy="0" r="20" shade="200" shade2="90" gradient="0 -20 0 20"/>
//       </layer>
//     </image>
//   </range>
//   <range name="Alias" first="0" last="0"/>   <!-- a range by numbers -->
//   <frames count="64"> <image>...</image> </frames>   <!-- t = 0 .. 1 -->
//   <frame9 size="8" center="2"> <layer .../> </frame9> <!-- the nine frame pieces -->
// </imageset>
//
// Numbers are in layer pixels (scale 2.0, two per unit); "a..b" is a + (b - a) t,
// t running from 0 to 1 over the images of <frames> (0 elsewhere). Shape
// coordinates are relative to the drawing position: pixel (0, 0) of a layer
// lies at (x, y). A layer's `rotate` (degrees clockwise about pivot-x,
// pivot-y) turns its shapes; `autocrop` cuts it to its visible pixels.
//
// Layer: color (slot 0-2), format (2 shade and alpha, 4 colour and alpha),
// x, y, width, height, extra-width, extra-height, anchors, fill (shade;
// -1 derives it), rotate, pivot-x, pivot-y, autocrop.
// Shapes, painted over what is there in order: rect (x y width height
// radius), ellipse (cx cy r | rx ry), ring (cx cy r inner), arc (cx cy r
// width from to: degrees counter-clockwise from 3 o'clock), path (d: M L H V
// Q C Z), line (points="x,y x,y ..." width; round caps and joins), text
// (face size x y, the content on the baseline). Paint: shade / color
// ("#rrggbb"), with shade2 / color2 and gradient="x1 y1 x2 y2" or
// radial="cx cy r"; opacity (and opacity2 along the gradient); mode="erase" cuts instead; fill-rule="evenodd".
// Effects: blur (radius: three box passes), noise (seed, amount: shade or
// colour jitter, the same every build).
// <frame9 size="s" center="c">: its layers are drawn on a canvas of
// (2s + c) pixels square and cut into the frame's nine pieces, images
// 0 bottom edge, 1 left edge, 2 right edge, 3 top edge, 4 bottom-left,
// 5 bottom-right, 6 top-left, 7 top-right corner, 8 centre.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zel::tools {

// The image-set resource's bytes; typefaces for text are read from faceDir.
// Errors throw ToolError naming sourceName and the line.
std::vector<uint8_t> compileImageSet(const std::string& sourceName, std::string_view xml, const std::string& faceDir);

} // namespace zel::tools
