#pragma once
// A sink of bytes. Every fallible operation returns an error that belongs to
// the caller; null means success. A stream has no lock: all members run on
// [any thread] for a stream that thread owns.

#include <cstdint>

#include "Core/CByteBuffer.h"
#include "Core/CString.h"

namespace zel {

class CError;

class COutputStream {
public:
  virtual ~COutputStream() = default;

  // Writes all count bytes or fails; a count below 1 writes nothing.
  [[nodiscard]] virtual CError* write(const uint8_t* buffer, int32_t count) = 0;
  // Writes a zero-terminated Latin-1 text as UTF-8, with a zero byte after it
  // when terminate is set. This default encodes through a 512-byte staging
  // buffer on the stack (one write per 512 bytes); overrides write the same
  // bytes.
  [[nodiscard]] virtual CError* writeText(const char* text, bool terminate);
  // The same for a zero-terminated text of code points; surrogates and values
  // above 10FFFF are dropped.
  [[nodiscard]] virtual CError* writeText(const uint32_t* text, bool terminate);

  // A u32 byte count and the UTF-8 form of s (up to its first zero
  // character). A form longer than a reader accepts (61,440 bytes) is refused
  // before anything is written.
  [[nodiscard]] CError* writeString(const CString& s);
  // A u32 byte count and the bytes of b.
  [[nodiscard]] CError* writeBlock(const CByteBuffer& b);

  // Compression level of the zlib streams of writeCompressedData.
  static constexpr int32_t kCompressedDataLevel = 5;
  // One compressed block in zlib form: tag, raw size (content's size), the
  // Adler-32 of the raw-size bytes, then the content as a zlib stream at
  // level 5. A content of 2^31 bytes or more is refused before anything is
  // written; after a failing write the block is incomplete.
  [[nodiscard]] CError* writeCompressedData(const CByteBuffer& content, uint32_t tag);
  // One compressed block in QPAK form: id, raw size, packed size, the
  // Adler-32 of the two sizes, then the content packed in format 3. A content
  // of 2^31 bytes or more is refused before anything is written.
  [[nodiscard]] CError* writeCompressedDataQPAK(const CByteBuffer& content, uint32_t id);

protected:
  // Encodes text as UTF-8 into buffer[used, capacity), handing a full buffer
  // to sink and starting again at its beginning; used ends after the last
  // byte placed. A one-byte character needs one free byte; a longer one (or,
  // with reserveWidest, every character) needs room for the widest sequence
  // of the text's width. After an error of sink, used is 0.
  [[nodiscard]] static CError* stageText(COutputStream& sink, uint8_t* buffer, int32_t capacity, int32_t& used,
                           const char* text, bool terminate, bool reserveWidest);
  [[nodiscard]] static CError* stageText(COutputStream& sink, uint8_t* buffer, int32_t capacity, int32_t& used,
                           const uint32_t* text, bool terminate, bool reserveWidest);

private:
  template <class Char>
  [[nodiscard]] CError* writeTextStaged(const Char* text, bool terminate);
};

} // namespace zel
