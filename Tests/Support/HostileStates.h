#pragma once
// Host states that are well formed and hostile in size, made from a state
// the instance saved: one parameter's entry given many (empty) groups, and
// entries under keys no parameter has. Each comes out as a valid "aprs"
// block, as a host would hand it back. Header-only: the tests, a fuzz target
// and a benchmark build them. Also the bytes the framework's pools hand out,
// for checking that a load leaves nothing behind.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <functional>

#include "Audio/CAudioPreset.h"
#include "Audio/StreamFields.h"
#include "Core/CByteBuffer.h"
#include "Core/CError.h"
#include "Core/CMemPool.h"
#include "Core/CMemoryReader.h"
#include "Core/CWriteSeqBuffer.h"

namespace zel::test {

struct HostileStateShape {
  // The first float entry from the entry'th on (counting round) gets
  // `groups` groups: its first group as saved, the others empty; with 0 it
  // stays as saved.
  uint32_t groups = 0;
  // Entries added under keys no parameter has, each holding a copy of the
  // first entry's blob as saved; seed sets the keys apart between states.
  uint32_t unknownKeys = 0;
  uint32_t seed = 0;
  uint32_t entry = 0;
  // Last, any further change to the preset.
  std::function<void(CAudioPreset&)> edit = nullptr;
};

// The blob of a float parameter's state (its name, then a storage stream)
// with groups groups, the first holding the saved first group; empty when the
// blob is no float storage.
inline CByteBuffer regroupedBlob(const CByteBuffer& blob, uint32_t groups) {
  CMemoryReader in(blob.getData(), int32_t(blob.getSize()));
  CString name;
  uint32_t version = 0, size = 0, type = 0, saved = 0, first = 0;
  CError* e = in.readString(name);
  if (!e) e = readU32(in, version);
  if (!e) e = readU32(in, size);
  if (!e) e = readU32(in, type);
  if (!e) e = readU32(in, saved);
  if (!e && saved > 0) e = readU32(in, first);
  CByteBuffer values;
  if (!e && saved > 0) e = in.readBytes(values, first * size * 8);
  CByteBuffer out;
  if (e || type != 0) {
    delete e;
    return out;
  }
  CWriteSeqBuffer w;
  e = w.writeString(name);
  for (uint32_t v : {version, size, type, groups})
    if (!e) e = writeU32(w, v);
  if (!e && groups > 0) e = writeU32(w, saved > 0 ? first : 0);
  if (!e && groups > 0 && saved > 0) e = w.write(values.getData(), int32_t(values.getSize()));
  // Every further group is an element count of 0: zero bytes, written in
  // runs, since a fuzz input may ask for a million.
  static const uint8_t zeros[4096] = {};
  for (uint64_t left = uint64_t(groups > 0 ? groups - 1 : 0) * 4; left > 0 && !e;) {
    const uint64_t n = std::min<uint64_t>(left, sizeof zeros);
    e = w.write(zeros, int32_t(n));
    left -= n;
  }
  if (e) {
    delete e;
    return out;
  }
  w.takeData(out);
  return out;
}

// A state of that shape made from saved, a state the instance wrote; empty
// when saved cannot be read.
inline CByteBuffer hostileState(const CByteBuffer& saved, const HostileStateShape& shape) {
  CMemoryReader in(saved.getData(), int32_t(saved.getSize()));
  CByteBuffer content;
  CAudioPreset preset;
  CError* e = in.readCompressedData(content, CAudioPreset::kFileTag);
  CMemoryReader body(content.getData(), int32_t(content.getSize()));
  if (!e) e = preset.load(body);
  CByteBuffer out;
  if (e || !preset.entries.first()) {
    delete e;
    return out;
  }
  CByteBuffer filler;
  filler.assign(preset.entries.first()->value);
  auto* node = preset.entries.first();
  for (uint32_t i = shape.entry % uint32_t(preset.getEntryCount()); i > 0; --i) node = CAudioPreset::CEntryMap::next(node);
  for (int32_t left = preset.getEntryCount(); left > 0 && shape.groups > 0; --left) {
    CByteBuffer blob = regroupedBlob(node->value, shape.groups);
    if (blob.getSize() > 0) {
      node->value.assign(blob);
      break;
    }
    node = CAudioPreset::CEntryMap::next(node);
    if (!node) node = preset.entries.first();
  }
  char key[40];
  for (uint32_t i = 0; i < shape.unknownKeys; ++i) {
    std::snprintf(key, sizeof key, "no-such-param-%u-%u", shape.seed, i);
    preset.findOrAddEntry(CString(key)).assign(filler);
  }
  if (shape.edit) shape.edit(preset);
  CWriteSeqBuffer w;
  e = preset.save(w);
  CByteBuffer raw;
  if (!e) w.takeData(raw);
  CWriteSeqBuffer block;
  if (!e) e = block.writeCompressedData(raw, CAudioPreset::kFileTag);
  if (e) {
    delete e;
    return out;
  }
  block.takeData(out);
  return out;
}

// An edit that adds entries with empty blobs under keys no parameter has
// until the preset's stream holds rawBytes: the most unknown keys a state
// within that raw limit carries.
// added, when given, receives how many.
inline std::function<void(CAudioPreset&)> unknownKeysUpTo(uint32_t rawBytes, uint32_t seed, uint32_t* added = nullptr) {
  return [rawBytes, seed, added](CAudioPreset& preset) {
    CWriteSeqBuffer w;
    CError* e = preset.save(w);
    if (e) {
      delete e;
      return;
    }
    uint64_t size = w.getSize();
    char key[40];
    for (uint32_t i = 0;; ++i) {
      const int length = std::snprintf(key, sizeof key, "no-such-param-%u-%07u", seed, i);
      // The key as a stream string, then the blob's byte count.
      size += 4 + uint32_t(length) + 4;
      if (size > rawBytes) break;
      preset.findOrAddEntry(CString(key));
      if (added) *added = i + 1;
    }
  };
}

// Bytes of the pools' blocks handed out and not given back: what every
// pool carved less its free list and the calling thread's cache. Only while
// no other thread allocates from the pools.
inline uint64_t poolBytesInUse() {
  uint64_t bytes = 0;
  for (size_t i = 0; i < CMemPool::kCount; ++i) {
    const SPoolCacheBin& bin = t_poolCache[i];
    // A cache that is on holds what it may no longer take.
    const uint64_t cached = bin.head || bin.room ? CMemPool::capacityOf(i) - bin.room : 0;
    bytes += (g_memPools[i].carvedBlocks - g_memPools[i].freeBlocks() - cached) * CMemPool::blockSizeOf(i);
  }
  return bytes;
}

} // namespace zel::test
