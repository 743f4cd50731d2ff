#pragma once
// Pictures for a person to review: tests named ...Snapshot write what they
// drew as PNG files into snapshots/ in the build folder
// (build/test/snapshots/). Nothing compares them; a reviewed picture worth
// pinning becomes a small table of pixel values in the test.

#include <cstdint>
#include <string>

namespace zel::test {

// Writes width x height pixels of 4 bytes (R, G, B, then a byte that is not
// shown), rows stride bytes apart, as an RGB PNG named name + ".png" in the
// snapshot folder, which it creates. Returns the file's path, empty when it
// could not be written.
std::string writePngSnapshot(const std::string& name, const uint8_t* pixels, int32_t width, int32_t height,
                             int32_t stride);

} // namespace zel::test
