// QPAK against LZ4 (the speed anchor), LZ4 HC level 9 (the anchor for a slow
// encoder with a high ratio) and zlib at the level of the zlib block (5), on
// five inputs: an image-like 512 x 512 RGBA skin (gradient with +-2 noise,
// flat panels), the licence texts of the system concatenated, generated
// prose, random bytes, and a tiled 1024 x 1024 skin of long repeats.
//
// One benchmark per input and direction runs every method once per
// iteration, in an order that rotates from one iteration to the next, and
// times each method on its own, on the thread's CPU clock (time the shared
// machine gives to other processes is not counted): the ratios compare
// methods that ran under the same conditions. MB/s counts raw (uncompressed)
// bytes.
//   decode: <method>_MB/s; QPAK/LZ4 and QPAK/LZ4HC, QPAK's decoding speed over
//     theirs (the goal is 1 or more); block/uncompress, the speed of the
//     project's zlib block reader over plain uncompress; <method>_ratio, raw
//     size / packed size.
//   encode: <method>_MB/s; QPAK/LZ4HC, QPAK's encoding speed over LZ4 HC 9's.
// Run with --benchmark_repetitions and read the medians.

#include <benchmark/benchmark.h>
#include <lz4.h>
#include <lz4hc.h>
#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "Core/CByteBuffer.h"
#include "Core/CError.h"
#include "Core/CMemoryReader.h"
#include "Core/QPAKDecoder.h"
#include "Core/QPAKEncoder.h"
#include "ThreadClock.h"

namespace {

using Bytes = std::vector<uint8_t>;
using zel::bench::threadNs;

constexpr size_t kMiB = 1 << 20;

// 512 x 512 RGBA: a diagonal gradient with noise of -2..2 on every channel,
// and flat panels with borders that cover about half of it.
Bytes imageData() {
  const int w = 512, h = 512;
  Bytes px(size_t(w) * h * 4);
  std::mt19937 rng(3);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      uint8_t* p = &px[(size_t(y) * w + x) * 4];
      const int cx = x % 128, cy = y % 96;
      const bool panel = cx >= 12 && cx < 116 && cy >= 10 && cy < 86;
      if (panel) {
        const bool border = cx == 12 || cx == 115 || cy == 10 || cy == 85;
        const uint8_t shade = uint8_t(border ? 120 : 60 + 10 * ((x / 128 + y / 96) % 3));
        p[0] = shade;
        p[1] = uint8_t(shade + 6);
        p[2] = uint8_t(shade + 14);
        p[3] = 255;
      } else {
        const int base[3] = {30 + (x + y) * 60 / (w + h), 34 + x * 50 / w, 44 + y * 70 / h};
        for (int c = 0; c < 3; ++c) p[c] = uint8_t(std::clamp(base[c] + int(rng() % 5) - 2, 0, 255));
        p[3] = 255;
      }
    }
  }
  return px;
}

// The licence texts that come with the system, each once, in name order
// (about 300 KB on a common installation; nothing is repeated to fill a
// size, which would give the large-window codecs matches the others cannot
// reach).
Bytes licenceText() {
  std::vector<std::filesystem::path> files;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator("/usr/share/common-licenses", ec))
    if (entry.is_regular_file(ec)) files.push_back(entry.path());
  std::sort(files.begin(), files.end());
  Bytes text;
  for (const auto& file : files) {
    std::ifstream in(file, std::ios::binary);
    text.insert(text.end(), std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (text.size() >= kMiB) break;
  }
  text.resize(std::min(text.size(), kMiB));
  return text;
}

// 1 MiB of prose from a 2,000-word vocabulary with skewed frequencies.
Bytes proseData() {
  std::mt19937 rng(9);
  std::vector<std::string> words;
  const char* syllables[] = {"ba", "ker", "lo", "tan", "mi", "sel", "ra", "ven", "di", "or", "qua", "nes",
                             "te", "lim", "po", "sa", "fer", "gu", "ith", "ost", "ne", "mar", "cle", "dro"};
  for (int i = 0; i < 2000; ++i) {
    std::string wd;
    const int n = 1 + int(rng() % 3);
    for (int k = 0; k < n; ++k) wd += syllables[rng() % 24];
    words.push_back(wd);
  }
  std::string text;
  int inSentence = 0;
  while (text.size() < kMiB) {
    const double u = std::uniform_real_distribution<double>(0, 1)(rng);
    std::string wd = words[size_t(std::pow(u, 3) * 2000) % 2000];
    if (inSentence == 0) wd[0] = char(wd[0] - 32);
    text += wd;
    if (++inSentence > 6 + int(rng() % 12)) {
      text += (rng() % 5 == 0) ? ".\n" : ". ";
      inSentence = 0;
    } else {
      text += (rng() % 9 == 0) ? ", " : " ";
    }
  }
  text.resize(kMiB);
  return Bytes(text.begin(), text.end());
}

