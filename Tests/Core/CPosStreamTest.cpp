#include <gtest/gtest.h>

#include "Core/CPosStream.h"
#include "Support/StreamFakes.h"

namespace zel {
namespace {

// Reports a set position and size, or fails when asked to.
class FixedPosStream : public CPosStream {
public:
  int64_t value = 0;
  bool fail = false;

  [[nodiscard]] CError* getPosition(int64_t& out) override { return answer(out); }
  [[nodiscard]] CError* setPosition(int64_t) override { return nullptr; }
  [[nodiscard]] CError* getSize(int64_t& out) override { return answer(out); }

private:
  [[nodiscard]] CError* answer(int64_t& out) {
    if (fail) return ZEL_ERROR(nullptr, g_emptyString, "@zelstr_FixedPosStream_query_Fail query failed");
    out = value;
    return nullptr;
  }
};

TEST(CPosStream, ThirtyTwoBitViewsStopBelowTwoGigabytes) {
  struct Case {
    int64_t value;
    bool fits;
  } const cases[] = {{0, true}, {2147483647, true}, {2147483648, false}, {-1, false}, {int64_t(1) << 40, false}};
  using Getter = CError* (CPosStream::*)(uint32_t&);
  const struct {
    Getter get;
    const char* name;
  } getters[] = {{&CPosStream::getPositionInt, "position"}, {&CPosStream::getSizeInt, "size"}};
  for (const auto& g : getters) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(g.name) + " " + std::to_string(c.value));
      FixedPosStream s;
      s.value = c.value;
      uint32_t out = 12345;
      CError* e = (s.*g.get)(out);
      if (c.fits) {
        EXPECT_EQ(e, nullptr);
        EXPECT_EQ(out, uint32_t(c.value));
      } else {
        EXPECT_EQ(test::takeMessage(e), "The size of the stream is above allowed 2 GB.");
        EXPECT_EQ(out, 12345u);
      }
    }
    FixedPosStream failing;
    failing.fail = true;
    uint32_t out = 7;
    const auto lines = test::takeLines((failing.*g.get)(out));
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], "query failed");
    EXPECT_EQ(out, 7u);
  }
}

} // namespace
} // namespace zel
