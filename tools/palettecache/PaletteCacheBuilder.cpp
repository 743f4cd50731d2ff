#include "palettecache/PaletteCacheBuilder.h"

#include <filesystem>

#include "Core/CAppData.h"
#include "Core/CMemoryReader.h"
#include "Core/CSystem.h"
#include "Core/CClassTable.h"
#include "Core/CCreatorTable.h"
#include "Core/CError.h"
#include "Core/CEventRegistry.h"
#include "Core/CObject.h"
#include "Other/CDynamicColor.h"
#include "Other/CDynamicPalette.h"
#include "Platform/CFolders.h"
#include "common/FileIo.h"
#include "common/ToolError.h"
#include "datasetc/DataSetEncoder.h"
#include "datasetc/DataSetTextReader.h"

namespace zel::tools {

namespace {

const CCreatorRecord kPaletteCreators[] = {
    {"ui:dynamic-color", &CDynamicColor::create, &CDynamicColor::registerHandlers},
    {"ui:dynamic-palette", &CDynamicPalette::create, &CDynamicPalette::registerHandlers},
    {"", nullptr, nullptr},
};

// Throws for an error, which is deleted.
void pass(CError* e, const std::string& what) {
  if (!e) return;
  CString text;
  takeErrorText(e, text, false);
  throw ToolError(what + ": " + reinterpret_cast<const char*>(text.toUTF8().getData()));
}

bool isRegistered(const char* tag) {
  CObjectCreator creator = nullptr;
  CClassTable* table = nullptr;
  return CObject::findCreator(CString(tag), &creator, &table);
}

// Once per process; a process that registered the tables already (a test
// runner with the product's tables) keeps its own.
void registerCreators() {
  static const bool registered = [] {
    if (!isRegistered("core:object")) {
      CObject::registerHandlers(g_objectClassTable);
      pass(registerCreatorTable(g_coreCreatorTable), "core creators");
    }
    if (!isRegistered("ui:dynamic-palette")) pass(registerCreatorTable(kPaletteCreators), "palette creators");
    return true;
  }();
  (void)registered;
}

// The palette element of the document and the name of its parent.
const DataSetElement* findPalette(const DataSetElement& element, std::string& foundParent, int& count) {
  const DataSetElement* found = nullptr;
  for (const DataSetElement& child : element.children) {
    if (child.tag == "ui:dynamic-palette") {
      ++count;
      found = &child;
      foundParent = element.name;
    }
    if (const DataSetElement* deeper = findPalette(child, foundParent, count)) found = deeper;
  }
  return found;
}

// The palette with its colours and their groups only: its UI parameter and
// colour list belong to the editor, whose classes the tool does not load.
DataSetElement colorsOnly(const DataSetElement& palette) {
  DataSetElement copy = palette;
  std::erase_if(copy.attributes, [](const DataSetAttribute& a) { return a.name == "color-list"; });
  std::erase_if(copy.children,
                [](const DataSetElement& c) { return c.tag != "ui:dynamic-color" && c.tag != "core:object"; });
  return copy;
}

// The file the store wrote for the item.
std::vector<std::uint8_t> storedItem(const std::string& preferences, const char* item) {
  std::filesystem::path file;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(preferences))
    if (entry.is_regular_file() && entry.path().filename() == item) file = entry.path();
  if (file.empty()) throw ToolError(std::string("the store wrote no item ") + item + " below " + preferences);
  return readFileBytes(file.string());
}

// Puts a store, the shared root and the folder overrides back when it goes.
class Scope {
public:
  explicit Scope(const std::string& preferences)
      : m_store(g_appDataLocal), m_sharedRoot(g_sharedRoot), m_bundleFolder(g_bundleFolder) {
    CFolders::overrideBundlePath(std::string());
    CFolders::overrideUserPreferencesFolder(preferences);
    g_bundleFolder = CString();
    // A local store of its own: only the item's content matters, and no
    // embedded default (a runner's resource map may hold the product's)
    // may seed the palette.
    g_appDataLocal = new CAppData(CString("palette-cache/"), CString(), CString("PaletteCacheBuilder_"));
  }
  ~Scope() {
    delete g_appDataLocal;
    g_appDataLocal = m_store;
    g_sharedRoot = m_sharedRoot;
    g_bundleFolder = m_bundleFolder;
    CFolders::overrideBundlePath(std::nullopt);
    CFolders::overrideUserPreferencesFolder(std::nullopt);
  }
  Scope(const Scope&) = delete;
  Scope& operator=(const Scope&) = delete;

private:
  CAppData* m_store;
  CObject* m_sharedRoot;
  CString m_bundleFolder;
};

} // namespace

std::vector<std::uint8_t> buildPaletteCache(std::string_view userInterfaceText, const std::string& workFolder,
                                            std::vector<std::uint8_t>* defaultRecord) {
  const DataSetElement document = readDataSetText(userInterfaceText);
  std::string parentName;
  int count = 0;
  const DataSetElement* palette = findPalette(document, parentName, count);
  if (count != 1) throw ToolError("expected one <ui:dynamic-palette>, found " + std::to_string(count));
  if (parentName.empty()) throw ToolError("the palette must lie under a named object");

  // The palette alone, under an object of its parent's name, so that the
  // colours find it by the path they name.
  DataSetElement alone;
  alone.tag = document.tag;
  alone.attributes = document.attributes;
  DataSetElement& parent = alone.children.emplace_back();
  parent.tag = "core:object";
  parent.name = parentName;
  parent.children.push_back(colorsOnly(*palette));
  const std::vector<std::uint8_t> compiled = encodeDataSet(alone);

  registerCreators();
  std::string preferences = workFolder;
  if (preferences.empty() || preferences.back() != '/') preferences += '/';
  Scope scope(preferences);

  CObject* root = CObject::create();
  root->setupNew(new CEventRegistry());
  g_sharedRoot = root;
  std::vector<std::uint8_t> item;
  try {
    CMemoryReaderStatic reader(compiled.data(), int32_t(compiled.size()));
    pass(root->loadXMLStream(reader, CString("palette"), 1), "loading the palette");
    auto* found = dynamic_cast<CDynamicPalette*>(root->findObject(CString((parentName + "." + palette->name).c_str())));
    if (!found) throw ToolError("the palette did not load as a palette");
    const auto& colours = found->getColors();
    for (auto* n = colours.first(); n; n = colours.next(n)) n->value->setReady(true);
    for (auto* n = colours.first(); n; n = colours.next(n)) pass(n->value->update(), "recomputing a colour");
    found->saveCache();
    item = storedItem(preferences, CDynamicPalette::kCacheItem);
    if (defaultRecord) {
      // The record the shared palette parameter starts from, stored as the
      // parameter stores it.
      CByteBuffer bytes;
      pass(found->writeParamData(bytes), "writing the palette record");
      pass(g_appDataLocal->store(CString(kDefaultRecordItem), bytes, nullptr, kAppDataOpaque), "storing the record");
      *defaultRecord = storedItem(preferences, kDefaultRecordItem);
    }
  } catch (...) {
    root->release();
    throw;
  }
  root->release();
  return item;
}

} // namespace zel::tools