Bytes randomData() {
  std::mt19937 rng(17);
  Bytes b(kMiB);
  for (uint8_t& x : b) x = uint8_t(rng());
  return b;
}

// 1024 x 1024 RGBA of 256 x 256 tiles: shaded background, flat panels, soft
// knobs, a transparent margin; long repeats at large distances.
Bytes tiledData() {
  const int w = 1024, h = 1024;
  Bytes px(size_t(w) * h * 4);
  std::mt19937 rng(5);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      double r = 40 + y * 30.0 / h, g = 44 + y * 28.0 / h, b = 52 + y * 40.0 / h, a = 255;
      const int cx = x % 256, cy = y % 256;
      if (cx >= 16 && cx < 240 && cy >= 16 && cy < 240) {
        const bool border = cx == 16 || cx == 239 || cy == 16 || cy == 239;
        r = border ? 90 : 62;
        g = border ? 96 : 66;
        b = border ? 110 : 74;
        const double dx = cx - 128.0, dy = cy - 128.0, d = std::sqrt(dx * dx + dy * dy);
        if (d < 64) {
          const double shade = 0.6 + 0.4 * (-(dx + dy) / 128.0);
          const double edge = std::min(1.0, 64 - d);
          r = r * (1 - edge) + 150 * shade * edge;
          g = g * (1 - edge) + 160 * shade * edge;
          b = b * (1 - edge) + 180 * shade * edge;
        }
      }
      if (x < 8 || y < 8) a = 0, r = g = b = 0;
      uint8_t* p = &px[(size_t(y) * w + x) * 4];
      const int noise = (rng() % 16 == 0) ? int(rng() % 3) - 1 : 0;
      p[0] = uint8_t(std::clamp(r + noise, 0.0, 255.0));
      p[1] = uint8_t(std::clamp(g + noise, 0.0, 255.0));
      p[2] = uint8_t(std::clamp(b + noise, 0.0, 255.0));
      p[3] = uint8_t(a);
    }
  }
  return px;
}

// The encoders' outputs of one input, made once.
struct SInput {
  Bytes raw, qpak, lz4, lz4hc, zlib, zlibBlock;
};

size_t encodeQPAK(const Bytes& in, Bytes& out) {
  out.resize(zel::qpakBound(in.size()));
  const int32_t n = zel::compressQPAK(in.data(), uint32_t(in.size()), out.data(), out.size());
  return size_t(std::max(n, 0));
}

size_t encodeLZ4(const Bytes& in, Bytes& out, int hcLevel) {
  out.resize(size_t(LZ4_compressBound(int(in.size()))));
  const auto* src = reinterpret_cast<const char*>(in.data());
  auto* dst = reinterpret_cast<char*>(out.data());
  const int n = hcLevel ? LZ4_compress_HC(src, dst, int(in.size()), int(out.size()), hcLevel)
                        : LZ4_compress_default(src, dst, int(in.size()), int(out.size()));
  return size_t(std::max(n, 0));
}

size_t encodeZlib(const Bytes& in, Bytes& out) {
  uLongf size = compressBound(uLong(in.size()));
  out.resize(size);
  compress2(out.data(), &size, in.data(), uLong(in.size()), 5);
  return size_t(size);
}

const SInput& input(int which) {
  static SInput inputs[5];
  SInput& s = inputs[which];
  if (!s.raw.empty()) return s;
  Bytes (*const makers[])() = {imageData, licenceText, proseData, randomData, tiledData};
  s.raw = makers[which]();
  s.qpak.resize(encodeQPAK(s.raw, s.qpak));
  s.lz4.resize(encodeLZ4(s.raw, s.lz4, 0));
  s.lz4hc.resize(encodeLZ4(s.raw, s.lz4hc, 9));
  s.zlib.resize(encodeZlib(s.raw, s.zlib));
  // The zlib block: tag, raw size, the Adler-32 of the raw-size bytes, the zlib stream.
  auto le32 = [&](uint32_t v) {
    for (int i = 0; i < 4; ++i) s.zlibBlock.push_back(uint8_t(v >> (8 * i)));
  };
  const uint32_t raw = uint32_t(s.raw.size());
  le32(0x61746164);
  le32(raw);
  le32(uint32_t(adler32(1, s.zlibBlock.data() + 4, 4)));
  s.zlibBlock.insert(s.zlibBlock.end(), s.zlib.begin(), s.zlib.end());
  return s;
}

