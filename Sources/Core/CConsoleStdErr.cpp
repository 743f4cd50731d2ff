#include "Core/CConsoleStdErr.h"

#include <sched.h>

#include <cstdio>
#include <cstring>

#include "Platform/MonotonicClock.h"

namespace zel {

namespace {

// The position's slot holds its line.
bool isFull(uint64_t turn, uint64_t position) {
  return turn == 2 * (position / uint64_t(CConsoleStdErr::kSlots)) + 1;
}

} // namespace

void CConsoleStdErr::start(const char* name, int fd, Clock clock, void* clockContext) {
  m_fd = fd;
  m_clock = clock;
  m_clockContext = clockContext;
  std::snprintf(m_name, sizeof m_name, "%s", name ? name : "");
  m_started.store(true, std::memory_order_release);
  drain(false);
}

void CConsoleStdErr::flush() { drain(true); }

void CConsoleStdErr::writeLine(const char* text) {
  if (!text) text = "";
  put(text, std::strlen(text), false);
}

void CConsoleStdErr::writeUTF8(const char* text, size_t length) { put(text ? text : "", text ? length : 0, true); }

void CConsoleStdErr::writeWaiting() {
  if (!consoleIsRealTimeThread()) drain(false);
}

void CConsoleStdErr::put(const char* text, size_t length, bool utf8) {
  if (length > size_t(kLineBytes)) {
    length = kLineBytes;
    // Not inside a character.
    while (utf8 && length > 0 && (uint8_t(text[length]) & 0xC0) == 0x80) --length;
  }
  uint64_t position = m_tail.load(std::memory_order_relaxed);
  for (;;) {
    CSlot& slot = m_slots[position % kSlots];
    const uint64_t turn = slot.turn.load(std::memory_order_acquire);
    const uint64_t free = 2 * (position / kSlots);
    if (turn == free) {
      if (!m_tail.compare_exchange_weak(position, position + 1, std::memory_order_relaxed)) continue;
      std::memcpy(slot.text, text, length);
      slot.length = uint32_t(length);
      slot.utf8 = utf8;
      slot.turn.store(free + 1, std::memory_order_seq_cst);
      break;
    }
    if (turn < free) {
      // The slot still holds the line of the round before: the ring is full.
      m_dropped.fetch_add(1, std::memory_order_seq_cst);
      break;
    }
    position = m_tail.load(std::memory_order_relaxed);
  }
  if (!consoleIsRealTimeThread()) drain(false);
}

void CConsoleStdErr::drain(bool final) {
  if (!m_started.load(std::memory_order_acquire)) return;
  for (;;) {
    while (m_writing.exchange(true, std::memory_order_seq_cst)) {
      // The thread at it writes this line too; only flush waits for it.
      if (!final) return;
      sched_yield();
    }
    const int64_t time = now();
    uint64_t head = m_head.load(std::memory_order_relaxed);
    for (;;) {
      CSlot& slot = m_slots[head % kSlots];
      const uint64_t turn = slot.turn.load(std::memory_order_acquire);
      if (!isFull(turn, head)) break;
      take(slot, time);
      slot.turn.store(turn + 1, std::memory_order_release);
      m_head.store(++head, std::memory_order_relaxed);
    }
    if (const uint64_t dropped = m_dropped.exchange(0, std::memory_order_relaxed)) {
      char line[64];
      const int n = std::snprintf(line, sizeof line, "\xE2\x80\xA6 (%llu lines dropped)", (unsigned long long)dropped);
      emit(line, size_t(n), true, "");
    }
    if (final) payOwed();
    m_writing.store(false, std::memory_order_seq_cst);
    // A line put while the flag was up: its writer passed by, so it is ours.
    head = m_head.load(std::memory_order_seq_cst);
    if (!isFull(m_slots[head % kSlots].turn.load(std::memory_order_seq_cst), head) &&
        m_dropped.load(std::memory_order_seq_cst) == 0)
      return;
  }
}

void CConsoleStdErr::take(const CSlot& slot, int64_t time) {
  if (!m_windowOpen || time - m_windowStart >= kWindowNs) {
    payOwed();
    m_trackedCount = 0;
    m_windowStart = time;
    m_windowOpen = true;
  }
  for (int32_t i = 0; i < m_trackedCount; ++i) {
    CTracked& t = m_tracked[i];
    if (t.length != slot.length || t.utf8 != slot.utf8 || std::memcmp(t.text, slot.text, slot.length) != 0) continue;
    if (++t.seen <= kShownRepeats) emit(slot.text, slot.length, slot.utf8, "");
    else ++t.owed;
    return;
  }
  // A line not among the counted ones: what they owe comes first.
  payOwed();
  if (m_trackedCount < kTracked) {
    CTracked& t = m_tracked[m_trackedCount++];
    std::memcpy(t.text, slot.text, slot.length);
    t.length = slot.length;
    t.utf8 = slot.utf8;
    t.seen = 1;
    t.owed = 0;
  }
  emit(slot.text, slot.length, slot.utf8, "");
}

void CConsoleStdErr::payOwed() {
  for (int32_t i = 0; i < m_trackedCount; ++i) {
    CTracked& t = m_tracked[i];
    if (t.owed == 0) continue;
    char suffix[64];
    std::snprintf(suffix, sizeof suffix, " \xE2\x80\xA6 (repeated %lld more times)", (long long)t.owed);
    emit(t.text, t.length, t.utf8, suffix);
    t.owed = 0;
  }
}

void CConsoleStdErr::emit(const char* text, size_t length, bool utf8, const char* suffix) {
  size_t n = 0;
  for (const char* c = m_name; *c; ++c) m_out[n++] = *c;
  m_out[n++] = ':';
  m_out[n++] = ' ';
  for (size_t i = 0; i < length; ++i) {
    const uint8_t c = uint8_t(text[i]);
    if (utf8 || c < 0x80) {
      m_out[n++] = char(c);
    } else {
      m_out[n++] = char(0xC0 | (c >> 6));
      m_out[n++] = char(0x80 | (c & 0x3F));
    }
  }
  for (const char* c = suffix; *c && n < sizeof m_out - 1; ++c) m_out[n++] = *c;
  m_out[n++] = '\n';
  consoleWriteBytes(m_fd, m_out, n);
}

int64_t CConsoleStdErr::now() const {
  return m_clock ? m_clock(m_clockContext) : int64_t(monotonicRawNs());
}

} // namespace zel
