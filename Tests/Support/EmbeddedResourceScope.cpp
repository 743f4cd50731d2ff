#include "Support/EmbeddedResourceScope.h"

#include <algorithm>
#include <deque>

#include "Core/CResource.h"
#include "Core/RawBytes.h"
#include "Support/DataSetLoad.h"

namespace zel::test {

namespace {

// A table block: the u32 length, then the content, as the build lays it out.
// The map keeps pointers into this storage for the rest of the process.
const unsigned char* storedBlock(const std::vector<uint8_t>& content) {
  static std::deque<std::vector<uint8_t>> storage;
  std::vector<uint8_t>& block = storage.emplace_back(4 + content.size());
  storeU32LE(block.data(), uint32_t(content.size()));
  std::copy(content.begin(), content.end(), block.begin() + 4);
  return block.data();
}

void enterBlock(const char* name, const unsigned char* block) {
  const CResourceRecord table[] = {{block, name}, {nullptr, nullptr}};
  fillResourceMap(table);
}

} // namespace

EmbeddedResourceScope::EmbeddedResourceScope(const char* name, const std::vector<uint8_t>& content) : m_name(name) {
  ensureResourceMap();
  // The map keeps the content of a table block just after its length.
  if (const CResource* r = findResource(CString(name))) m_previous = r->content - 4;
  enter(content);
}

EmbeddedResourceScope::~EmbeddedResourceScope() {
  enterBlock(m_name.c_str(), m_previous ? m_previous : storedBlock({}));
}

void EmbeddedResourceScope::enter(const std::vector<uint8_t>& content) {
  enterBlock(m_name.c_str(), storedBlock(content));
}

} // namespace zel::test
