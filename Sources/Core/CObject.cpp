#include "Core/CObject.h"

#include <climits>

#include "Core/CAttrExpansion.h"
#include "Core/CConsole.h"
#include "Core/CEventRegistry.h"
#include "Core/CObjectEventBridge.h"
#include "Core/CResourceReader.h"
#include "Core/CXmlCursor.h"
#include "Core/CXmlStringTable.h"
#include "Core/CXmlTemplateData.h"
#include "Core/ProcessStart.h"
#include "Platform/MonotonicClock.h"

namespace zel {

CObject* g_sharedRoot = nullptr;

namespace {

struct CCreatorEntry {
  CObjectCreator creator;
  CClassTable* table;
};

// Tag -> creator and class table; filled at start-up, then only read.
CTreeMap<CString, CCreatorEntry> g_creators;

int32_t indexOfChar(const CString& s, uint32_t c, int32_t start = 0) {
  for (int32_t i = start; i < s.getLength(); ++i)
    if (s.charAt(i) == c) return i;
  return -1;
}

int32_t lastIndexOfChar(const CString& s, uint32_t c) {
  for (int32_t i = s.getLength(); i-- > 0;)
    if (s.charAt(i) == c) return i;
  return -1;
}

bool startsWith(const CString& s, const char* prefix) {
  for (int32_t i = 0; prefix[i]; ++i)
    if (i >= s.getLength() || s.charAt(i) != static_cast<unsigned char>(prefix[i])) return false;
  return true;
}

// A local name under its parent's full name; a root's children have their
// local names as full names.
CString joinFullName(const CString& parentFullName, const CString& local) {
  if (parentFullName.isEmpty()) return local;
  CString full = parentFullName;
  full.append(".");
  full.append(local);
  return full;
}

// The base (the text before the first '#') and number (the number after it;
// 0 when there is none or it is not a number) of a child name.
void splitChildName(const CString& name, CString& base, int32_t& number) {
  const int32_t hash = indexOfChar(name, '#');
  number = 0;
  if (hash < 0) {
    base = name;
    return;
  }
  base = name.mid(0, hash);
  bool ok = false;
  number = name.mid(hash + 1).toInt(0, &ok);
  if (!ok) number = 0;
}

using CChildNumbers = CTreeMap<int32_t, CObject*>;

// The number a repeated name gets: one above the highest in use. When that
// would pass the largest i32, the lowest free positive number instead.
int32_t nextChildNumber(const CChildNumbers& numbers) {
  const int32_t highest = numbers.last()->key;
  if (highest < INT32_MAX) return highest + 1;
  int32_t candidate = 1;
  for (auto* n = numbers.first(); n; n = numbers.next(n)) {
    if (n->key < candidate) continue;
    if (n->key > candidate) break;
    ++candidate;
  }
  return candidate;
}

} // namespace

// --- construction and the class tables ------------------------------------------

CObject::CObject() = default;

CObject::~CObject() {
  // A root owns its tree's registry. Nothing else is told: release() has
  // unlinked and detached the object already.
  if (!parent && registry) CEventRegistry::retire(registry);
  freeTemplateData();
}

CObject* CObject::create() { return createObject<CObject>(); }

void CObject::registerHandlers(CClassTable& table) {
  ZEL_EVENT_HANDLER_ARGS(table, "release-child-bridged", CObject, onReleaseChildBridged);
}

void CObject::attachClassTable(const CClassTable& table) {
  classAttrTable = const_cast<CTreeMap<CString, CAttrSetter>*>(&table.attributes);
  classEventTable = const_cast<CTreeMap<CString, CEventHandler>*>(&table.events);
}

CError* CObject::registerCreator(const CString& tag, CObjectCreator creator, CClassTable* table) {
  if (g_creators.find(tag))
    return ZEL_ERROR(nullptr, g_emptyString,
                     "@zelstr_CObject_registerCreator Creator for '%1' has already been registered.", tag);
  g_creators.findOrInsert(tag)->value = CCreatorEntry{creator, table};
  return nullptr;
}

bool CObject::findCreator(const CString& tag, CObjectCreator* creator, CClassTable** table) {
  auto* entry = g_creators.find(tag);
  if (!entry) return false;
  *creator = entry->value.creator;
  *table = entry->value.table;
  return true;
}

void CObject::clearCreators() { g_creators.clear(); }

// --- roots and registries --------------------------------------------------------

void CObject::setupNew(CEventRegistry* newRegistry) {
  parent = nullptr;
  treeRoot = this;
  pendingAttrMap = nullptr;
  templateOrigin = nullptr;
  pendingSetters = nullptr;
  attachClassTable(g_objectClassTable);
  setRegistry(newRegistry);
}

void CObject::setRegistry(CEventRegistry* newRegistry) {
  registry = newRegistry;
  localId = newRegistry ? newRegistry->takeObjectId() : kNoLocalId;
}

uint32_t CObject::getRegistryId() const { return registry ? registry->getId() : 0; }

// --- life cycle ------------------------------------------------------------------

CError* CObject::init() {
  if (templateOrigin) {
    if (CError* e = applyTemplateAttributes()) return ZEL_PASS_ERROR(e, getFullName());
  }
  // Applied after the template's, so that its values win.
  if (pendingAttrMap) {
    if (CError* e = setAttributes(*pendingAttrMap, 0)) return ZEL_PASS_ERROR(e, getFullName());
  }
  state = kStateInitialised;
  return nullptr;
}

CError* CObject::initAttributes() {
  if (CError* e = applyPendingAttributes()) return ZEL_PASS_ERROR(e, getFullName());
  state = kStateAttributesSet;
  if (templateOrigin) {
    if (CError* e = createTemplateChildren()) return ZEL_PASS_ERROR(e, getFullName());
  }
  return nullptr;
}

CError* CObject::initChilds() {
  // The shared root is published before its data loads, so only objects made
  // while no shared root exists end up read-only.
  readOnly = g_sharedRoot ? 0 : 1;
  state = kStateChildsReady;
  return nullptr;
}

CError* CObject::onChildAdded(CObject*) { return nullptr; }

// --- children --------------------------------------------------------------------

CError* CObject::addChild(CObject** out, const CString& tagName, const CString& name, uint8_t useTemplates) {
  if (readOnly)
    return ZEL_ERROR(nullptr, getFullName(), "@zelstr_CObject_addChild_ReadOnly Error adding child to read-only object.");

  CObject* holder = useTemplates ? findTemplate(tagName) : nullptr;
  const CString& creationTag = holder ? holder->templateCreatorTag() : tagName;

  CObject* child;
  CObjectCreator creator = nullptr;
  CClassTable* table = nullptr;
  if (findCreator(creationTag, &creator, &table)) {
    child = creator ? creator() : nullptr;
    if (!child)
      return ZEL_ERROR(nullptr, getFullName(), "@zelstr_CObject_addChild_NoObject Creator for '%1' made no object.",
                       creationTag);
    child->attachClassTable(table ? *table : g_objectClassTable);
  } else {
    child = new CObject();
    child->attachClassTable(g_objectClassTable);
    if (!creationTag.equals("template") && !creationTag.equals("content"))
      consoleWriteFormat(getFullName(), "Creating CObject '%s' (tag '%s')", name.narrowCopy().getText(),
                         creationTag.narrowCopy().getText());
  }

  child->pendingSetters = nullptr;
  child->parent = this;
  child->setRegistry(registry);
  child->treeRoot = treeRoot;
  child->tag = creationTag;
  child->templateOrigin = holder;
  child->pendingAttrMap = nullptr;
  *out = child;

  registerChildName(child, name);
  children.add(child);
  // The child stays in the tree when the parent refuses it; the caller
  // releases it.
  if (CError* e = onChildAdded(child)) return ZEL_PASS_ERROR(e, getFullName());
  return nullptr;
}

void CObject::registerChildName(CObject* child, const CString& requested) {
  CString base;
  int32_t number;
  splitChildName(requested, base, number);
  CChildNumbers& numbers = childrenByName.findOrInsert(base)->value;
  if (numbers.find(number)) number = nextChildNumber(numbers);
  numbers.findOrInsert(number)->value = child;

  CString local = base;
  if (number != 0) {
    local.append("#");
    local.append(CString::fromInt(number));
  }
  child->fixedFullName = joinFullName(getFullName(), local);
  child->attributes.findOrInsert("full-name")->value.setFromText(child->fixedFullName);
}

void CObject::unregisterChildName(CObject* child) {
  const CString& full = child->getFullName();
  CString base;
  int32_t number;
  splitChildName(full.mid(lastIndexOfChar(full, '.') + 1), base, number);

  auto eraseEntry = [this](decltype(childrenByName)::CNode* byBase, CChildNumbers::CNode* entry) {
    byBase->value.erase(entry);
    if (byBase->value.count == 0) childrenByName.erase(byBase);
  };
  if (auto* byBase = childrenByName.find(base)) {
    auto* entry = byBase->value.find(number);
    if (entry && entry->value == child) return eraseEntry(byBase, entry);
  }
  // The local name no longer tells where the child is filed (its full name
  // was set since, or its requested name held a '.'): search the index, so
  // that no entry outlives the child.
  for (auto* byBase = childrenByName.first(); byBase; byBase = childrenByName.next(byBase))
    for (auto* entry = byBase->value.first(); entry; entry = byBase->value.next(entry))
      if (entry->value == child) return eraseEntry(byBase, entry);
}

CObject* CObject::findChild(const CString& name) {
  const int32_t hash = indexOfChar(name, '#');
  auto* byBase = childrenByName.find(hash < 0 ? name : name.mid(0, hash));
  if (!byBase || byBase->value.count == 0) return nullptr;
  const CChildNumbers& numbers = byBase->value;
  if (hash < 0) return numbers.first()->value;
  if (hash == name.getLength() - 1) return numbers.last()->value;
  bool ok = false;
  const int32_t number = name.mid(hash + 1).toInt(0, &ok);
  if (!ok) return nullptr;
  auto* entry = numbers.find(number);
  return entry ? entry->value : nullptr;
}

void CObject::removeChild(CObject* child) {
  for (int32_t i = 0; i < children.count; ++i) {
    if (children[i] != child) continue;
    for (int32_t j = i + 1; j < children.count; ++j) children[j - 1] = children[j];
    --children.count;
    break;
  }
  unregisterChildName(child);
  if (child->templateData) {
    // Filed under the holder's full name; searched for when that has changed.
    auto* entry = runtimeTemplates.find(child->getFullName());
    if (!entry || entry->value != child) {
      entry = runtimeTemplates.first();
      while (entry && entry->value != child) entry = runtimeTemplates.next(entry);
    }
    if (entry) runtimeTemplates.erase(entry);
  }
}

// --- paths -----------------------------------------------------------------------

// Where a path starts: the asking object for "." and "^", the shared tree's
// root after "shared::" (null without a shared root), else this tree's root.
CObject* CObject::startOfPath(const CString& path, int32_t* position) {
  *position = 0;
  const uint32_t first = path.charAt(0);
  if (first == '.' || first == '^') return this;
  if (startsWith(path, "shared::")) {
    *position = 8;
    return g_sharedRoot ? g_sharedRoot->treeRoot : nullptr;
  }
  return treeRoot;
}

CObject* CObject::findObject(const CString& path) {
  if (path.isEmpty()) return nullptr;
  int32_t pos;
  CObject* current = startOfPath(path, &pos);
  if (pos == 0 && path.charAt(0) == '/') pos = 1;
  int32_t segment = pos;
  for (int32_t i = pos; current && i <= path.getLength(); ++i) {
    const uint32_t c = i < path.getLength() ? path.charAt(i) : '.';
    if (c == '.') {
      if (i > segment) current = current->findChild(path.mid(segment, i - segment));
      segment = i + 1;
    } else if (c == '^') {
      current = current->parent;
      segment = i + 1;
    }
  }
  return current;
}

CString CObject::resolvePath(const CString& path) {
  if (path.isEmpty()) return CString();
  int32_t pos;
  CObject* current = startOfPath(path, &pos);
  if (!current) return CString();
  const int32_t length = path.getLength();
  int32_t segment = pos;
  for (int32_t i = pos; i < length; ++i) {
    const uint32_t c = path.charAt(i);
    if (c == '/') {
      current = treeRoot;
      segment = i + 1;
    } else if (c == '^') {
      current = current->parent;
      if (!current) return CString();
      segment = i + 1;
    } else if (c == '.') {
      if (i > segment) {
        CObject* child = current->findChild(path.mid(segment, i - segment));
        if (!child) return joinFullName(current->getFullName(), path.mid(segment));
        current = child;
      }
      segment = i + 1;
    }
  }
  if (segment >= length) return current->getFullName();
  const CString last = path.mid(segment);
  CObject* child = current->findChild(last);
  return child ? CString(child->getFullName()) : joinFullName(current->getFullName(), last);
}

void CObject::getFullNameOf(const CString& path, CString& out) {
  CObject* object = findObject(path);
  out = object ? object->getFullName() : g_emptyString;
}

bool CObject::isNameUnder(const CString& path) {
  if (path.isEmpty()) return true;
  const CString& full = getFullName();
  if (full.getLength() <= path.getLength() || full.charAt(path.getLength()) != '.') return false;
  return full.mid(0, path.getLength()).compare(path) == 0;
}

bool CObject::isNameAtOrUnder(const CString& path) {
  if (path.isEmpty() || getFullName().compare(path) == 0) return true;
  return isNameUnder(path);
}

CObject* CObject::findTemplate(const CString& name) {
  for (CObject* o = this; o; o = o->parent)
    if (auto* entry = o->runtimeTemplates.find(name)) return entry->value;
  if (g_sharedRoot)
    if (auto* entry = g_sharedRoot->runtimeTemplates.find(name)) return entry->value;
  return nullptr;
}

bool CObject::hasTemplate(const CString& name) { return findTemplate(name) != nullptr; }

// --- release ---------------------------------------------------------------------

void CObject::release() {
  unlinkAll();
  // Each child's release takes it out of `children`; always taking the last
  // one left also copes with a release that takes a sibling along.
  while (children.count > 0) children[children.count - 1]->release();
  detachFromParent();
  delete this;
}

void CObject::releaseBridged() {
  if (!parent) return;
  CAttrMap args;
  parent->postToBridge(fixedFullName, CString("release-child-bridged"), args);
}

void CObject::unlinkAll() {
  dropListens();
  for (auto* w = watched.first(); w; w = watched.next(w))
    if (auto* entry = w->key->watchers.find(this)) w->key->watchers.erase(entry);
  for (auto* w = watchers.first(); w; w = watchers.next(w))
    if (auto* entry = w->key->watched.find(this)) w->key->watched.erase(entry);
  // Forgotten here as well, so that a later unlink never reaches an object
  // that has gone since.
  watched.clear();
  watchers.clear();
}

void CObject::detachFromParent() {
  if (parent) parent->removeChild(this);
}

CError* CObject::onReleaseChildBridged(CAttrMap& args) {
  auto* sender = args.find("sender");
  if (!sender) return nullptr;
  const CString& path = sender->value.getString();
  if (path.isEmpty()) return nullptr;
  if (CObject* object = findObject(path)) object->release();
  return nullptr;
}

CError* CObject::onBoundAttrChanged(CObject*, const CString& name, const CAttrValue& value) {
  if (CError* e = setAttributeValue(name, value, 1)) return ZEL_PASS_ERROR(e, getFullName());
  return nullptr;
}

// --- attributes ------------------------------------------------------------------

CError* CObject::setAttribute(const CString& name, const CString& text, uint8_t immediate) {
  if (readOnly || name.isEmpty()) return nullptr;
  // Expanded before the name is inserted: a reference to the attribute of
  // the same name must not find the new empty value.
  CString expanded;
  bool isExpanded = false;
  if (CError* e = expandAttrText(name, text, expanded, isExpanded)) return ZEL_PASS_ERROR(e, getFullName());
  CAttrValue& value = attributes.findOrInsert(name)->value;
  value.setFromText(isExpanded ? expanded : text);
  return afterStore(name, value, immediate);
}

CError* CObject::setAttributeValue(const CString& name, const CAttrValue& source, uint8_t immediate) {
  if (readOnly || name.isEmpty()) return nullptr;
  CString expanded;
  bool isExpanded = false;
  if (source.type == CAttrValue::kString && !(source.flags & CAttrValue::kRawText)) {
    if (CError* e = expandAttrText(name, source.textValue, expanded, isExpanded)) return ZEL_PASS_ERROR(e, getFullName());
  }
  CAttrValue& value = attributes.findOrInsert(name)->value;
  if (isExpanded)
    value.setFromText(expanded);
  else
    value = source;
  return afterStore(name, value, immediate);
}

CError* CObject::setAttributes(CAttrMap& map, uint8_t applyPending) {
  if (readOnly) return nullptr;
  for (auto* entry = map.first(); entry; entry = map.next(entry))
    if (CError* e = setAttributeValue(entry->key, entry->value, 0)) return ZEL_PASS_ERROR(e, getFullName());
  if (applyPending) {
    if (CError* e = applyPendingAttributes()) return ZEL_PASS_ERROR(e, getFullName());
  }
  return nullptr;
}

CError* CObject::afterStore(const CString& name, CAttrValue& value, uint8_t immediate) {
  if (CError* e = applyAttrSetter(name, value, immediate)) return ZEL_PASS_ERROR(e, getFullName());
  if (CError* e = notifyAttrWatchers(name, value)) return ZEL_PASS_ERROR(e, getFullName());
  return nullptr;
}

CError* CObject::applyAttrSetter(const CString& name, CAttrValue& value, uint8_t immediate) {
  if (!(value.flags & CAttrValue::kSetterResolved)) {
    auto* entry = classAttrTable ? classAttrTable->find(name) : nullptr;
    value.setter = entry ? entry->value : CAttrValue::noSetter();
    value.flags |= CAttrValue::kSetterResolved;
  }
  if (value.setter == CAttrValue::noSetter()) return nullptr;
  if (immediate) {
    if (CError* e = value.setter(this, value)) return ZEL_PASS_ERROR(e, getFullName());
    return nullptr;
  }
  if (!(value.flags & CAttrValue::kQueued)) {
    value.pendingNext = pendingSetters;
    pendingSetters = &value;
    value.flags |= CAttrValue::kQueued;
  }
  return nullptr;
}

CError* CObject::applyPendingAttributes() {
  if (readOnly) return nullptr;
  // Setters that queue values while this runs start a new list.
  CAttrValue* value = pendingSetters;
  pendingSetters = nullptr;
  while (value) {
    CAttrValue* next = value->pendingNext;
    value->flags &= uint8_t(~CAttrValue::kQueued);
    if ((value->flags & CAttrValue::kSetterResolved) && value->setter != CAttrValue::noSetter()) {
      if (CError* e = value->setter(this, *value)) {
        // The values not reached are on no list now: clear their mark so that
        // the next store queues them again.
        for (; next; next = next->pendingNext) next->flags &= uint8_t(~CAttrValue::kQueued);
        return ZEL_PASS_ERROR(e, getFullName());
      }
    }
    value = next;
  }
  return nullptr;
}

namespace {

// Nesting of notifyAttrWatchers on this thread. Bindings that feed each other
// in a loop would recurse until the stack ends; far deeper than any chain of
// bindings in data.
thread_local uint32_t t_notifyDepth = 0;
constexpr uint32_t kMaxNotifyDepth = 64;

struct CNotifyDepth {
  CNotifyDepth() { ++t_notifyDepth; }
  ~CNotifyDepth() { --t_notifyDepth; }
};

} // namespace

CError* CObject::notifyAttrWatchers(const CString& name, CAttrValue& value) {
  if (watchers.count == 0) return nullptr;
  if (t_notifyDepth >= kMaxNotifyDepth)
    return ZEL_ERROR(nullptr, getFullName(),
                     "@zelstr_CObject_notifyAttrWatchers_Loop Bound attribute '%1' still changes others after %2 levels; the bindings form a loop.",
                     name, CString::fromInt(int32_t(kMaxNotifyDepth)));
  CNotifyDepth depth;
  // A watcher may release watchers (itself included) or bind new ones: each
  // step starts again from the last watcher's address, which is only
  // compared, never followed.
  for (auto* w = watchers.first(); w;) {
    CObject* watcher = w->key;
    CError* e = nullptr;
    if (w->value.count == 0) {
      e = watcher->onBoundAttrChanged(this, name, value);
    } else if (auto* target = w->value.find(name)) {
      const CString targetName = target->value;
      e = watcher->onBoundAttrChanged(this, targetName, value);
    }
    if (e) return ZEL_PASS_ERROR(e, getFullName());
    w = watchers.firstAfter(watcher);
  }
  return nullptr;
}

CError* CObject::setAttrString(const CString& name, const CString& text, uint8_t immediate) {
  if (readOnly || name.isEmpty()) return nullptr;
  CAttrValue& value = attributes.findOrInsert(name)->value;
  value.setRawText(text);
  return afterStore(name, value, immediate);
}

CError* CObject::setAttrInt(const CString& name, int32_t v, uint8_t immediate) {
  if (readOnly || name.isEmpty()) return nullptr;
  CAttrValue& value = attributes.findOrInsert(name)->value;
  value.setInt(v);
  return afterStore(name, value, immediate);
}

CError* CObject::setAttrDouble(const CString& name, double v, uint8_t immediate) {
  if (readOnly || name.isEmpty()) return nullptr;
  CAttrValue& value = attributes.findOrInsert(name)->value;
  value.setDouble(v);
  return afterStore(name, value, immediate);
}

CError* CObject::setAttrPointer(const CString& name, void* v, uint8_t immediate) {
  if (readOnly || name.isEmpty()) return nullptr;
  CAttrValue& value = attributes.findOrInsert(name)->value;
  value.setPointer(v);
  return afterStore(name, value, immediate);
}

bool CObject::attrBool(const char* name) {
  auto* entry = attributes.find(name);
  return entry ? entry->value.getBool() : false;
}

int32_t CObject::attrInt(const char* name) {
  auto* entry = attributes.find(name);
  return entry ? entry->value.getInt() : 0;
}

double CObject::attrDouble(const char* name) {
  auto* entry = attributes.find(name);
  return entry ? entry->value.getDouble() : 0.0;
}

const CString& CObject::attrString(const char* name) {
  auto* entry = attributes.find(name);
  return entry ? entry->value.getString() : g_emptyString;
}

CString CObject::getShortName() {
  const CString& full = getFullName();
  return full.mid(lastIndexOfChar(full, '.') + 1);
}

// --- creation from compiled XML data ---------------------------------------------

CError* CObject::loadXMLData(const CString& name, uint8_t initRoot) {
  CResourceReader reader;
  if (CError* e = reader.open(name)) return ZEL_PASS_ERROR(e, getFullName());
  if (CError* e = loadXMLStream(reader, name, initRoot)) return ZEL_PASS_ERROR(e, getFullName());
  return nullptr;
}

CError* CObject::loadXMLStream(CPosInputStream& stream, const CString& name, uint8_t initRoot) {
  const uint64_t startNs = monotonicRawNs();
  int64_t position = 0, size = 0;
  if (CError* e = stream.getPosition(position)) return ZEL_PASS_ERROR(e, getFullName());
  if (CError* e = stream.getSize(size)) return ZEL_PASS_ERROR(e, getFullName());
  const int64_t left = size > position ? size - position : 0;
  if (left > INT32_MAX)
    return ZEL_ERROR(nullptr, getFullName(), "@zelstr_CObject_loadXMLData_TooLarge Data set '%1' is too large to read.",
                     name);

  // Bytes lent in place stay where they are, template bodies included;
  // otherwise the element data is read into a buffer for the load and the
  // bodies are copied.
  const uint8_t* direct = stream.getDirectBuffer();
  CXmlStringTable* table = new CXmlStringTable(direct ? 1 : 0);
  CByteBuffer elementData;
  CXmlCursor cursor(nullptr, nullptr);
  CError* e = nullptr;
  if (direct) {
    uint32_t elementOffset = 0;
    e = table->readFromMemory(direct, uint32_t(left), elementOffset);
    if (!e) cursor = CXmlCursor(direct + elementOffset, direct + left);
  } else {
    e = table->readFromStream(stream);
    if (!e) e = stream.getPosition(position);
    if (!e) {
      const int32_t rest = int32_t(size > position ? size - position : 0);
      elementData.allocate(uint32_t(rest));
      e = stream.read(elementData.getData(), rest);
      if (!e) cursor = CXmlCursor(elementData.getData(), elementData.getData() + rest);
    }
  }
  if (!e) e = createElements(&cursor, table, initRoot, 1, 0, 0);
  // Run-time template holders keep their own references.
  table->release();
  if (e) return ZEL_PASS_ERROR(e, getFullName());

  const uint64_t endNs = monotonicRawNs();
  consoleWriteFormat(getFullName(), "loadXMLData \"%s\" init time: %.4f s @ %.4f s", name.narrowCopy().getText(),
                     double(endNs - startNs) * 1e-9, double(endNs - g_processStartNs) * 1e-9);
  return nullptr;
}

CError* CObject::createElements(CXmlCursor* cursor, CXmlStringTable* table, uint8_t initSelf, uint8_t skipHeader,
                                uint8_t skipAttributes, uint8_t skipChildren) {
  if (skipHeader) {
    const CString* rootTag;
    if (CError* e = cursor->readString32(*table, rootTag, "a root tag id")) return ZEL_PASS_ERROR(e, getFullName());
  }
  uint8_t kind;
  if (CError* e = cursor->readU8(kind, "a record kind")) return ZEL_PASS_ERROR(e, getFullName());

  if (kind != 0) {
    // A root is an element by the format; a template there would have its
    // instances read their own holder's body without end.
    if (skipHeader)
      return ZEL_ERROR(nullptr, getFullName(),
                       "@zelstr_CObject_createElements_RootTemplate Malformed data set: a document or template root is a template record.");
    const CString* creatorTag;
    uint32_t length;
    const uint8_t* body;
    if (CError* e = cursor->readString16(*table, creatorTag, "a template's creator tag id")) return ZEL_PASS_ERROR(e, getFullName());
    if (CError* e = cursor->readU32(length, "a template body length")) return ZEL_PASS_ERROR(e, getFullName());
    if (CError* e = cursor->take(length, body, "a template body")) return ZEL_PASS_ERROR(e, getFullName());
    freeTemplateData();
    // The body is parsed at each instantiation, not now; it stays in place
    // when the table's data does.
    templateData = new CXmlTemplateData(table, *creatorTag, body, length);
    if (CError* e = initAttributes()) return ZEL_PASS_ERROR(e, getFullName());
    if (CError* e = initChilds()) return ZEL_PASS_ERROR(e, getFullName());
    state = kStateComplete;
    return nullptr;
  }

  uint16_t attributeCount;
  if (CError* e = cursor->readU16(attributeCount, "an attribute count")) return ZEL_PASS_ERROR(e, getFullName());
  if (skipAttributes) {
    const uint8_t* pairs;
    if (CError* e = cursor->take(4u * attributeCount, pairs, "the attribute pairs")) return ZEL_PASS_ERROR(e, getFullName());
  } else {
    for (uint32_t i = 0; i < attributeCount; ++i) {
      const CString* name;
      const CString* value;
      if (CError* e = cursor->readString16(*table, name, "an attribute name id")) return ZEL_PASS_ERROR(e, getFullName());
      if (CError* e = cursor->readString16(*table, value, "an attribute value id")) return ZEL_PASS_ERROR(e, getFullName());
      // Written out by the producer, but they mean an absent attribute.
      if (value->isEmpty() || value->equals("false")) continue;
      if (CError* e = setAttribute(*name, *value, 0)) return ZEL_PASS_ERROR(e, getFullName());
    }
  }

  if (initSelf) {
    if (CError* e = init()) return ZEL_PASS_ERROR(e, getFullName());
    if (CError* e = initAttributes()) return ZEL_PASS_ERROR(e, getFullName());
  }

  if (!skipChildren) {
    uint16_t childCount;
    if (CError* e = cursor->readU16(childCount, "a child count")) return ZEL_PASS_ERROR(e, getFullName());
    for (uint32_t i = 0; i < childCount; ++i) {
      const CString* childTag;
      const CString* childName;
      if (CError* e = cursor->readString16(*table, childTag, "a child tag id")) return ZEL_PASS_ERROR(e, getFullName());
      if (CError* e = cursor->readString16(*table, childName, "a child name id")) return ZEL_PASS_ERROR(e, getFullName());
      if (cursor->depth >= CXmlCursor::kMaxDepth)
        return ZEL_ERROR(nullptr, getFullName(),
                         "@zelstr_CObject_createElements_TooDeep Malformed data set: records nest deeper than %1 levels.",
                         CString::fromInt(int32_t(CXmlCursor::kMaxDepth)));
      CObject* child = nullptr;
      if (CError* e = addChild(&child, *childTag, *childName, 0)) return ZEL_PASS_ERROR(e, getFullName());
      ++cursor->depth;
      CError* e = child->createElements(cursor, table, 1, 0, 0, 0);
      --cursor->depth;
      if (e) {
        child->release();
        return ZEL_PASS_ERROR(e, getFullName());
      }
      if (child->templateData) runtimeTemplates.findOrInsert(child->getFullName())->value = child;
    }
  }

  if (initSelf) {
    if (CError* e = initChilds()) return ZEL_PASS_ERROR(e, getFullName());
    state = kStateComplete;
  }
  return nullptr;
}

CError* CObject::readTemplateBody(uint8_t skipAttributes, uint8_t skipChildren) {
  const CXmlTemplateData* data = templateOrigin->templateData;
  if (!data) return nullptr;
  CXmlCursor cursor = data->cursor();
  if (CError* e = createElements(&cursor, data->getStringTable(), 0, 1, skipAttributes, skipChildren))
    return ZEL_PASS_ERROR(e, getFullName());
  return nullptr;
}

// --- references in braces, bindings and schemes -----------------------------------

namespace {

// Rounds of expansion one text may take. Each round replaces one reference,
// so this is far more than any text of the data sets holds; a text whose
// references keep bringing their own back would never end.
constexpr uint32_t kMaxExpansionRounds = 256;

} // namespace

CError* CObject::expandAttrText(const CString& name, const CString& text, CString& expanded, bool& changed) {
  changed = false;
  if (!CAttrExpansion::mayHaveReference(text)) return nullptr;
  CAttrExpansion expansion(text);
  int32_t open, close;
  for (uint32_t round = 0; expansion.findReference(open, close); ++round) {
    if (round == kMaxExpansionRounds)
      return ZEL_ERROR(nullptr, getFullName(),
                       "@zelstr_CObject_expandAttrText_Endless The references in attribute '%1' still expand after %2 rounds; they refer back to themselves.",
                       name, CString::fromInt(int32_t(kMaxExpansionRounds)));
    const CString inside = expansion.getText().mid(open + 1, close - open - 1);
    const int32_t question = inside.find(CString("?"));
    const CString reference = question < 0 ? inside : inside.mid(0, question);
    const CString defaultText = question < 0 ? CString() : inside.mid(question + 1);

    CAttrValue* value;
    const uint32_t first = reference.charAt(0);
    if (first == '@')
      value = findReferencedValue(reference.mid(1), name, 1);
    else if (first == '*')
      value = bindAttrValue(name, reference.mid(1));
    else
      value = findReferencedValue(reference, name, 0);

    if (value) {
      const CString replacement = value->getString();
      expansion.replace(open, close, replacement, (value->flags & CAttrValue::kRawText) != 0);
    } else {
      // A binding has no default.
      expansion.replace(open, close, first == '*' ? g_emptyString : defaultText, false);
    }
    changed = true;
  }
  if (changed) expanded = expansion.getText();
  return nullptr;
}

CAttrValue* CObject::findReferencedValue(const CString& reference, const CString& name, uint8_t ownOnly) {
  const CString& key = reference.isEmpty() ? name : reference;
  CObject* start = this;
  CString attribute;
  const CString* attributeName = &key;
  if (key.charAt(0) == '/') {
    const int32_t blank = indexOfChar(key, ' ');
    if (blank < 0) {
      attributeName = &name;
      start = findObject(key.mid(1));
    } else {
      attribute = key.mid(blank + 1);
      attributeName = &attribute;
      start = findObject(key.mid(1, blank - 1));
    }
  }
  for (CObject* o = start; o; o = ownOnly ? nullptr : o->parent)
    if (auto* entry = o->attributes.find(*attributeName)) return &entry->value;
  return nullptr;
}

const CString& CObject::resolveAttrReference(const CString& reference, const CString& name,
                                             const CString& defaultText, uint8_t ownOnly) {
  CAttrValue* value = findReferencedValue(reference, name, ownOnly);
  return value ? value->getString() : defaultText;
}

CObject* CObject::findLinkSource(const CString& first) {
  if (first.charAt(0) == '/') return findObject(first.mid(1));
  for (CObject* o = this; o; o = o->parent) {
    auto* byBase = o->childrenByName.find(first);
    if (byBase && byBase->value.count > 0) return byBase->value.first()->value;
  }
  return nullptr;
}

CAttrValue* CObject::bindAttrValue(const CString& name, const CString& expression) {
  CStringArray parts;
  expression.split(parts, ' ', true, true);
  if (parts.count < 2) return nullptr;
  CObject* source = findLinkSource(*parts[0]);
  if (!source || source->readOnly || source == this) return nullptr;
  const CString& sourceName = *parts[1];
  source->watchers.findOrInsert(this)->value.findOrInsert(sourceName)->value = name;
  watched.findOrInsert(source)->value = 0;
  if (sourceName.equals("scheme")) return nullptr;
  auto* entry = source->attributes.find(sourceName);
  return entry ? &entry->value : nullptr;
}

const CString& CObject::bindAttr(const CString& name, const CString& expression) {
  CAttrValue* value = bindAttrValue(name, expression);
  return value ? value->getString() : g_emptyString;
}

CError* CObject::processSchemeAttribute(const CString& expression, uint8_t immediate) {
  CStringArray parts;
  expression.split(parts, ' ', true, true);
  if (parts.count == 0) return nullptr;
  CObject* scheme = findLinkSource(*parts[0]);
  if (!scheme) return nullptr;
  if (scheme->readOnly)
    return ZEL_ERROR(nullptr, getFullName(),
                     "@zelstr_CObject_processSchemeAttribute_ReadOnlyScheme Attaching to read-only scheme '%1' is an error.",
                     *parts[0]);
  if (scheme == this)
    return ZEL_ERROR(nullptr, getFullName(),
                     "@zelstr_CObject_processSchemeAttribute_CircularSchemeRef Circular scheme '%1' reference.", *parts[0]);

  // Both sides are recorded before any value is copied, so that a copy that
  // fails leaves no watcher entry that this object's release would not find.
  scheme->watchers.findOrInsert(this);
  watched.findOrInsert(scheme)->value = 0;

  if (parts.count == 1) {
    // Every attribute under its own name. Setters run meanwhile, so the walk
    // continues from the last name instead of holding on to a node.
    for (auto* a = scheme->attributes.first(); a;) {
      const CString attributeName = a->key;
      if (CError* e = setAttributeValue(attributeName, a->value, immediate)) return ZEL_PASS_ERROR(e, getFullName());
      a = scheme->attributes.firstAfter(attributeName);
    }
    return nullptr;
  }
  for (int32_t i = 1; i < parts.count; ++i) {
    CStringArray pair;
    parts[i]->split(pair, '=', true, true);
    if (pair.count == 0) continue;
    const CString& from = *pair[0];
    const CString& to = pair.count > 1 ? *pair[1] : from;
    scheme->watchers.findOrInsert(this)->value.findOrInsert(from)->value = to;
    if (from.equals("scheme")) continue;
    if (auto* source = scheme->attributes.find(from)) {
      if (CError* e = setAttributeValue(to, source->value, immediate)) return ZEL_PASS_ERROR(e, getFullName());
    }
  }
  return nullptr;
}

// --- named events ----------------------------------------------------------------

CError* CObject::runEvent(const CString& name, CAttrMap& args) {
  auto* entry = classEventTable ? classEventTable->find(name) : nullptr;
  if (!entry) return ZEL_ERROR(nullptr, getFullName(), "@zelstr_CObject_runEvent_UnknownEvent Unknown event '%1'.", name);
  // A copy: the handler may release this object.
  const CString fullName(getFullName());
  if (CError* e = entry->value.invoke(this, args)) return ZEL_PASS_ERROR(e, fullName);
  return nullptr;
}

CError* CObject::runEvent(const CString& name) {
  CAttrMap args;
  return runEvent(name, args);
}

CError* CObject::sendEventWithArgs(const CString& name, CAttrMap& args, uint8_t bridgeOnly) {
  if (!registry) return nullptr;
  // A handler may release this object or rename it: the registry hands the
  // name back with an error, so that no event copies it in advance.
  CString failed;
  if (CError* e = registry->dispatch(getFullName(), name, args, bridgeOnly, &failed)) return ZEL_PASS_ERROR(e, failed);
  return nullptr;
}

CError* CObject::sendEvent(const CString& name, uint8_t bridgeOnly) {
  CAttrMap args;
  return sendEventWithArgs(name, args, bridgeOnly);
}

void CObject::listenObject(const CString& sender, const CString& event, const CString& handler) {
  auto* entry = classEventTable ? classEventTable->find(handler) : nullptr;
  if (!entry) {
    consoleWriteFormat(getFullName(), "Event handler '%s' not found in listenObject().",
                       handler.narrowCopy().getText());
    return;
  }
  auto& events = listenMap.findOrInsert(sender)->value;
  if (events.find(event)) return;
  events.findOrInsert(event)->value = entry->value;
  if (registry) registry->addListener(this, handler, sender, event, entry->value);
}

void CObject::unlistenObject(const CString& sender, const CString& event) {
  auto* bySender = listenMap.find(sender);
  auto* entry = bySender ? bySender->value.find(event) : nullptr;
  if (!entry) return;
  // The registry first: sender and event may be this map's own keys.
  if (registry) registry->removeListener(this, sender, event);
  bySender->value.erase(entry);
  if (bySender->value.count == 0) listenMap.erase(bySender);
}

// The emptied sender entries stay: the map only records what is listened to.
void CObject::dropListens() {
  for (auto* sender = listenMap.first(); sender; sender = listenMap.next(sender)) {
    if (registry)
      for (auto* event = sender->value.first(); event; event = sender->value.next(event))
        registry->removeListener(this, sender->key, event->key);
    sender->value.clear();
  }
}

CObject* CObject::findBridgeOwner(pthread_t* thread, CObjectEventBridge** bridge) {
  CObject* owner = this;
  while (owner->usesParentBridge) {
    owner = owner->parent;
    if (!owner) return nullptr;
  }
  *thread = owner->bridgeThread;
  *bridge = owner->eventBridge;
  return owner;
}

void CObject::postToBridge(const CString& sender, const CString& handler, CAttrMap& args) {
  pthread_t thread{};
  CObjectEventBridge* bridge = nullptr;
  if (!findBridgeOwner(&thread, &bridge) || !bridge) return;
  args.findOrInsert("sender")->value.setFromText(sender);
  CObjectEventBridge::setCallTarget(args, fixedFullName, localId, handler);
  if (CError* e = bridge->postEvent(args)) {
    printError(e);
    delete e;
  }
}

// --- hooks of later subsystems ---------------------------------------------------

// XML loading: an instance reads its template's body twice, for the
// template root's attributes in init and for its children in initAttributes.
// A holder filed by hand, without a body, adds nothing.
const CString& CObject::templateCreatorTag() const { return templateData ? templateData->getCreatorTag() : tag; }
CError* CObject::applyTemplateAttributes() { return readTemplateBody(0, 1); }
CError* CObject::createTemplateChildren() { return readTemplateBody(1, 0); }

void CObject::freeTemplateData() {
  delete templateData;
  templateData = nullptr;
}

} // namespace zel
