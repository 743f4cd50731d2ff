#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Audio/CAudioPreset.h"
#include "Audio/VST/CInputStreamVST.h"
#include "Audio/VST/COutputStreamVST.h"
#include "Core/CError.h"
#include "Support/HostStream.h"
#include "Support/ObjectTree.h"

namespace zel {
namespace {

using namespace Steinberg;
using test::takeMessage;

using CHostStream = test::HostStream;

CByteBuffer content(uint32_t size) {
  CByteBuffer b{int32_t(size)};
  for (uint32_t i = 0; i < size; ++i) b.getData()[i] = uint8_t(i * 7 + 3);
  return b;
}

TEST(VST3StreamAdapters, AStateBlockRoundTripsThroughTheHostStream) {
  CHostStream host;
  const CByteBuffer written = content(70000);
  {
    COutputStreamVST out(&host);
    ASSERT_EQ(takeMessage(out.writeCompressedData(written, CAudioPreset::kFileTag)), "");
  }
  CInputStreamVST in(&host);
  CByteBuffer read;
  ASSERT_EQ(takeMessage(in.readCompressedData(read, CAudioPreset::kFileTag)), "");
  ASSERT_EQ(read.getSize(), written.getSize());
  EXPECT_EQ(std::memcmp(read.getData(), written.getData(), written.getSize()), 0);

  // Another tag (a bank block) is refused.
  host.position = 0;
  CInputStreamVST again(&host);
  EXPECT_EQ(takeMessage(again.readCompressedData(read, 0x6b6e6261 /* "abnk" */)),
            "Invalid ID encountered when reading compressed data (expected 1802396257, read 1936879713).");
}

TEST(VST3StreamAdapters, ShortOrRefusedTransfersAreErrors) {
  CHostStream host;
  const CByteBuffer written = content(5000);
  {
    COutputStreamVST out(&host);
    ASSERT_EQ(takeMessage(out.writeCompressedData(written, CAudioPreset::kFileTag)), "");
  }
  // Every cut of the state is refused, never read past its end.
  const std::vector<uint8_t> whole = host.bytes;
  const std::pair<size_t, const char*> cuts[] = {{0, "The host's stream ended after 0 of 4 bytes."},
                                                   {3, "The host's stream ended after 3 of 4 bytes."},
                                                   {11, "The host's stream ended after 7 of 8 bytes."},
                                                   {whole.size() / 2, "Premature end of file."},
                                                   {whole.size() - 1, "Premature end of file."}};
  for (const auto& [cut, message] : cuts) {
    CHostStream truncated;
    truncated.bytes.assign(whole.begin(), whole.begin() + long(cut));
    CInputStreamVST in(&truncated);
    CByteBuffer read;
    EXPECT_EQ(takeMessage(in.readCompressedData(read, CAudioPreset::kFileTag)), message) << cut;
  }
  uint8_t b[4];
  CHostStream two;
  two.bytes = {1, 2};
  CInputStreamVST in(&two);
  EXPECT_EQ(takeMessage(in.read(b, 4)), "The host's stream ended after 2 of 4 bytes.");

  // A host claiming more than asked is held to what was asked.
  CHostStream liar;
  liar.bytes = {1, 2, 3, 4, 5};
  liar.overclaim = 100;
  CInputStreamVST counted(&liar);
  uint32_t count = 3;
  EXPECT_EQ(counted.read(b, count), nullptr);
  EXPECT_EQ(count, 3u);

  CHostStream full;
  full.writeLimit = 10;
  COutputStreamVST out(&full);
  EXPECT_EQ(takeMessage(out.writeCompressedData(written, CAudioPreset::kFileTag)),
            "The host's stream took 10 of 12 bytes.");
}

} // namespace
} // namespace zel
