#include "Support/PngSnapshot.h"

#include <png.h>

#include <filesystem>
#include <vector>

namespace zel::test {

std::string writePngSnapshot(const std::string& name, const uint8_t* pixels, int32_t width, int32_t height,
                             int32_t stride) {
  if (!pixels || width < 1 || height < 1) return {};
  std::error_code ec;
  const std::filesystem::path folder(ZEL_SNAPSHOT_DIR);
  std::filesystem::create_directories(folder, ec);
  if (ec) return {};
  std::vector<uint8_t> rgb(size_t(width) * size_t(height) * 3);
  for (int32_t y = 0; y < height; ++y) {
    const uint8_t* row = pixels + int64_t(y) * stride;
    uint8_t* out = rgb.data() + size_t(y) * size_t(width) * 3;
    for (int32_t x = 0; x < width; ++x)
      for (int c = 0; c < 3; ++c) out[x * 3 + c] = row[x * 4 + c];
  }
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = png_uint_32(width);
  image.height = png_uint_32(height);
  image.format = PNG_FORMAT_RGB;
  const std::string path = (folder / (name + ".png")).string();
  if (!png_image_write_to_file(&image, path.c_str(), 0, rgb.data(), width * 3, nullptr)) {
    png_image_free(&image);
    return {};
  }
  return path;
}

} // namespace zel::test
