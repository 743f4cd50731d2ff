#include "UI/CFileDialog.h"

#include <cstring>
#include <map>
#include <set>
#include <string>

#include "Core/CAppData.h"
#include "Core/CConsole.h"
#include "Core/CEventRegistry.h"
#include "Core/CMemoryReader.h"
#include "Core/CNotifyServer.h"
#include "Core/CObject.h"
#include "Core/CProcessRecords.h"
#include "Core/CWriteSeqBuffer.h"
#include "Platform/CMainLoop.h"
#include "Platform/CWindowSystem.h"
#include "UI/CView.h"

namespace zel {

namespace {

// The tree root of each request's owner, to show an error in the owner's
// popup; used only while the owner's event registry is alive, which the
// root owns.
std::map<std::pair<CFileDialogRegistry*, int32_t>, CObject*> s_ownerRoots;

std::string utf8(const CString& s) {
  CByteBuffer bytes = s.toUTF8();
  return bytes.getSize() ? std::string(reinterpret_cast<const char*>(bytes.getData())) : std::string();
}

CString fromUtf8(const std::string& s) {
  CString out;
  out.fromUTF8(reinterpret_cast<const uint8_t*>(s.data()), uint32_t(s.size()));
  return out;
}

// The store and the item name of a folder memory name.
CAppData* memoryStore(const CString& memoryName, CString& itemName) {
  const bool global = memoryName.charAt(0) == '/';
  itemName = global ? memoryName.mid(1) : memoryName;
  return global ? g_appDataGlobal : g_appDataLocal;
}

// The name with the default extension added when it has none (nothing
// after its last '.').
CString withExtension(const CString& name, const CString& extension) {
  const int32_t dot = name.findLast(CString("."));
  if (name.isEmpty() || extension.isEmpty() || (dot >= 0 && dot + 1 < name.getLength())) return name;
  CString out = name;
  out.append(".");
  out.append(extension);
  return out;
}

// The name of a file to save: with the extension the Load dialog filters
// by added unless it ends in it, in any case ("Mix v1.2" is no ".2" file).
CString withSaveExtension(const CString& name, const CString& extension) {
  const int32_t n = name.getLength() - extension.getLength() - 1;
  if (name.isEmpty() || extension.isEmpty() ||
      (n > 0 && name.charAt(n) == '.' && name.mid(n + 1).toLower().compare(extension.toLower()) == 0))
    return name;
  CString out = name;
  out.append(".");
  out.append(extension);
  return out;
}

// The name proposed for a file to save: control characters (the marks of
// literal text among them) dropped, characters that would name a folder or
// that choosers cannot take replaced by blanks, and the extension. Nothing
// in it can leave the chosen folder.
CString proposedSaveName(const CString& name, const CString& extension) {
  CString out;
  for (int32_t i = 0; i < name.getLength(); ++i) {
    const uint32_t c = name.charAt(i);
    if (c < 0x20 || (c >= 0x7F && c < 0xA0)) continue;
    out.appendCodePoint(c < 0x80 && std::strchr("|\\/*\"><?", int(c)) ? uint32_t(' ') : c);
  }
  return withSaveExtension(out, extension);
}

void postClose(CFileDialogRegistry* registry, int32_t id) {
  if (!CMainLoop::get().post([registry, id] { CFileDialog::close(registry, id); })) CFileDialog::close(registry, id);
}

// Shows e in the owner's error popup when the owner is a view of a tree that
// still exists; else prints it.
void showOwnerError(CFileDialogRegistry* registry, int32_t id, CError* e) {
  const CFileDialogRequest request = CFileDialog::findRequest(registry, id);
  auto root = s_ownerRoots.find({registry, id});
  bool alive = false;
  if (root != s_ownerRoots.end() && root->second) {
    CEventRegistry::CIndexLock lock;
    alive = CEventRegistry::findById(request.registryId) != nullptr;
  }
  CView* view = alive ? dynamic_cast<CView*>(root->second->findObject(request.ownerName)) : nullptr;
  if (!view || !view->showError(e, CString(), true)) dropError(e);
}

} // namespace

CFileDialogRegistry* CFileDialog::registry() { return g_processRecords ? &g_processRecords->fileDialogs : nullptr; }

CError* CFileDialog::open(CObject* owner, const CFileDialogParams& params) {
  CFileDialogRegistry* dialogs = registry();
  if (!dialogs)
    return ZEL_ERROR(nullptr, g_emptyString, "@zelstr_CFileDialog_open_NoRegistry The file-dialog registry does not exist.");
  if (!owner) return ZEL_ERROR(nullptr, g_emptyString, "@zelstr_CFileDialog_open_NoOwner A file dialog needs an owner.");
  CFileDialogRequest request{nullptr, params, owner->getFullName(), owner->getRegistryId()};
  CFileDialogParams& p = request.params;
  if (p.defaultExtension.isEmpty() && p.filters.first()) p.defaultExtension = p.filters.first()->key;
  if (p.mode == CFileDialogParams::kModeSave) p.defaultName = proposedSaveName(p.defaultName, p.defaultExtension);
  if (!p.folderMemoryName.isEmpty()) {
    CString itemName;
    if (CAppData* store = memoryStore(p.folderMemoryName, itemName)) {
      CByteBuffer item;
      store->get(itemName, item, kAppDataOpaque, 0, kAppDataTableLimit);
      if (item.getSize()) {
        CMemoryReaderStatic reader(item.getData(), int32_t(item.getSize()));
        CString folder;
        if (CError* e = reader.readString(folder)) {
          // A damaged memory must not lock the user out of the dialog: it
          // opens at the default folder, and the item is reported once.
          static std::set<std::string> reported;
          const CByteBuffer name = p.folderMemoryName.toUTF8();
          if (reported.emplace(reinterpret_cast<const char*>(name.getData()), name.getSize()).second) {
            printError(e);
            consoleWriteFormat(owner->getFullName(), "The remembered folder is damaged; the dialog opens at the default folder.");
          }
          delete e;
        } else {
          p.path = folder;
        }
      }
    }
  }
  int32_t id = 0;
  {
    std::lock_guard lock(dialogs->mutex);
    id = int32_t(dialogs->nextId++);
    dialogs->requests.findOrInsert(id)->value = request;
  }
  s_ownerRoots[{dialogs, id}] = owner->getTreeRoot() ? owner->getTreeRoot() : owner;
  const bool posted = CMainLoop::get().post([dialogs, id] {
    if (CError* e = handleEvent(dialogs, id)) dropError(e);
  });
  if (!posted) {
    close(dialogs, id);
    return ZEL_ERROR(nullptr, owner->getFullName(), "@zelstr_CFileDialog_open_NoMainLoop The main loop has shut down.");
  }
  return nullptr;
}

CError* CFileDialog::handleEvent(CFileDialogRegistry* registry, int32_t id) {
  CFileDialogRequest request;
  {
    std::lock_guard lock(registry->mutex);
    auto* entry = registry->requests.find(id);
    if (!entry) return nullptr;
    request = entry->value;
  }
  const CFileDialogParams& p = request.params;
  CFileChooserRequest chooser;
  switch (p.mode) {
  case CFileDialogParams::kModeOpen: chooser.mode = CFileDialogMode::open; break;
  case CFileDialogParams::kModeSave: chooser.mode = CFileDialogMode::save; break;
  case CFileDialogParams::kModeChooseFolder: chooser.mode = CFileDialogMode::folder; break;
  default:
    // Nothing would ever close it.
    close(registry, id);
    return ZEL_ERROR(nullptr, request.ownerName, "@zelstr_CFileDialog_handleEvent_InvalidMode Invalid file dialog mode.");
  }
  chooser.folder = utf8(p.path);
  if (p.mode == CFileDialogParams::kModeSave) chooser.fileName = utf8(p.defaultName);
  chooser.multiple = p.mode == CFileDialogParams::kModeOpen && p.multiSelect;
  for (auto* filter = p.filters.first(); filter; filter = p.filters.next(filter))
    chooser.filters.push_back({utf8(filter->key), utf8(filter->value)});
  CWindowSystem::get().runFileDialog(chooser, [registry, id](CFileDialogAnswer answer) {
    if (!answer.status.ok()) {
      showOwnerError(registry, id,
                     ZEL_ERROR(nullptr, findRequest(registry, id).ownerName,
                               "@zelstr_CFileDialog_handleEvent_NotShown The file dialog could not be shown: %1.",
                               fromUtf8(answer.status.reason)));
      postClose(registry, id);
      return;
    }
    // One path, or for a multiple choice the first one's folder (no
    // final '/') followed by every file name.
    CStringArray list;
    const CFileDialogParams params = findRequest(registry, id).params;
    const bool multiple = params.mode == CFileDialogParams::kModeOpen && params.multiSelect;
    for (size_t i = 0; answer.accepted && i < answer.paths.size(); ++i) {
      if (!multiple) {
        list.add(fromUtf8(answer.paths[i]));
        break;
      }
      CString folder, name;
      splitPath(fromUtf8(answer.paths[i]), folder, name);
      if (i == 0) list.add(folder.mid(0, folder.getLength() - 1));
      list.add(name);
    }
    deliverResult(registry, id, list);
  });
  return nullptr;
}

void CFileDialog::deliverResult(CFileDialogRegistry* registry, int32_t id, const CStringArray& list) {
  CFileDialogRequest request;
  {
    std::lock_guard lock(registry->mutex);
    auto* entry = registry->requests.find(id);
    if (!entry) return;
    request = entry->value;
  }
  const CFileDialogParams& p = request.params;
  if (list.count > 0 && list[0] && !list[0]->isEmpty()) {
    CAttrMap result;
    result.cloneFrom(p.resultArgs);
    CString folder;
    if (list.count == 1) {
      CString name;
      if (p.mode == CFileDialogParams::kModeChooseFolder)
        folder = *list[0];
      else
        splitPath(*list[0], folder, name);
      name = p.mode == CFileDialogParams::kModeSave ? withSaveExtension(name, p.defaultExtension)
                                                      : withExtension(name, p.defaultExtension);
      if (p.multiSelect) {
        result.findOrInsert(CString("count"))->value.setFromText("1");
        result.findOrInsert(CString("0"))->value.setFromText(name);
      } else {
        result.findOrInsert(CString("filename"))->value.setFromText(name);
      }
    } else {
      folder = *list[0];
      folder.append("/");
      int32_t count = 0;
      for (int32_t i = 1; i < list.count; ++i) {
        if (!list[i] || list[i]->isEmpty()) continue;
        result.findOrInsert(CString::fromInt(count))->value.setFromText(withExtension(*list[i], p.defaultExtension));
        ++count;
      }
      result.findOrInsert(CString("count"))->value.setFromText(CString::fromInt(count));
    }
    result.findOrInsert(CString("path"))->value.setFromText(folder);

    if (!p.folderMemoryName.isEmpty()) {
      CString itemName;
      if (CAppData* store = memoryStore(p.folderMemoryName, itemName)) {
        CWriteSeqBuffer buffer;
        CError* e = buffer.writeString(folder);
        CByteBuffer content;
        buffer.takeData(content);
        if (!e) e = store->store(itemName, content, nullptr, kAppDataOpaque);
        dropError(e);
      }
    }
    dropError(CNotifyServer::notify(int32_t(request.registryId), request.ownerName, p.resultEvent, result));
  }
  postClose(registry, id);
}

void CFileDialog::close(CFileDialogRegistry* registry, int32_t id) {
  s_ownerRoots.erase({registry, id});
  std::lock_guard lock(registry->mutex);
  if (auto* entry = registry->requests.find(id)) registry->requests.erase(entry);
}

CFileDialogRequest CFileDialog::findRequest(CFileDialogRegistry* registry, int32_t id) {
  std::lock_guard lock(registry->mutex);
  auto* entry = registry->requests.find(id);
  return entry ? entry->value : registry->defaultRequest;
}

void CFileDialog::splitPath(const CString& path, CString& folder, CString& name) {
  const int32_t slash = path.findLast(CString("/"));
  folder = slash < 0 ? CString() : path.mid(0, slash + 1);
  name = slash < 0 ? path : path.mid(slash + 1);
}

} // namespace zel
