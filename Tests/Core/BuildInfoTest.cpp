#include "Core/BuildInfo.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "Support/ObjectTree.h"

namespace zel {
namespace {

std::map<std::string, std::string> parsed(const char* text) {
  CTreeMap<CString, CString> map;
  map.findOrInsert(CString("stale"))->value = CString("x");
  parseBuildInfo(map, text);
  std::map<std::string, std::string> out;
  for (auto* node = map.first(); node; node = map.next(node)) out[test::text(node->key)] = test::text(node->value);
  return out;
}

TEST(BuildInfo, ParsesPiecesAndKeys) {
  struct Case {
    const char* text;
    std::map<std::string, std::string> expected;
  } cases[] = {
      {"a=1;;b;c=2=3;a=4", {{"a", "4"}, {"b", ""}, {"c", "2"}}},
      {"", {}},
      {nullptr, {}},
      {";;;", {}},
      {"k=", {{"k", ""}}},
      {"=v", {{"", "v"}}},
      {"x=a b;y=", {{"x", "a b"}, {"y", ""}}},
  };
  for (const Case& c : cases) EXPECT_EQ(parsed(c.text), c.expected) << (c.text ? c.text : "(null)");
}

TEST(BuildInfo, LibraryTextNamesTheBundle) {
  auto info = parsed(g_buildText);
  EXPECT_EQ(info["_plugin-format"], "VST3");
  EXPECT_EQ(info["_is-release-version"], "true");
  EXPECT_EQ(info["_build-arch-list"], "x86_64 arm64");
  EXPECT_FALSE(info["_bundle-id"].empty());
}

} // namespace
} // namespace zel
