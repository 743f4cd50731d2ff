#pragma once
// Enters a resource of the process-wide resource map for one test, then puts
// back the entry that was there. The test resource tables are filled first,
// so that no later fill overrides what a test enters.

#include <cstdint>
#include <string>
#include <vector>

namespace zel::test {

class EmbeddedResourceScope {
public:
  // Enters content under name; empty content stands for no resource.
  EmbeddedResourceScope(const char* name, const std::vector<uint8_t>& content);
  // Puts back the previous entry, or an empty one where there was none (the
  // map forgets no single name).
  ~EmbeddedResourceScope();
  EmbeddedResourceScope(const EmbeddedResourceScope&) = delete;
  EmbeddedResourceScope& operator=(const EmbeddedResourceScope&) = delete;

  // Replaces the content entered.
  void enter(const std::vector<uint8_t>& content);

private:
  std::string m_name;
  const unsigned char* m_previous = nullptr; // the previous table block
};

} // namespace zel::test
