#pragma once
// Audio objects made from data in tests: a data set's text compiled and
// loaded through the audio creator table, as start-up loads the shared data.

#include <string>

#include "Core/CError.h"
#include "Support/AppDataFolders.h"
#include "Support/DataSetLoad.h"
#include "Support/ObjectTree.h"
#include "Support/WrapperDataSets.h"

namespace zel::test {

// Loads "<data-set>" + elements + "</data-set>" into root and gives every
// line of the error (empty on success).
std::string loadAudioElements(RootObject& root, const std::string& elements);

// Loads one element named "d" and gives the first line of its error (empty
// on success); an error must name the definition as its context.
std::string loadDefinition(RootObject& root, const std::string& element);

// Loads the audio tests' compiled data set "ProcessDefs.xml" (process
// definitions under "audio") into root, which should be the shared root
// while it lives; gives every line of the error (empty on success).
std::string loadProcessDefs(RootObject& root);

// Loads the product's embedded "SharedData.xml" into root through the audio
// and other creator tables, as start-up does. The local settings store must exist.
[[nodiscard]] CError* loadProductSharedData(CObject* root);

// The product's shared data in a root that is the global shared root while
// the fixture lives, with the settings stores in a temporary folder and an
// application object, as in the plug-in; fails the test when it does not
// load cleanly.
class ProductSharedData {
public:
  ProductSharedData();
  CObject* root() const { return m_root.get(); }
  AppDataFolders& folders() { return m_folders; }
  // The object at a path from the root as T; null when absent or another class.
  template <class T>
  T* find(const char* path) const {
    return dynamic_cast<T*>(m_root->findObject(CString(path)));
  }

private:
  AppDataFolders m_folders;
  ApplicationScope m_application;
  RootObject m_root;
  SharedRootScope m_shared{m_root.get()};
};

} // namespace zel::test
