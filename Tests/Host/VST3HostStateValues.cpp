// Values inside a saved state as another program might have written them:
// the state is the "aprs" block (tag, raw size, the size's Adler-32, then
// the zlib stream of the preset), opened and rebuilt here with zlib alone.
// A stored NaN makes the whole state refused; an infinity is clamped.

#include <gtest/gtest.h>
#include <zlib.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "HostInstance.h"
#include "HostStderr.h"

namespace host {
namespace {

using namespace Steinberg;
using namespace Steinberg::Vst;

using Bytes = std::vector<uint8_t>;

uint32_t loadU32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }
void storeU32(uint8_t* p, uint32_t v) {
  for (int k = 0; k < 4; ++k) p[k] = uint8_t(v >> (8 * k));
}

// The preset stream inside a state; empty when the block does not open.
Bytes presetStream(const Bytes& state) {
  if (state.size() < 12) return {};
  uLongf size = loadU32(state.data() + 4);
  Bytes raw(size);
  if (uncompress(raw.data(), &size, state.data() + 12, uLong(state.size() - 12)) != Z_OK) return {};
  raw.resize(size);
  return raw;
}

Bytes stateOf(const Bytes& tagFrom, const Bytes& stream) {
  uLongf size = compressBound(uLong(stream.size()));
  Bytes state(12 + size);
  std::memcpy(state.data(), tagFrom.data(), 4);
  storeU32(state.data() + 4, uint32_t(stream.size()));
  storeU32(state.data() + 8, uint32_t(adler32(1, state.data() + 4, 4)));
  EXPECT_EQ(compress2(state.data() + 12, &size, stream.data(), uLong(stream.size()), 6), Z_OK);
  state.resize(12 + size);
  return state;
}

double doubleAt(const Bytes& b, size_t at) {
  double v;
  std::memcpy(&v, b.data() + at, 8);
  return v;
}

// Where the stored value of a parameter lies: the one 8-byte window over the
// bytes that differ between two states of two settings of it that reads as
// an ordinary number in both.
std::optional<size_t> valueAt(const Bytes& a, const Bytes& b) {
  if (a.size() != b.size()) return std::nullopt;
  size_t first = a.size(), last = 0;
  for (size_t i = 0; i < a.size(); ++i)
    if (a[i] != b[i]) {
      first = std::min(first, i);
      last = i;
    }
  if (first == a.size() || last - first > 7) return std::nullopt;
  std::optional<size_t> found;
  for (size_t at = last >= 7 ? last - 7 : 0; at <= first && at + 8 <= a.size(); ++at) {
    const double x = std::fabs(doubleAt(a, at)), y = std::fabs(doubleAt(b, at));
    if (!(x >= 1e-3 && x <= 1e6 && y >= 1e-3 && y <= 1e6)) continue;
    if (found) return std::nullopt;
    found = at;
  }
  return found;
}

// XOFreq (id 1) set to 0.3, its value replaced in the saved state's stream:
// a NaN is refused and changes nothing, and so are more groups than a
// parameter has, each with its reason on the host's standard error under
// the product's name; infinities load as the range's ends, and the audio
// stays finite.
TEST(VST3HostStateValues, NaNAndTooManyGroupsAreRefusedAndInfinitiesAreClamped) {
  SInstance instance;
  ASSERT_EQ(instance.create(), "");
  IEditController* c = instance.controller;
  ASSERT_EQ(c->setParamNormalized(1, 0.7), kResultOk);
  const Bytes other = presetStream(savedState(instance));
  ASSERT_EQ(c->setParamNormalized(1, 0.3), kResultOk);
  const Bytes saved = savedState(instance);
  const Bytes stream = presetStream(saved);
  ASSERT_FALSE(stream.empty());
  const std::optional<size_t> at = valueAt(stream, other);
  ASSERT_TRUE(at.has_value()) << "XOFreq's stored value not found";
  ASSERT_EQ(restore(instance, stateOf(saved, stream)), kResultOk) << "a rebuilt state loads";

  constexpr double kInf = std::numeric_limits<double>::infinity();
  const double asSaved = doubleAt(stream, *at);
  const struct {
    double stored;
    uint32_t groups; // 0: as saved
    tresult result;
    double normalized; // after the load
    const char* line;  // on standard error; "" for none
  } cases[] = {
      {std::numeric_limits<double>::quiet_NaN(), 0, kResultFalse, 0.3, "QXR: Stored value 0 of group 0 is not a number."},
      {-std::numeric_limits<double>::quiet_NaN(), 0, kResultFalse, 0.3, "QXR: Stored value 0 of group 0 is not a number."},
      {kInf, 0, kResultOk, 1.0, ""},
      {-kInf, 0, kResultOk, 0.0, ""},
      // The group count is the word before the first group's element count.
      {asSaved, 9, kResultFalse, 0.3, "QXR: Group count 9 too large (at most 8)."},
  };
  ASSERT_EQ(startAudio(instance, 48000, kSample32, 256), "");
  for (const auto& k : cases) {
    SCOPED_TRACE(k.stored);
    ASSERT_EQ(restore(instance, saved), kResultOk);
    Bytes edited = stream;
    std::memcpy(edited.data() + *at, &k.stored, 8);
    if (k.groups) storeU32(edited.data() + *at - 8, k.groups);
    CStderrCapture log;
    EXPECT_EQ(restore(instance, stateOf(saved, edited)), k.result);
    const std::string text = log.take();
    if (*k.line) {
      EXPECT_EQ(text.substr(0, text.find('\n')), k.line) << text;
    } else {
      EXPECT_EQ(text, "");
    }
    if (k.result != kResultOk) {
      EXPECT_EQ(savedState(instance), saved);
    }
    EXPECT_NEAR(c->getParamNormalized(1), k.normalized, 1e-9);
    CAudioRun run(2, 2, 256, false);
    run.fillInput();
    for (int block = 0; block < 4; ++block) ASSERT_EQ(run.process(instance.processor, 0, 256), kResultOk);
    for (int32_t ch = 0; ch < 2; ++ch)
      for (int32_t i = 0; i < 256; ++i) ASSERT_TRUE(std::isfinite(run.output(ch, i))) << ch << " " << i;
  }
  stopAudio(instance);
}

} // namespace
} // namespace host
