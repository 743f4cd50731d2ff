#include "Support/AudioDataSet.h"

#include <gtest/gtest.h>

#include "AudioCreatorTable.h"
#include "OtherCreatorTable.h"
#include "UICreatorTable.h"
#include "Support/DataSetLoad.h"

namespace zel::test {

std::string loadAudioElements(RootObject& root, const std::string& elements) {
  registerOnce(g_audioCreatorTable);
  return takeAllLines(loadBytes(root.get(), compileText("<data-set>" + elements + "</data-set>"), false));
}

std::string loadProcessDefs(RootObject& root) {
  registerOnce(g_audioCreatorTable);
  ensureResourceMap();
  return takeAllLines(root->loadXMLData(CString("ProcessDefs.xml"), 1));
}

std::string loadDefinition(RootObject& root, const std::string& element) {
  const std::string lines = loadAudioElements(root, element);
  if (!lines.empty()) {
    EXPECT_NE(lines.find(" // d\n"), std::string::npos) << "the definition is the context:\n" << lines;
  }
  return lines.substr(0, lines.find('\n'));
}

CError* loadProductSharedData(CObject* root) {
  ensureResourceMap();
  registerOnce(g_audioCreatorTable);
  // The instance template's interface objects are of the other family.
  registerOnce(g_otherCreatorTable);
  // The fonts and image sets of the editor.
  registerOnce(g_uiCreatorTable);
  return root->loadXMLData(CString("SharedData.xml"), 1);
}

ProductSharedData::ProductSharedData() {
  m_folders.local();
  EXPECT_EQ(takeAllLines(loadProductSharedData(m_root.get())), "");
}

} // namespace zel::test
