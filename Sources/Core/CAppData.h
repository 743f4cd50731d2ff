#pragma once
// A process-wide store of named settings items that outlive a plug-in
// instance. Each item is one file in the store's folder holding one zlib-form
// compressed block whose tag says what the item holds. Items are read from
// the first source that holds a sound copy: the folder written to, a second
// folder, a folder beside the bundle, and last the default embedded in the
// library. Every item read or stored stays cached; storing tells the item's
// listeners (CAppDataListener) on the storing thread.
//
// An item name is one file name: a name that could reach outside the store's
// folder is refused. Files are replaced whole (temporary file, sync, rename),
// so a crash or a full disk leaves the previous item; the temporary files of
// writers that died are removed when a store first resolves its folders.
//
// Every operation runs on [any thread]; each store holds its own recursive
// mutex for a whole read or store and notifies after releasing it.

#include <cstdint>
#include <mutex>

#include "Core/CByteBuffer.h"
#include "Core/CError.h"
#include "Core/CString.h"
#include "Core/CTreeMap.h"
#include "Core/CUpdateNotifier.h"

namespace zel {

class CPosInputStream;

// Item tags: the four characters in byte order.
constexpr uint32_t makeItemTag(const char (&text)[5]) {
  return uint32_t(uint8_t(text[0])) | uint32_t(uint8_t(text[1])) << 8 | uint32_t(uint8_t(text[2])) << 16 |
         uint32_t(uint8_t(text[3])) << 24;
}
constexpr uint32_t kAppDataString = makeItemTag("dstr"); // one stream string
constexpr uint32_t kAppDataOpaque = makeItemTag("adat"); // the writer's own data
constexpr uint32_t kAppDataList = makeItemTag("alst");   // the writer's list
constexpr uint32_t kAppDataPreset = makeItemTag("aprs"); // one preset of a parameter registry

// Raw-size limits for get, by what an item holds: one value (a stream
// string, a number's text) or a small table (a remembered folder, the CC
// table, one byte-array value).
constexpr uint32_t kAppDataValueLimit = 64u << 10;
constexpr uint32_t kAppDataTableLimit = 1u << 20;

// A cached item.
struct CAppDataItem {
  uint32_t tag;
  CByteBuffer data;
};

class CAppData : public CUpdateNotifier {
public:
  // subPath: the store's folder below a settings root, ending in '/';
  // altSubPath: a folder beside the bundle to read from (empty: none);
  // resourcePrefix: what precedes the item name in an embedded default's name.
  CAppData(const CString& subPath, const CString& altSubPath, const CString& resourcePrefix);
  ~CAppData() override;

  // [any thread] Whether name may name an item: not empty, not "." or "..",
  // no '/', '\\' or control character (below 0x20, 0x7F to 0x9F), and short
  // enough that its temporary file's name fits a file name (232 UTF-8 bytes).
  static bool isValidItemName(const CString& name);

  // [any thread] The item's content when it holds tag, else an empty buffer.
  // Served from the cache unless reload; otherwise read from the first source
  // with a sound copy, a damaged copy being passed over. A source whose item
  // has a sound head of another known tag ends the search (the item exists,
  // of another kind); any other head is damaged. When
  // reload finds no source, the cached content of that tag stays the answer.
  // An invalid name gives an empty buffer. A copy whose content is larger
  // than rawLimit is refused before it takes memory, like a damaged one.
  void get(const CString& name, CByteBuffer& out, uint32_t tag, uint8_t reload, uint32_t rawLimit);
  // [any thread] The default embedded in the library for the item, when it
  // holds tag (else an empty buffer): what a reader falls back to when it
  // refuses the item get served. Not cached.
  void getDefault(const CString& name, CByteBuffer& out, uint32_t tag, uint32_t rawLimit);
  // [any thread] Writes the item and then tells its listeners, passing sender
  // on untouched. The cache takes the new content first, so it is served even
  // when the file cannot be written; that failure is returned and nobody is
  // told. An invalid name, or a store with no usable folder, changes nothing
  // and is an error.
  [[nodiscard]] CError* store(const CString& name, const CByteBuffer& content, const void* sender, uint32_t tag);

  // [any thread] The key of an item name, given on first sight (1, 2, ...);
  // update records carry it.
  int64_t getKey(const CString& name);
  // [any thread] For attach: the key source of a store is the address of an
  // item name (a CString living for the call); CAppDataListener passes it.
  int64_t getKey(int64_t keySource) override;
  static int64_t keySourceOf(const CString& name) { return int64_t(reinterpret_cast<intptr_t>(&name)); }

  // [any thread] A "dstr" item: the default when there is no such item, the
  // empty string when its string cannot be read.
  CString readString(const CString& name, const CString& defaultValue);
  // [any thread] Stores value as a "dstr" item.
  [[nodiscard]] CError* writeString(const CString& name, const CString& value, const void* sender);

private:
  // Under m_mutex: resolves the folders; false when there is nowhere to keep
  // items.
  bool initFolders();
  // Under m_mutex: resolves the folders on first use.
  void resolveFolders();
  // Under m_mutex: the key of the name, entered when absent.
  int64_t keyOf(const CString& name);
  // Under m_mutex: the item from the sources in order; false when none held a
  // sound copy of the tag.
  bool readFromSources(const CString& name, uint32_t tag, uint32_t rawLimit, CByteBuffer& out);
  // Reads one block of tag from an opened source. False when the source is
  // not sound; stop is set when it holds an item of another tag.
  static bool readItem(CPosInputStream& source, uint32_t tag, uint32_t rawLimit, CByteBuffer& out, bool& stop);
  // The default embedded in the library; the resource reader falls back to a
  // file of that name.
  bool readDefault(const CString& name, uint32_t tag, uint32_t rawLimit, CByteBuffer& out) const;
  // Under m_mutex: replaces the item's file with one holding the block.
  [[nodiscard]] CError* writeItemFile(const CString& name, const CByteBuffer& content, uint32_t tag);

  CString subPath;
  CString altSubPath;
  CString resourcePrefix;
  CString primaryFolder;
  CString secondaryFolder;
  CString bundleSideFolder;
  uint8_t foldersResolved = 0;
  uint8_t folderCreationTried = 0;
  uint8_t folderUsable = 0;
  std::recursive_mutex m_mutex;
  int64_t lastKey = 0;
  CTreeMap<CString, int64_t> keys;
  CTreeMap<int64_t, CAppDataItem> cache;
};

// The three process-wide stores, made by start-up and kept until unload;
// null before.
extern CAppData* g_appDataGlobal;
extern CAppData* g_appDataGroup;
extern CAppData* g_appDataLocal;

// [any thread] The store a "storage-type" text names: "local", "group" or
// "global" exactly; false for any other text. *store is null while start-up
// has not made that store.
bool findAppDataStore(const CString& storageType, CAppData** store);

} // namespace zel
