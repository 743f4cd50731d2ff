// QPAK encode and decode throughput against zlib at the level of the zlib
// block (5) and LZ4, on the same image-like pixel rows and text.
// MB/s counts raw (uncompressed) bytes; ratio is raw size / packed size.

#include <benchmark/benchmark.h>
#include <lz4.h>
#include <zlib.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "Core/QPAKDecoder.h"
#include "Core/QPAKEncoder.h"

namespace {

using Bytes = std::vector<uint8_t>;

// 1024 x 1024 RGBA of an editor skin: shaded background, flat panels with
// borders, shaded knobs with soft edges, a transparent margin.
const Bytes& imageData() {
  static const Bytes data = [] {
    const int w = 1024, h = 1024;
    Bytes px(size_t(w) * h * 4);
    std::mt19937 rng(5);
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        double r = 40 + y * 30.0 / h, g = 44 + y * 28.0 / h, b = 52 + y * 40.0 / h, a = 255;
        const int cx = x % 256, cy = y % 256;
        if (cx >= 16 && cx < 240 && cy >= 16 && cy < 240) { // panel
          const bool border = cx == 16 || cx == 239 || cy == 16 || cy == 239;
          r = border ? 90 : 62;
          g = border ? 96 : 66;
          b = border ? 110 : 74;
          const double dx = cx - 128.0, dy = cy - 128.0, d = std::sqrt(dx * dx + dy * dy);
          if (d < 64) { // knob with a light from the top left and a soft edge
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
  }();
  return data;
}

// About 4 MB of prose from a 2,000-word vocabulary with skewed frequencies.
const Bytes& textData() {
  static const Bytes data = [] {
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
    while (text.size() < (4u << 20)) {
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
    return Bytes(text.begin(), text.end());
  }();
  return data;
}

struct SCodec {
  size_t (*bound)(size_t);
  size_t (*encode)(const Bytes& in, Bytes& out);
  bool (*decode)(const Bytes& packed, size_t packedSize, Bytes& out);
};

const SCodec kQPAK = {
    [](size_t n) { return size_t(zel::qpakBound(n)); },
    [](const Bytes& in, Bytes& out) {
      return size_t(zel::compressQPAK(in.data(), uint32_t(in.size()), out.data(), out.size()));
    },
    [](const Bytes& packed, size_t n, Bytes& out) {
      return zel::decompressQPAK(packed.data(), uint32_t(n), out.data(), uint32_t(out.size())) == int32_t(out.size());
    },
};

const SCodec kZlib5 = {
    [](size_t n) { return size_t(compressBound(uLong(n))); },
    [](const Bytes& in, Bytes& out) {
      uLongf size = uLongf(out.size());
      compress2(out.data(), &size, in.data(), uLong(in.size()), 5);
      return size_t(size);
    },
    [](const Bytes& packed, size_t n, Bytes& out) {
      uLongf size = uLongf(out.size());
      return uncompress(out.data(), &size, packed.data(), uLong(n)) == Z_OK && size == out.size();
    },
};

const SCodec kLZ4 = {
    [](size_t n) { return size_t(LZ4_compressBound(int(n))); },
    [](const Bytes& in, Bytes& out) {
      return size_t(LZ4_compress_default(reinterpret_cast<const char*>(in.data()), reinterpret_cast<char*>(out.data()),
                                         int(in.size()), int(out.size())));
    },
    [](const Bytes& packed, size_t n, Bytes& out) {
      return LZ4_decompress_safe(reinterpret_cast<const char*>(packed.data()), reinterpret_cast<char*>(out.data()),
                                 int(n), int(out.size())) == int(out.size());
    },
};

void report(benchmark::State& state, size_t raw, size_t packed) {
  state.counters["MB/s"] = benchmark::Counter(double(raw) * double(state.iterations()) / 1e6, benchmark::Counter::kIsRate);
  state.counters["ratio"] = double(raw) / double(packed);
}

void encode(benchmark::State& state, const SCodec& codec, const Bytes& (*data)()) {
  const Bytes& in = data();
  Bytes out(codec.bound(in.size()));
  size_t packed = 0;
  for (auto _ : state) {
    packed = codec.encode(in, out);
    benchmark::DoNotOptimize(out.data());
  }
  report(state, in.size(), packed);
}

void decode(benchmark::State& state, const SCodec& codec, const Bytes& (*data)()) {
  const Bytes& in = data();
  Bytes packed(codec.bound(in.size()));
  const size_t n = codec.encode(in, packed);
  Bytes out(in.size());
  for (auto _ : state) {
    if (!codec.decode(packed, n, out)) state.SkipWithError("decode failed");
    benchmark::DoNotOptimize(out.data());
  }
  if (out != in) state.SkipWithError("decoded data differs");
  report(state, in.size(), n);
}

BENCHMARK_CAPTURE(encode, QPAK_image, kQPAK, imageData)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(encode, zlib5_image, kZlib5, imageData)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(encode, LZ4_image, kLZ4, imageData)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(decode, QPAK_image, kQPAK, imageData)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(decode, zlib5_image, kZlib5, imageData)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(decode, LZ4_image, kLZ4, imageData)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(encode, QPAK_text, kQPAK, textData)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(encode, zlib5_text, kZlib5, textData)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(encode, LZ4_text, kLZ4, textData)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(decode, QPAK_text, kQPAK, textData)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(decode, zlib5_text, kZlib5, textData)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(decode, LZ4_text, kLZ4, textData)->Unit(benchmark::kMillisecond);

} // namespace
