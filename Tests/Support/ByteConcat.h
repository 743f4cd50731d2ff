#pragma once
// Byte strings joined in tests.

#include <cstdint>
#include <initializer_list>
#include <vector>

namespace zel::test {

// The parts one after the other.
inline std::vector<uint8_t> concat(std::initializer_list<std::vector<uint8_t>> parts) {
  std::vector<uint8_t> all;
  for (const std::vector<uint8_t>& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

} // namespace zel::test
