// The URL opener: the address reaches a stub xdg-open as one argument,
// untouched by any shell; refused addresses and a missing opener are errors.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Core/CEventRegistry.h"
#include "Platform/CChildProcess.h"
#include "Support/ManualMainLoop.h"
#include "Support/ObjectTree.h"
#include "Support/StubPrograms.h"
#include "UICreatorTable.h"
#include "UI/CURLOpener.h"

namespace zel {
namespace {

using Args = std::vector<std::string>;

struct OpenerTree {
  // Runs "open-url" with the address; the error's first line, "" for none.
  std::string open(const char* url) {
    test::setText(opener, "url", url);
    const std::string error = test::takeMessage(opener->runEvent(CString("open-url")));
    EXPECT_TRUE(test::runUntil(loop, [] { return CChildProcess::watchedCount() == 0; }));
    return error;
  }

  bool registered = [] {
    test::ensureCoreCreators();
    test::registerOnce(g_uiCreatorTable);
    return true;
  }();
  test::ManualMainLoop loop;
  test::StubPrograms stubs;
  test::RootObject root{new CEventRegistry()};
  CObject* opener = root.add("url-opener-vendor", nullptr, "ui:url-opener");
};

TEST(CURLOpener, AddressArrivesAsOneArgumentUnchanged) {
  OpenerTree tree;
  tree.stubs.add("xdg-open");
  const std::vector<std::pair<const char*, const char*>> cases = {
      {"https://example.com/a?b=1&c=2;echo$(touch;x)'\"`id`", "https://example.com/a?b=1&c=2;echo$(touch;x)'\"`id`"},
      {"HTTP://example.com/a b", "HTTP://example.com/a%20b"},
      {"mailto:support@example.com?subject=a b", "mailto:support@example.com?subject=a%20b"},
  };
  for (const auto& [url, expected] : cases) {
    SCOPED_TRACE(url);
    EXPECT_EQ(tree.open(url), "");
    EXPECT_EQ(tree.stubs.argsOf("xdg-open"), Args{expected});
  }
}

TEST(CURLOpener, RefusedAddressesAndAMissingOpenerAreErrors) {
  OpenerTree tree;
  tree.stubs.add("xdg-open");
  for (const char* url : {"file:///etc/passwd", "", "javascript:alert(1)", "--help", "http:x", "https://a\nb"}) {
    SCOPED_TRACE(url);
    EXPECT_EQ(tree.open(url).rfind("Only http, https and mailto addresses can be opened", 0), 0u);
  }
  EXPECT_FALSE(tree.stubs.ran("xdg-open"));

  tree.stubs.clear();
  EXPECT_EQ(tree.open("https://example.com/"),
            "Unable to open 'https://example.com/': cannot start xdg-open: No such file or directory.");
}

} // namespace
} // namespace zel
