#include "Other/CImageSet.h"

#include "Audio/StreamFields.h"
#include "Core/CConsole.h"
#include "Core/CMemoryReader.h"
#include "Core/CWriteSeqBuffer.h"
#include "Other/CImage.h"
#include "Other/CImageLayer.h"

namespace zel {

namespace {

constexpr uint32_t kVersion = 1;
// Smallest records: a range with an empty name, an image without layers.
constexpr uint32_t kRangeRecordMin = 12;
constexpr uint32_t kImageRecordMin = 6;

// A u32 count of records of at least unit bytes each, which must fit in
// what the stream has left.
[[nodiscard]] CError* readCount(CInputStream& in, uint32_t unit, const char* message, uint32_t& count) {
  if (CError* e = readU32(in, count)) return e;
  int64_t left = 0;
  if (in.bytesLeft(left) && uint64_t(count) * unit > uint64_t(left))
    return ZEL_ERROR(nullptr, g_emptyString, message, CString::fromInt64(count));
  return nullptr;
}

} // namespace

CImageSet::~CImageSet() {
  clear();
  content.allocate(0);
}

CError* CImageSet::readData(CInputStream& stream) {
  if (CError* e = read(stream)) return ZEL_PASS_ERROR(e, g_emptyString);
  return nullptr;
}

CError* CImageSet::writeData(COutputStream& stream) {
  if (CError* e = write(stream)) return ZEL_PASS_ERROR(e, g_emptyString);
  return nullptr;
}

void CImageSet::clear() {
  for (int32_t i = images.count - 1; i >= 0; --i) delete images[i];
  images.count = 0;
  ranges.clear();
}

void CImageSet::setImage(int32_t slot, CImage* image) {
  if (slot < 0) {
    delete image;
    return;
  }
  if (slot >= images.count) {
    if (uint32_t(slot) >= images.capacity) images.setCapacity(growCapacity(images.capacity, uint32_t(slot) + 1));
    for (int32_t i = images.count; i <= slot; ++i) images.data[i] = nullptr;
    images.count = slot + 1;
  }
  delete images[slot];
  images[slot] = image;
}

CError* CImageSet::read(CInputStream& in) {
  clear();
  content.allocate(0);
  uint32_t version = 0;
  if (CError* e = readU32(in, version)) return ZEL_PASS_ERROR(e, g_emptyString);
  if (version != kVersion)
    return ZEL_ERROR(nullptr, g_emptyString, "@zelstr_CImageSet_read_Version Unsupported image set version %1 (1 expected).",
                     CString::fromInt64(version));
  if (CError* e = in.readCompressedDataQPAK(content, 0, kMaxContent)) {
    content.allocate(0);
    return ZEL_PASS_ERROR(e, g_emptyString);
  }
  CMemoryReaderStatic reader(content.getData(), int32_t(content.getSize()));

  uint32_t rangeCount = 0;
  if (CError* e = readCount(reader, kRangeRecordMin, "@zelstr_CImageSet_read_RangeCount Range count %1 exceeds the data.",
                            rangeCount))
    return ZEL_PASS_ERROR(e, g_emptyString);
  for (uint32_t i = 0; i < rangeCount; ++i) {
    CString name;
    uint32_t first = 0, last = 0;
    if (CError* e = reader.readString(name)) return ZEL_PASS_ERROR(e, g_emptyString);
    if (CError* e = readU32(reader, first)) return ZEL_PASS_ERROR(e, g_emptyString);
    if (CError* e = readU32(reader, last)) return ZEL_PASS_ERROR(e, g_emptyString);
    Range& range = ranges.findOrInsert(name)->value;
    range.first = int32_t(first);
    range.last = int32_t(last);
  }

  uint32_t imageCount = 0;
  if (CError* e = readCount(reader, kImageRecordMin, "@zelstr_CImageSet_read_ImageCount Image count %1 exceeds the data.",
                            imageCount))
    return ZEL_PASS_ERROR(e, g_emptyString);
  for (uint32_t i = 0; i < imageCount; ++i) {
    uint32_t slot = 0;
    if (CError* e = readU32(reader, slot)) return ZEL_PASS_ERROR(e, g_emptyString);
    if (slot > kMaxSlot)
      return ZEL_ERROR(nullptr, g_emptyString, "@zelstr_CImageSet_read_Slot Image slot %1 is beyond the highest slot 1114111.",
                       CString::fromInt64(slot));
    CImage* image = new CImage;
    CError* e = image->read(reader);
    for (int32_t l = 0; !e && l < image->layers.count; ++l) e = image->layers[l]->checkStored(int32_t(slot), l);
    if (e) {
      delete image;
      return ZEL_PASS_ERROR(e, g_emptyString);
    }
    setImage(int32_t(slot), image);
  }
  return nullptr;
}

CError* CImageSet::write(COutputStream& out) const {
  if (CError* e = writeU32(out, kVersion)) return ZEL_PASS_ERROR(e, g_emptyString);
  CWriteSeqBuffer body;
  if (CError* e = writeU32(body, uint32_t(ranges.count))) return ZEL_PASS_ERROR(e, g_emptyString);
  for (auto* n = ranges.first(); n; n = ranges.next(n)) {
    if (CError* e = body.writeString(n->key)) return ZEL_PASS_ERROR(e, g_emptyString);
    if (CError* e = writeU32(body, uint32_t(n->value.first))) return ZEL_PASS_ERROR(e, g_emptyString);
    if (CError* e = writeU32(body, uint32_t(n->value.last))) return ZEL_PASS_ERROR(e, g_emptyString);
  }
  uint32_t stored = 0;
  for (const CImage* image : images) stored += image != nullptr;
  if (CError* e = writeU32(body, stored)) return ZEL_PASS_ERROR(e, g_emptyString);
  for (int32_t slot = 0; slot < images.count; ++slot) {
    if (!images[slot]) continue;
    if (CError* e = writeU32(body, uint32_t(slot))) return ZEL_PASS_ERROR(e, g_emptyString);
    if (CError* e = images[slot]->write(body)) return ZEL_PASS_ERROR(e, g_emptyString);
  }
  CByteBuffer flat;
  body.takeData(flat);
  if (CError* e = out.writeCompressedDataQPAK(flat, 0)) return ZEL_PASS_ERROR(e, g_emptyString);
  return nullptr;
}

int32_t CImageSet::findRange(const CString& name) const {
  if (const auto* node = ranges.find(name)) return node->value.first;
  if (!name.isEmpty()) consoleWriteFormat(g_emptyString, "Range not found <%s>", name.narrowCopy().getText());
  return 0;
}

CImage* CImageSet::getImage(int32_t n) const {
  if (n < 0 || n >= images.count) return nullptr;
  CImage* image = images[n];
  return image && image->layers.count > 0 ? image : nullptr;
}

} // namespace zel
