#pragma once
// Stream doubles for tests: an output stream that records each write call and
// can fail one of them, an unpositioned input stream over bytes that records
// each read, and (through ErrorLines.h) the lines of an error.

#include <cstdint>
#include <string>
#include <vector>

#include "Core/CError.h"
#include "ErrorLines.h"
#include "Core/CInputStream.h"
#include "Core/COutputStream.h"

namespace zel::test {

using Bytes = std::vector<uint8_t>;

class RecordingOutput : public COutputStream {
public:
  // The write call (counting from 0) that fails; -1 for none.
  int failAt = -1;
  std::vector<Bytes> writes;

  [[nodiscard]] CError* write(const uint8_t* buffer, int32_t count) override {
    if (int(writes.size()) == failAt) {
      writes.emplace_back(); // counted, nothing stored
      return ZEL_ERROR(nullptr, g_emptyString, "@zelstr_RecordingOutput_write_Fail sink failed");
    }
    writes.emplace_back(buffer, buffer + (count > 0 ? count : 0));
    return nullptr;
  }

  Bytes all() const {
    Bytes r;
    for (const Bytes& w : writes)
      if (!w.empty()) r.insert(r.end(), w.begin(), w.end());
    return r;
  }
  std::vector<size_t> sizes() const {
    std::vector<size_t> r;
    for (const Bytes& w : writes) r.push_back(w.size());
    return r;
  }
};

// Input stream without a position: serves bytes and fails at their end.
class ScriptedInput : public CInputStream {
public:
  explicit ScriptedInput(Bytes data) : data(std::move(data)) {}
  using CInputStream::read;

  Bytes data;
  size_t at = 0;
  std::vector<int32_t> reads; // counts asked, in order

  [[nodiscard]] CError* read(uint8_t* buffer, int32_t count) override {
    reads.push_back(count);
    if (count < 1) return nullptr;
    if (size_t(count) > data.size() - at)
      return ZEL_ERROR(nullptr, g_emptyString, "@zelstr_ScriptedInput_read_EOF end of script");
    std::copy(data.begin() + long(at), data.begin() + long(at) + count, buffer);
    at += size_t(count);
    return nullptr;
  }
};

inline Bytes le32(uint32_t v) { return {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)}; }

inline Bytes join(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

} // namespace zel::test
