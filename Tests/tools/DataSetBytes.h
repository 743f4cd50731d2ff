#pragma once

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

namespace zel::tools::test {

// Little-endian bytes, written field by field.
class Bytes {
public:
  Bytes& u8(std::uint8_t v) {
    data.push_back(v);
    return *this;
  }
  Bytes& u16(std::uint16_t v) { return u8(static_cast<std::uint8_t>(v)).u8(static_cast<std::uint8_t>(v >> 8)); }
  Bytes& u32(std::uint32_t v) {
    return u16(static_cast<std::uint16_t>(v)).u16(static_cast<std::uint16_t>(v >> 16));
  }
  Bytes& text(std::string_view s) {
    data.insert(data.end(), s.begin(), s.end());
    return *this;
  }
  Bytes& bytes(const std::vector<std::uint8_t>& more) {
    data.insert(data.end(), more.begin(), more.end());
    return *this;
  }

  std::vector<std::uint8_t> data;
};

// A data set whose pool holds the strings in id order, as a producer that
// ignores the sorting rule would write it.
inline std::vector<std::uint8_t> rawDataSet(const std::vector<std::string>& strings,
                                            const std::vector<std::uint8_t>& elements) {
  const auto n = static_cast<std::uint32_t>(strings.size());
  Bytes offsets;
  Bytes pool;
  for (const std::string& s : strings) {
    offsets.u32(4 * n + static_cast<std::uint32_t>(pool.data.size()));
    pool.text(s).u8(0);
  }
  Bytes out;
  out.u32(n).u32(4 * n + static_cast<std::uint32_t>(pool.data.size()));
  return out.bytes(offsets.data).bytes(pool.data).bytes(elements).data;
}

inline std::string readTestFile(const std::string& relative) {
  std::ifstream in(std::string(ZEL_TEST_DATA_DIR) + "/" + relative, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

} // namespace zel::tools::test
