#pragma once
// Helpers of the compressed-block tests: contents, zlib streams made by zlib
// itself, conversion between byte vectors and CByteBuffer, and one block
// written and read back through a memory or file stream.

#include <gtest/gtest.h>

#include <zlib.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "Core/CByteBuffer.h"
#include "Core/CFileReader.h"
#include "Core/CFileWriter.h"
#include "Core/CMemoryReader.h"
#include "Core/CWriteSeqBuffer.h"
#include "Support/StreamFakes.h"
#include "Support/TempDir.h"

namespace zel::test {

inline Bytes randomBytes(size_t n, uint32_t seed) {
  std::mt19937 rng(seed);
  Bytes b(n);
  for (uint8_t& x : b) x = uint8_t(rng());
  return b;
}

// Short runs of a few values: compresses well but not trivially.
inline Bytes repetitiveBytes(size_t n, uint32_t seed) {
  std::mt19937 rng(seed);
  Bytes b(n);
  for (size_t i = 0; i < n;) {
    const uint8_t v = uint8_t("rgba"[rng() % 4]);
    for (size_t run = 1 + rng() % 40; run > 0 && i < n; --run) b[i++] = v;
  }
  return b;
}

// A zlib stream of content at level, made by zlib's own one-shot call.
inline Bytes zlibStream(const Bytes& content, int level) {
  uLongf size = compressBound(uLong(content.size()));
  Bytes out(size);
  EXPECT_EQ(compress2(out.data(), &size, content.data(), uLong(content.size()), level), Z_OK);
  out.resize(size);
  return out;
}

inline void toBuffer(const Bytes& bytes, CByteBuffer& out) {
  out.allocate(uint32_t(bytes.size()));
  if (!bytes.empty()) std::memcpy(out.getData(), bytes.data(), bytes.size());
}

inline Bytes fromBuffer(const CByteBuffer& b) { return Bytes(b.getData(), b.getData() + b.getSize()); }

using BlockWriter = CError* (COutputStream::*)(const CByteBuffer&, uint32_t);
using BlockReader = CError* (CInputStream::*)(CByteBuffer&, uint32_t, uint32_t);

// The bytes of one block written into memory.
inline Bytes writeBlock(BlockWriter write, const Bytes& content, uint32_t tag) {
  CByteBuffer in;
  toBuffer(content, in);
  CWriteSeqBuffer out;
  EXPECT_EQ(takeMessage((out.*write)(in, tag)), "");
  CByteBuffer all;
  out.takeData(all);
  return fromBuffer(all);
}

enum class EMedium { Memory, MemoryInPlace, File };

inline const char* mediumName(EMedium m) {
  return m == EMedium::Memory ? "memory" : m == EMedium::MemoryInPlace ? "memory in place" : "file";
}

// Writes content as one block through the medium and reads it back; the
// reader's error message (empty on success) goes to message.
inline Bytes roundTrip(BlockWriter write, BlockReader read, EMedium medium, const Bytes& content, uint32_t tag,
                       std::string& message) {
  CByteBuffer back;
  if (medium == EMedium::File) {
    TempDir dir;
    const std::string path = dir / "block.bin";
    CByteBuffer in;
    toBuffer(content, in);
    {
      CFileWriter writer;
      EXPECT_EQ(writer.open(path.c_str(), false), nullptr);
      EXPECT_EQ(takeMessage((writer.*write)(in, tag)), "");
    }
    CFileReader reader;
    EXPECT_EQ(reader.open(path.c_str(), false), nullptr);
    message = takeMessage((reader.*read)(back, tag, CInputStream::kDefaultRawLimit));
  } else {
    const Bytes block = writeBlock(write, content, tag);
    CMemoryReader plain(block.data(), int32_t(block.size()));
    CMemoryReaderStatic inPlace(block.data(), int32_t(block.size()));
    CInputStream& reader = medium == EMedium::Memory ? static_cast<CInputStream&>(plain) : inPlace;
    message = takeMessage((reader.*read)(back, tag, CInputStream::kDefaultRawLimit));
  }
  return fromBuffer(back);
}

} // namespace zel::test
