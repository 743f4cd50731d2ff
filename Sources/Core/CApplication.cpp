#include "Core/CApplication.h"

#include "Core/CClassTable.h"
#include "Core/CConsole.h"
#include "Core/CEventRegistry.h"
#include "Core/CResource.h"

namespace zel {

CApplication* g_application = nullptr;
bool g_sharedRootBroken = false;

namespace {

const CCreatorRecord* const kCreatorTables[] = {g_coreCreatorTable, nullptr};
const CResourceRecord* const kResourceTables[] = {g_resourceTable, nullptr};

// Loads the named data set into a new root, or runs its life cycle.
[[nodiscard]] CError* loadRoot(CObject* root, const CString& name) {
  if (!name.isEmpty()) return root->loadXMLData(name, 1);
  if (CError* e = root->init()) return e;
  if (CError* e = root->initAttributes()) return e;
  return root->initChilds();
}

} // namespace

const CCreatorRecord* const* CApplication::creatorTables = kCreatorTables;
const CResourceRecord* const* CApplication::resourceTables = kResourceTables;

CError* CApplication::init() {
  consoleWrite("Initializing application...", true);
  CObject::registerHandlers(g_objectClassTable);
  for (const CCreatorRecord* const* table = creatorTables; *table; ++table) {
    CError* e = registerCreatorTable(*table);
    printError(e);
    delete e;
  }
  for (const CResourceRecord* const* table = resourceTables; *table; ++table) fillResourceMap(*table);
  CError* e = initSharedObject(CString("SharedData.xml"));
  printError(e);
  delete e;
  return nullptr;
}

CError* CApplication::registerCreatorTable(const CCreatorRecord* table) {
  if (CError* e = zel::registerCreatorTable(table)) return ZEL_PASS_ERROR(e, g_emptyString);
  return nullptr;
}

CError* CApplication::initSharedObject(const CString& name) {
  if (g_sharedRoot)
    return ZEL_ERROR(nullptr, g_emptyString,
                     "@zelstr_CApplication_initSharedObject Shared object already exists.");
  g_sharedRoot = CObject::create();
  g_sharedRoot->setupNew(nullptr);
  if (CError* e = loadRoot(g_sharedRoot, name)) {
    g_sharedRootBroken = true;
    return ZEL_PASS_ERROR(e, g_emptyString);
  }
  return nullptr;
}

CError* CApplication::initRootObject(CObject** root, const CString& name) {
  if (!g_sharedRoot)
    return ZEL_ERROR(nullptr, g_emptyString, "@zelstr_CApplication_initRootObject No shared object created.");
  // A root would run against a half-built shared tree: templates, schemes and
  // "shared::" paths would be missing without any sign of it.
  if (g_sharedRootBroken)
    return ZEL_ERROR(nullptr, g_emptyString,
                     "@zelstr_CApplication_initRootObject_Broken The shared data failed to load; no instance "
                     "can be created.");
  CObject* created = CObject::create();
  created->setupNew(new CEventRegistry());
  if (CError* e = loadRoot(created, name)) {
    created->release();
    return ZEL_PASS_ERROR(e, g_emptyString);
  }
  *root = created;
  return nullptr;
}

void CApplication::finish() {
  consoleWrite("Finalizing application...", true);
  delete this;
}

} // namespace zel
