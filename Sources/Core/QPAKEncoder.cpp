/*
 * Turns content into a format-3 stream: compressQPAK checks the call and a short-lived
 * CQPAKEncoder packs. Its run() looks up content positions in a hash table of earlier ones and
 * holds one match back until a later match can be compared with it. emit writes the literals
 * before the chosen match, then the reference, and updates the anchor and the carry count.
 * encodable and cost depend on both, so their answers hold only until the next emit.
 */
#include "Core/QPAKEncoder.h"

#include <bit>
#include <cstring>

#include "Core/CMemPool.h"
#include "Core/RawBytes.h"

namespace zel {

namespace {

static_assert(std::endian::native == std::endian::little, "match lengths count equal bytes from the low end of a word");

constexpr uint32_t kMaxSize = 0x7FFFFFFF;
constexpr uint32_t kMinTableBytes = 8192;
constexpr uint32_t kMaxTableBytes = 8388608;
// A bucket is 64 bytes = 16 words: 7 slots of (value, position) in words
// 0..13, word 15 the word index of the newest slot.
constexpr uint32_t kNewest = 15;
constexpr uint32_t kLastSlot = 12;
constexpr uint32_t kSlots = 7;

uint64_t load64(const uint8_t* p) {
  uint64_t v;
  std::memcpy(&v, p, 8);
  return v;
}

struct SMatch {
  uint32_t start;
  uint32_t dist;
  uint32_t len;
};

// For one run() per object. Output is written without room checks, so the capacity must have been
// checked against qpakBound before.
class CQPAKEncoder {
public:
  CQPAKEncoder(const uint8_t* src, uint32_t n, uint8_t* out) : m_src(src), m_n(n), m_out(out), m_op(out) {}
  ~CQPAKEncoder() {
    if (m_tableBlock) poolFree(m_tableBlock);
  }
  CQPAKEncoder(const CQPAKEncoder&) = delete;
  CQPAKEncoder& operator=(const CQPAKEncoder&) = delete;

  size_t run();

private:
  // Five content bytes pick the bucket: x is the first four, y the fifth. The mask with ~63 gives
  // the byte offset of a whole bucket, and >> 2 makes it a word index.
  uint32_t* bucketAt(uint32_t x, uint8_t y) const {
    const uint32_t h = (x ^ 0x243F6A88u) * (uint32_t(y) ^ 0x85A308D3u);
    return m_table + (((h >> 8) & m_tableMask & ~63u) >> 2);
  }

  // Slots fill downwards from 12 to 0 and then from 12 again, so a full bucket loses its oldest
  // entry and a walk upwards from the newest slot meets ever older ones.
  static void record(uint32_t* bucket, uint32_t x, uint32_t pos) {
    const uint32_t i = bucket[kNewest] == 0 ? kLastSlot : bucket[kNewest] - 2;
    bucket[i] = x;
    bucket[i + 1] = pos;
    bucket[kNewest] = i;
  }

  void recordAt(uint32_t pos) {
    const uint32_t x = loadU32LE(m_src + pos);
    record(bucketAt(x, m_src[pos + 4]), x, pos);
  }

  // Equal bytes of pos and cand up to limit; the first 4 are known equal.
  uint32_t matchLength(uint32_t pos, uint32_t cand, uint32_t limit) const {
    if (limit < 4) return limit;
    uint32_t i = 4;
    for (; i + 8 <= limit; i += 8) {
      const uint64_t diff = load64(m_src + pos + i) ^ load64(m_src + cand + i);
      // The lowest set bit lies in the first differing byte: bit 16 at i = 4 means two more equal
      // bytes, so length 6.
      if (diff) return i + uint32_t(std::countr_zero(diff)) / 8;
    }
    while (i < limit && m_src[pos + i] == m_src[cand + i]) ++i;
    return i;
  }

  // A distance fits when what is left after the carried bits and, with
  // literals, the literal token's two bits fits the 21 bits of 3 offset bytes.
  bool encodable(uint32_t dist, uint32_t literals) const {
    return uint64_t(dist) < (uint64_t(0x200000) << m_carryCount << (literals > 0 ? 2 : 0));
  }