// Runs the methods once each per iteration in rotating order, adding up each
// one's time.
template <size_t N, class Run>
void interleave(benchmark::State& state, double (&ns)[N], Run run) {
  size_t round = 0;
  for (auto _ : state) {
    for (size_t j = 0; j < N; ++j) {
      const size_t m = (j + round) % N;
      const double start = threadNs();
      if (!run(m)) {
        state.SkipWithError("a method failed");
        return;
      }
      ns[m] += threadNs() - start;
    }
    ++round;
  }
}

void putSpeed(benchmark::State& state, const char* name, size_t raw, double ns) {
  state.counters[std::string(name) + "_MB/s"] = double(raw) * double(state.iterations()) / ns * 1e3;
}

void BM_QPAKDecode(benchmark::State& state) {
  const SInput& in = input(int(state.range(0)));
  const size_t raw = in.raw.size();
  Bytes out(raw);
  zel::CByteBuffer target;
  enum { kQPAK, kLZ4, kLZ4HC, kUncompress, kBlock, kMethods };
  double ns[kMethods] = {};
  interleave(state, ns, [&](size_t m) {
    switch (m) {
    case kQPAK:
      return zel::decompressQPAK(in.qpak.data(), uint32_t(in.qpak.size()), out.data(), uint32_t(raw)) == int32_t(raw);
    case kLZ4:
    case kLZ4HC: {
      const Bytes& packed = m == kLZ4 ? in.lz4 : in.lz4hc;
      return LZ4_decompress_safe(reinterpret_cast<const char*>(packed.data()), reinterpret_cast<char*>(out.data()),
                                 int(packed.size()), int(raw)) == int(raw);
    }
    case kUncompress: {
      uLongf size = uLongf(raw);
      return uncompress(out.data(), &size, in.zlib.data(), uLong(in.zlib.size())) == Z_OK && size == raw;
    }
    default: {
      zel::CMemoryReader reader(in.zlibBlock.data(), int32_t(in.zlibBlock.size()));
      zel::CError* e = reader.readCompressedData(target, 0x61746164);
      const bool ok = !e && target.getSize() == raw;
      delete e;
      return ok;
    }
    }
  });
  benchmark::DoNotOptimize(out.data());
  putSpeed(state, "QPAK", raw, ns[kQPAK]);
  putSpeed(state, "LZ4", raw, ns[kLZ4]);
  putSpeed(state, "LZ4HC", raw, ns[kLZ4HC]);
  putSpeed(state, "uncompress", raw, ns[kUncompress]);
  putSpeed(state, "block", raw, ns[kBlock]);
  state.counters["QPAK/LZ4"] = ns[kLZ4] / ns[kQPAK];
  state.counters["QPAK/LZ4HC"] = ns[kLZ4HC] / ns[kQPAK];
  state.counters["block/uncompress"] = ns[kUncompress] / ns[kBlock];
  state.counters["QPAK_ratio"] = double(raw) / double(in.qpak.size());
  state.counters["LZ4_ratio"] = double(raw) / double(in.lz4.size());
  state.counters["LZ4HC_ratio"] = double(raw) / double(in.lz4hc.size());
  state.counters["zlib_ratio"] = double(raw) / double(in.zlib.size());
}

void BM_QPAKEncode(benchmark::State& state) {
  const SInput& in = input(int(state.range(0)));
  const size_t raw = in.raw.size();
  Bytes out;
  enum { kQPAK, kLZ4, kLZ4HC, kZlib, kMethods };
  double ns[kMethods] = {};
  interleave(state, ns, [&](size_t m) {
    switch (m) {
    case kQPAK:
      return encodeQPAK(in.raw, out) == in.qpak.size();
    case kLZ4:
      return encodeLZ4(in.raw, out, 0) == in.lz4.size();
    case kLZ4HC:
      return encodeLZ4(in.raw, out, 9) == in.lz4hc.size();
    default:
      return encodeZlib(in.raw, out) == in.zlib.size();
    }
  });
  putSpeed(state, "QPAK", raw, ns[kQPAK]);
  putSpeed(state, "LZ4", raw, ns[kLZ4]);
  putSpeed(state, "LZ4HC", raw, ns[kLZ4HC]);
  putSpeed(state, "zlib5", raw, ns[kZlib]);
  state.counters["QPAK/LZ4HC"] = ns[kLZ4HC] / ns[kQPAK];
}

// 0 image-like, 1 licence text, 2 prose, 3 random, 4 tiled skin.
void inputs(benchmark::internal::Benchmark* b) {
  b->ArgName("input")->DenseRange(0, 4)->Unit(benchmark::kMillisecond);
}

BENCHMARK(BM_QPAKDecode)->Apply(inputs);
BENCHMARK(BM_QPAKEncode)->Apply(inputs);

} // namespace
