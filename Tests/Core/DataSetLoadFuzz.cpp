// Loads arbitrary bytes as a compiled data set, once read in place (as an
// embedded resource) and once through a stream (as a file), then instantiates
// the run-time templates of the tree, nested ones included, up to a budget.
// Whatever the bytes, a load ends in success or an error: nothing reads
// outside them, recurses without end or leaks.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "Core/CCreatorTable.h"
#include "Core/CMemoryReader.h"
#include "Core/CObject.h"

using namespace zel;

namespace {

constexpr int kMaxInstances = 64;

void collectHolders(CObject* object, std::vector<CObject*>& holders) {
  if (object->getTemplateData()) holders.push_back(object);
  for (CObject* child : object->getChildren()) collectHolders(child, holders);
}

// Each holder is filed with its parent under its full name, so the parent
// instantiates it by that name.
void instantiateTemplates(CObject* root) {
  std::vector<CObject*> holders;
  collectHolders(root, holders);
  for (size_t i = 0; i < holders.size() && i < size_t(kMaxInstances); ++i) {
    CObject* parent = holders[i]->getParent();
    CObject* instance = nullptr;
    CError* e = parent->addChild(&instance, holders[i]->getFullName(), CString("instance"), 1);
    if (!e) e = instance->init();
    if (!e) e = instance->initAttributes();
    if (!e) e = instance->initChilds();
    delete e;
    if (instance) collectHolders(instance, holders);
  }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1 << 20) return 0;
  static const bool registered = [] {
    CObject::registerHandlers(g_objectClassTable);
    delete registerCreatorTable(g_coreCreatorTable);
    return true;
  }();
  (void)registered;

  for (int inPlace = 0; inPlace < 2; ++inPlace) {
    CObject* root = CObject::create();
    root->setupNew(nullptr);
    // A shared root keeps the loaded objects writable, so that instances can
    // be added under them.
    g_sharedRoot = root;
    CError* e;
    if (inPlace) {
      CMemoryReaderStatic reader(data, int32_t(size));
      e = root->loadXMLStream(reader, CString("fuzz"), 1);
    } else {
      CMemoryReader reader(data, int32_t(size));
      e = root->loadXMLStream(reader, CString("fuzz"), 1);
    }
    delete e;
    instantiateTemplates(root);
    g_sharedRoot = nullptr;
    root->release();
  }
  return 0;
}