  // An estimate in bytes that leaves out the reference's length varint. 20 literals and distance
  // 5000 without carry give r = 1250 and 20 + 2 + 1 + 1 + 1 = 25.
  uint64_t cost(uint32_t literals, uint32_t dist) const {
    const uint32_t r = dist >> m_carryCount >> (literals > 0 ? 2 : 0);
    return uint64_t(literals) + 2 + (literals >= 1) + (literals >= 16) + (r >= 1024) + (r >= 32768);
  }

  void putVarint(uint64_t v) {
    while (v >= 0x80) {
      *m_op++ = uint8_t(v | 0x80);
      v >>= 7;
    }
    *m_op++ = uint8_t(v);
  }

  // count must be at least 1: a code of 0 tells the decoder that a varint of count - 16 follows.
  void putLiterals(uint32_t count, uint32_t offsetBits) {
    const uint8_t token = uint8_t(offsetBits << 6);
    if (count <= 15) {
      *m_op++ = uint8_t(token | count);
    } else {
      *m_op++ = token;
      putVarint(count - 16);
    }
    std::memcpy(m_op, m_src + m_anchor, count);
    m_op += count;
  }

  void emit(const SMatch& m);

  const uint8_t* m_src;
  uint32_t m_n;
  uint8_t* m_out;
  uint8_t* m_op;
  void* m_tableBlock = nullptr;
  uint32_t* m_table = nullptr;
  uint32_t m_tableMask = 0;
  uint8_t* m_lastOffsetByte = nullptr;
  uint32_t m_carryCount = 0;
  uint32_t m_anchor = 0;
};

void CQPAKEncoder::emit(const SMatch& m) {
  const uint32_t literals = m.start - m_anchor;
  uint32_t r = m.dist;
  if (m_carryCount > 0) {
    // The lowest bits of the distance ride in the spare top bits of the
    // previous reference's last offset byte.
    *m_lastOffsetByte |= uint8_t(m.dist << (8 - m_carryCount));
    r >>= m_carryCount;
  }
  if (literals > 0) {
    putLiterals(literals, r & 3);
    r >>= 2;
  }
  // The limits keep the top 0, 3 or 5 bits of the last offset byte zero for the next emit to fill.
  // Distance 5000, length 12, no carry or literals: k = 2, code = 8, head = 0x4E228, written as 28
  // E2 04.
  const uint32_t k = r < 0x400 ? 1 : r < 0x8000 ? 2 : 3;
  const uint32_t code = m.len <= 19 ? m.len - 4 : 0;
  const uint64_t head = (uint64_t(k) << 4) | (uint64_t(r) << 6) | code;
  for (uint32_t i = 0; i <= k; ++i) *m_op++ = uint8_t(head >> (8 * i));
  m_lastOffsetByte = m_op - 1;
  if (m.len > 19) putVarint(m.len - 20);
  static constexpr uint32_t kSpareBits[4] = {0, 0, 3, 5};
  m_carryCount = kSpareBits[k];
  m_anchor = m.start + m.len;
}

size_t CQPAKEncoder::run() {
  const uint32_t n = m_n;
  *m_op++ = 0x35;
  if (n < 16) {
    putLiterals(n, 0);
    // The decoder takes an element only while 10 bytes remain, so short content is padded to an
    // 11-byte stream.
    for (uint32_t i = n; i < 9; ++i) *m_op++ = 0;
    return size_t(m_op - m_out);
  }

  uint32_t tableBytes = kMinTableBytes;
  while (tableBytes < uint64_t(4) * n && tableBytes < kMaxTableBytes) tableBytes *= 2;
  // Buckets on cache-line boundaries: one line per search.
  m_tableBlock = poolAlloc(tableBytes + 64);
  m_table = reinterpret_cast<uint32_t*>((reinterpret_cast<uintptr_t>(m_tableBlock) + 63) & ~uintptr_t(63));
  m_tableMask = tableBytes - 1;
  // Unused slots name position 0 with its real first word, so a hit on one is a true match and
  // needs no empty marker. At p = 0 the distance and the limit are 0, which finds nothing.
  const uint32_t first = loadU32LE(m_src);
  for (uint32_t b = 0; b < tableBytes / 4; b += 16) {
    for (uint32_t s = 0; s <= kLastSlot; s += 2) {
      m_table[b + s] = first;
      m_table[b + s + 1] = 0;
    }
    m_table[b + 14] = 0;
    m_table[b + kNewest] = 0;
  }

  uint32_t p = 0;
  bool pending = false;
  SMatch pend{};
  while (p < n - 15) {
    const uint32_t x = loadU32LE(m_src + p);
    uint32_t* const bucket = bucketAt(x, m_src[p + 4]);
    // The next position's bucket is most often the next one visited.
    __builtin_prefetch(bucketAt(loadU32LE(m_src + p + 1), m_src[p + 5]));
    uint32_t bestLen = 1, bestDist = 0;
    uint32_t slot = bucket[kNewest];
    for (uint32_t i = 0; i < kSlots; ++i) {
      if (bucket[slot] == x) {
        const uint32_t d = p - bucket[slot + 1];
        // The forward length stops at the distance and 9 bytes before the end, which leaves the
        // closing literal block its minimum.
        const uint32_t limit = d < n - 9 - p ? d : n - 9 - p;
        const uint32_t len = matchLength(p, bucket[slot + 1], limit);
        if (len > bestLen) {
          bestLen = len;
          bestDist = d;
        }
      }
      slot = slot == kLastSlot ? 0 : slot + 2;
    }
    // A match that fills its whole distance is a run; keeping the older
    // position lets the run grow in longer steps.
    const bool recorded = bestDist != bestLen;
    if (recorded) record(bucket, x, p);

    // Farther references take more offset bytes and must cover more to pay off. Distances below 8
    // are refused by the format-3 decoder.
    const uint32_t minLen = bestDist > 4194304 ? 7 : bestDist > 262144 ? 6 : 5;
    if (bestDist < 8 || bestLen < minLen) {
      ++p;
      continue;
    }

    const uint32_t q = p + 1;
    SMatch m{p, bestDist, bestLen};
    if (p > m_anchor) {
      const uint32_t source = p - bestDist;
      // Bytes before the anchor are already written, and the source cannot start before the
      // content.
      const uint32_t maxBack = p - m_anchor < source ? p - m_anchor : source;
      uint32_t back = 0;
      while (back < maxBack && m_src[p - back - 1] == m_src[source - back - 1]) ++back;
      m.start -= back;
      m.len += back;
    }
    if (!encodable(m.dist, m.start - m_anchor)) {
      if (!recorded) record(bucket, x, p);
      p = q;
      continue;
    }
    if (!pending) {
      pend = m;
      pending = true;
      p = q;
      continue;
    }

    // Lazy matching: keep whichever match costs fewer bytes per byte covered.
    if (cost(m.start - m_anchor, m.dist) * pend.len <= cost(pend.start - m_anchor, pend.dist) * m.len) {
      // The test compares cost per byte by cross-multiplying: cost 6 for 10 bytes beats cost 5 for
      // 8, as 6 * 8 <= 5 * 10.
      emit(m);
      recordAt(m.start + 4);
      p = m_anchor;
      pending = false;
    } else {
      emit(pend);
      const uint32_t pendEnd = pend.start + pend.len;
      if (pendEnd > m.start) {
        // The new match starts inside the reference just written, so it is dropped; p never moves
        // backwards.
        pending = false;
        p = pendEnd > q ? pendEnd : q;
      } else {
        // emit changed the anchor and the carry, so the distance has to be tested again.
        pending = encodable(m.dist, m.start - m_anchor);
        if (pending) pend = m;
        p = q;
      }
    }
  }
  if (pending) emit(pend);
  // The closing literal block holds at least 9 bytes; its offset bits stay 0.
  putLiterals(n - m_anchor, 0);
  return size_t(m_op - m_out);
}

} // namespace

uint64_t qpakBound(uint64_t n) {
  if (n == 0) return 16;
  // For n = 100: 100 + 16 + 2 * (95 / 16) - 4 = 122.
  return n + 16 + 2 * ((n - 5 * (n / 21) + 15) / 16) - n / 21;
}

int32_t compressQPAK(const uint8_t* content, uint32_t n, uint8_t* out, size_t capacity) {
  if (n == 0) return 0;
  if (n > kMaxSize || !content || !out || capacity < qpakBound(n)) return -1;
  if (rangesOverlap(content, n, out, capacity)) return -1;
  const size_t packed = CQPAKEncoder(content, n, out).run();
  return packed > kMaxSize ? -1 : int32_t(packed);
}

} // namespace zel
