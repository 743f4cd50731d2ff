#pragma once
// Helpers of the parameter value tests: formats, blocks over vectors, the
// bytes a stream writer produced and a reader over bytes.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Audio/CAudioParamData.h"
#include "Audio/CAudioParamFormat.h"
#include "Audio/CAudioParamStorage.h"
#include "Audio/CAudioParamValueBlock.h"
#include "Core/CByteBuffer.h"
#include "Core/CMemoryReader.h"
#include "Core/CWriteSeqBuffer.h"
#include "Support/StreamFakes.h"

namespace zel::test {

inline CAudioParamFormat floatFormat(int32_t size = 1) { return {size, CAudioParamDataItem::kTypeFloat, 0, 0}; }
inline CAudioParamFormat stringFormat() { return {1, CAudioParamDataItem::kTypeString, 0, 0}; }
inline CAudioParamFormat rawFormat() { return {1, CAudioParamDataItem::kTypeRaw, 0, 0}; }

// A block over values (count = values / element size); data for string and
// raw values.
inline CAudioParamValueBlock makeBlock(int32_t group, int32_t first, const std::vector<double>& values, uint8_t mode,
                                       const CAudioParamFormat& format, const CAudioParamData* data = nullptr) {
  CAudioParamValueBlock b;
  b.group = group;
  b.first = first;
  b.count = format.elementSize ? int32_t(values.size()) / format.elementSize : 0;
  b.mode = mode;
  b.format = format;
  b.values = values.empty() ? nullptr : values.data();
  b.data = data;
  return b;
}

// Group g's values as stored (element count x element size).
inline std::vector<double> groupValues(const CAudioParamStorage& s, int32_t g) {
  const double* v = s.getGroupValues(g);
  return v ? std::vector<double>(v, v + int64_t(s.getElementCount(g)) * s.format.elementSize) : std::vector<double>();
}

// The texts a string storage's group names, in element order.
inline std::vector<std::string> groupTexts(const CAudioParamStorage& s, int32_t g) {
  std::vector<std::string> texts;
  for (double id : groupValues(s, g)) texts.emplace_back(s.data.getString(int32_t(id)).getText());
  return texts;
}

// Everything a writer function put into a memory stream.
template <class Fn>
Bytes written(Fn&& write) {
  CWriteSeqBuffer out;
  EXPECT_EQ(takeMessage(write(static_cast<COutputStream&>(out))), "");
  CByteBuffer all;
  out.takeData(all);
  return Bytes(all.getData(), all.getData() + all.getSize());
}

// Loads target (anything with load(CInputStream&)) from bytes; the error's
// message, "" on success.
template <class T>
std::string loadFrom(T& target, const Bytes& bytes) {
  CMemoryReader in(bytes.data(), int32_t(bytes.size()));
  return takeMessage(target.load(in));
}

inline Bytes f64(double v) {
  Bytes b(8);
  std::memcpy(b.data(), &v, 8);
  return b;
}

inline Bytes streamString(const std::string& s) {
  return join(le32(uint32_t(s.size())), Bytes(s.begin(), s.end()));
}

} // namespace zel::test
