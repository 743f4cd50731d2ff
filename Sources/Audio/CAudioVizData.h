#pragma once
// One visualisation record: a packet of display data that travels from a
// source on the audio side to the editor. The kinds (CAudioVizDataMeter,
// CAudioVizDataInfo, CAudioVizDataSpectrum, CAudioVizDataVScope) add their
// values; kind 2 is this plain class with the common fields only.
//
// Stream forms (little-endian): the common body is item, group, aux (u32),
// time (f64), slot (i32), 24 bytes; each kind writes it first and then its
// own fields. A frame is u32 kind, u32 body size, then the body, so that a
// reader skips kinds it has no class for.
//
// Records travel between threads but belong to one owner at a time, except
// in an export slot's queue, where they are shared: refCount is changed only
// under that slot's data mutex. Records live in the pools.

#include <algorithm>
#include <cstdint>

#include "Core/CArray.h"
#include "Core/CCheckedObject.h"
#include "Core/CError.h"
#include "Core/CInputStream.h"
#include "Core/COutputStream.h"

namespace zel {

class CAudioVizData : public CCheckedObject {
public:
  enum : uint32_t { kMeter = 0, kInfo = 1, kPlain = 2, kSpectrum = 3, kVScope = 4 };
  // An item that is not item-specific, and the all-ones of u32 fields.
  static constexpr uint32_t kAnyItem = 0xFFFFFFFF;
  static constexpr uint32_t kCommonBodySize = 24;
  // Groups a record may carry: 0 to kGroupCount - 1.
  static constexpr uint32_t kGroupCount = 8;

  CAudioVizData() : CAudioVizData(kPlain) {}
  virtual ~CAudioVizData() = default;
  CAudioVizData(const CAudioVizData&) = delete;
  CAudioVizData& operator=(const CAudioVizData&) = delete;

  // [any thread] The body: the common fields, then the kind's own.
  [[nodiscard]] virtual CError* write(COutputStream& out) const;
  // [any thread] Reads the body into the record, which stays as far as it
  // was read on failure. Counts read from the stream are checked against the
  // bytes a positioned stream has left (readVizData always reads through a
  // stream bounded by the frame), and arrays grow only as their elements
  // arrive.
  [[nodiscard]] virtual CError* read(CInputStream& in);

  // [any thread] One frame: kind, exact body size, body.
  [[nodiscard]] CError* writeFrame(COutputStream& out) const;
  // [any thread] Reads one frame. A known kind leaves a new record in
  // record (freeing the one it held); any other kind is skipped by its body
  // size and leaves record empty. A known kind's body must be exactly its
  // frame's body size. On failure record keeps what it held.
  [[nodiscard]] static CError* readVizData(CInputStream& in, CAudioVizData*& record);
  // [any thread] A new record of the same kind and fields (refCount 1, no
  // link); a record of a kind without a class becomes a plain kind-2 one.
  static CAudioVizData* clone(const CAudioVizData& record);

  // Reference counting of shared records; the caller holds the lock that
  // guards the count (the export slot's data mutex).
  void addRef() { ++refCount; }
  // Drops one reference and frees the record at 0.
  void dropRef() {
    if (--refCount == 0) delete this;
  }

  uint32_t typeId;
  uint32_t item = kAnyItem;
  uint32_t group = 0;
  uint32_t aux = 0;
  // Seconds on the instance's audio clock when the record is due; 0.0 in
  // exported copies.
  double time = 0.0;
  // -1 for the instance's own source, else the export slot 0 to 47.
  int32_t slot = -1;
  uint32_t refCount = 1;
  CAudioVizData* next = nullptr;

protected:
  explicit CAudioVizData(uint32_t kind) : typeId(kind) {}
  // A new record of this kind with this one's values; the common fields
  // are copied by clone.
  virtual CAudioVizData* copyKind() const;
  // Copies the common fields (not refCount and next).
  void copyCommon(const CAudioVizData& from);
};

// Checks that bytes more bytes are there to read: against what a positioned
// stream has left, else against 2^31 - 1. The message takes the count as %1.
[[nodiscard]] CError* checkVizBytes(CInputStream& in, uint64_t bytes, const char* message);

// Reads n stored elements of T (as they lie in memory) into array, which
// holds them on success. The array grows as the elements arrive, so a count
// that the bytes cannot back costs no more memory than the bytes that came.
template <class T>
[[nodiscard]] CError* readVizArray(CInputStream& in, CArray<T>& array, uint32_t n) {
  constexpr uint32_t kFirstPiece = 16384 / sizeof(T);
  array.count = 0;
  while (uint32_t(array.count) < n) {
    const uint32_t done = uint32_t(array.count);
    const uint32_t upTo = uint32_t(std::min<uint64_t>(n, uint64_t(done) + std::max(kFirstPiece, done)));
    if (upTo > array.capacity) array.setCapacity(upTo);
    if (CError* e = in.read(reinterpret_cast<uint8_t*>(array.data + done), int32_t(uint64_t(upTo - done) * sizeof(T))))
      return e;
    array.count = int32_t(upTo);
  }
  return nullptr;
}

} // namespace zel
