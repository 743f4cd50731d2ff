#include "Support/DataSetLoad.h"

#include <gtest/gtest.h>

#include <string_view>

#include "Core/CMemoryReader.h"
#include "Core/CResource.h"
#include "ProductResourceTables.h"
#include "common/ToolError.h"
#include "datasetc/DataSetCompiler.h"

namespace zel {
extern const CResourceRecord g_testResourceTable[];
extern const CResourceRecord g_loaderTestResourceTable[];
extern const CResourceRecord g_audioTestResourceTable[];
extern const CResourceRecord g_uiTestResourceTable[];
} // namespace zel

namespace zel::test {

std::vector<uint8_t> compileText(const std::string& xml) {
  try {
    return tools::compileDataSet(xml);
  } catch (const tools::ToolError& e) {
    ADD_FAILURE() << e.what();
    return {};
  }
}

CError* loadBytes(CObject* object, const std::vector<uint8_t>& bytes, bool inPlace, uint8_t initRoot) {
  if (inPlace) {
    CMemoryReaderStatic reader(bytes.data(), int32_t(bytes.size()));
    return object->loadXMLStream(reader, CString("test"), initRoot);
  }
  CMemoryReader reader(bytes.data(), int32_t(bytes.size()));
  return object->loadXMLStream(reader, CString("test"), initRoot);
}

CError* instantiate(CObject* parent, const char* tag, const char* name, CAttrMap* pending, CObject** out) {
  return parent->createChild(out, CString(tag), CString(name), false, pending);
}

void ensureResourceMap() {
  static const bool filled = [] {
    fillResourceMap(g_resourceTable);
    fillResourceMap(g_productResourceTable);
    fillResourceMap(g_testResourceTable);
    fillResourceMap(g_loaderTestResourceTable);
    fillResourceMap(g_audioTestResourceTable);
    fillResourceMap(g_uiTestResourceTable);
    return true;
  }();
  (void)filled;
}

SharedRootScope::SharedRootScope(CObject* root) : m_previous(g_sharedRoot) { g_sharedRoot = root; }

SharedRootScope::~SharedRootScope() { g_sharedRoot = m_previous; }

} // namespace zel::test
