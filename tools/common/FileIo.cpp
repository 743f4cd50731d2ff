/*
 * Moves whole files between disk and memory in binary mode, turning stream failures into ToolError
 * with the path in the message.
 */
#include "common/FileIo.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>

#include "common/ToolError.h"

namespace zel::tools {

std::vector<std::uint8_t> readFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    throw ToolError("cannot open \"" + path + "\": " + std::strerror(errno));
  }
  std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) {
    throw ToolError("cannot read \"" + path + "\"");
  }
  return bytes;
}

void writeFileBytes(const std::string& path, std::span<const std::uint8_t> bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) {
    throw ToolError("cannot create \"" + path + "\": " + std::strerror(errno));
  }
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  // Closing flushes the buffer, so a write that fails only at the flush, as on a full disk, still
  // shows in the check below.
  out.close();
  if (!out) {
    throw ToolError("cannot write \"" + path + "\"");
  }
}

} // namespace zel::tools
