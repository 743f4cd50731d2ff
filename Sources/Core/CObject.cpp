#include "Core/CObject.h"

#include <climits>

#include "Core/CConsole.h"
#include "Core/CEventRegistry.h"
#include "Core/CObjectEventBridge.h"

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
  if (!parent && registry) delete registry;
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
  child->attributes.findOrInsert("full-name")->value.setFromText(joinFullName(getFullName(), local));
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
  parent->postToBridge(getFullName(), CString("release-child-bridged"), args);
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
  const bool isExpanded = expandAttrText(name, text, expanded);
  CAttrValue& value = attributes.findOrInsert(name)->value;
  value.setFromText(isExpanded ? expanded : text);
  return afterStore(name, value, immediate);
}

CError* CObject::setAttributeValue(const CString& name, const CAttrValue& source, uint8_t immediate) {
  if (readOnly || name.isEmpty()) return nullptr;
  CString expanded;
  const bool isExpanded = source.type == CAttrValue::kString && expandAttrText(name, source.textValue, expanded);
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

CError* CObject::notifyAttrWatchers(const CString& name, CAttrValue& value) {
  for (auto* w = watchers.first(); w; w = watchers.next(w)) {
    CError* e = nullptr;
    if (w->value.count == 0)
      e = w->key->onBoundAttrChanged(this, name, value);
    else if (auto* target = w->value.find(name))
      e = w->key->onBoundAttrChanged(this, target->value, value);
    if (e) return ZEL_PASS_ERROR(e, getFullName());
  }
  return nullptr;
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

// --- named events ----------------------------------------------------------------

CError* CObject::runEvent(const CString& name, CAttrMap& args) {
  auto* entry = classEventTable ? classEventTable->find(name) : nullptr;
  if (!entry) return ZEL_ERROR(nullptr, getFullName(), "@zelstr_CObject_runEvent_UnknownEvent Unknown event '%1'.", name);
  if (CError* e = entry->value.invoke(this, args)) return ZEL_PASS_ERROR(e, getFullName());
  return nullptr;
}

CError* CObject::runEvent(const CString& name) {
  CAttrMap args;
  return runEvent(name, args);
}

CError* CObject::sendEventWithArgs(const CString& name, CAttrMap& args, uint8_t bridgeOnly) {
  if (!registry) return nullptr;
  // A copy: a handler may release this object or rename it.
  const CString sender(getFullName());
  if (CError* e = registry->dispatch(sender, name, args, bridgeOnly)) return ZEL_PASS_ERROR(e, sender);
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
  CObjectEventBridge::setCallTarget(args, getFullName(), localId, handler);
  if (CError* e = bridge->postEvent(args)) {
    printError(e);
    delete e;
  }
}

// --- hooks of later subsystems ---------------------------------------------------

// Run-time templates are stored by the XML loader; until then no object holds
// template data and no object has a template origin.
const CString& CObject::templateCreatorTag() const { return tag; }
CError* CObject::applyTemplateAttributes() { return nullptr; }
CError* CObject::createTemplateChildren() { return nullptr; }
void CObject::freeTemplateData() {}

// References in braces are expanded by the XML loader's expansion.
bool CObject::expandAttrText(const CString&, const CString&, CString&) { return false; }

} // namespace zel
