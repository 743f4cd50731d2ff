#pragma once
// A brush with a stamp table of the test's choosing: width 1, shift 0, so
// one 2 x 2 stamp of the four bytes given, read from its record held in
// memory the brush points into.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "Core/CMemoryReader.h"
#include "Other/CBrush.h"

namespace zel::test {

struct TableBrush {
  std::vector<uint8_t> record = std::vector<uint8_t>(28, 0);
  CBrush brush;

  explicit TableBrush(const std::vector<uint8_t>& table) {
    const double width = 1.0;
    std::memcpy(record.data() + 8, &width, 8);
    record[16] = 2;
    record[24] = 4;
    record.insert(record.end(), table.begin(), table.end());
    CMemoryReaderStatic in(record.data(), int32_t(record.size()));
    EXPECT_EQ(brush.read(in), nullptr);
  }
  TableBrush(const TableBrush&) = delete;
  TableBrush& operator=(const TableBrush&) = delete;
};

} // namespace zel::test
