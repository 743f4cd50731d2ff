/*
 * Finds a named object afresh from its owner at every use and reports when the result differs from
 * the last one. init sets the names and moves the registered events to the new path; listen adds
 * events, before or after init. resolveTarget then compares each lookup with lastTarget and calls
 * notifyTargetChanged on a difference. unbind undoes the registrations while the owner is still
 * alive.
 */
#include "Core/CTargetBase.h"

#include "Core/CConsole.h"
#include "Core/CError.h"
#include "Core/CObject.h"

namespace zel {

namespace {

// The 8-bit text of a string; a string of 32-bit characters is narrowed
// into `narrowed`, which must outlive the result.
const char* text8(const CString& s, CString& narrowed) {
  // An 8-bit string is returned without a copy, so s must outlive the result too.
  if (!s.isWide()) return s.getText();
  narrowed = s.narrowCopy();
  return narrowed.getText();
}

void logNotFound(const CString& name, const CString& attrName) {
  // Two buffers, because both narrowed texts must exist during the one call.
  CString n1, n2;
  consoleWriteFormat(g_emptyString, "Target object not found: %s (attr: %s)", text8(name, n1), text8(attrName, n2));
}

void logOwner(CObject* owner) {
  CString n;
  consoleWriteFormat(g_emptyString, "Owner: %s", text8(owner->getFullName(), n));
}

// Errors of the events a reference runs have no caller to go to.
void runAndPrint(CObject* object, const CString& event) {
  if (CError* e = object->runEvent(event)) {
    printError(e);
    delete e;
  }
}

} // namespace

CTargetBase::~CTargetBase() { unbind(); }

CString CTargetBase::getTargetName() {
  if (!owner || attrName.isEmpty()) return defaultName;
  return typedlookup::ownAttrText(owner, attrName);
}

void CTargetBase::init(CObject* newOwner, const CString& newDefaultName, const CString& newChangeEvent,
                       CObject* newContext, const CString& newAttrName) {
  attrName = newAttrName;
  changeEvent = newChangeEvent;
  defaultName = newDefaultName;
  owner = newOwner;
  context = newContext ? newContext : newOwner;
  required = false;
  lastTarget = nullptr;

  // Reads the owner and names just assigned, so it must follow them.
  const CString name = getTargetName();
  listenPath = owner->resolvePath(name);
  // listenMap outlives a re-bind: every remembered event leaves the old name's path and joins the
  // new one. On the first init currentName is empty and there is nothing to leave.
  for (auto* entry = listenMap.first(); entry; entry = listenMap.next(entry)) {
    if (!currentName.isEmpty()) owner->unlistenObject(owner->resolvePath(currentName), entry->key);
    if (!name.isEmpty()) owner->listenObject(listenPath, entry->key, entry->value);
  }
  currentName = name;
  // No previous target: the change event runs whether or not one exists.
  notifyTargetChanged(nullptr);
}

void CTargetBase::listen(const CString& event, const CString& handler) {
  // A second handler for the same event replaces the first in the map. Without an owner the pair
  // is only remembered, and init registers it.
  listenMap.findOrInsert(event)->value = handler;
  const CString name = getTargetName();
  if (!name.isEmpty() && owner) {
    listenPath = owner->resolvePath(name);
    owner->listenObject(listenPath, event, handler);
  }
  // Sends no request itself; that happens when a later resolve notices a new target.
  if (event.equals("view-area-update")) viewAreaUpdates = true;
}

void* CTargetBase::resolveTarget(const CConversion& conversion) {
  const CString name = getTargetName();
  if (!owner) {
    if (required) logNotFound(name, attrName);
    return nullptr;
  }
  CObject* found = owner->findObject(name);
  void* target = found ? conversion.fromObject(found) : nullptr;
  if (target != lastTarget) {
    // Stored before notifying, so an event handler that resolves this reference again sees no
    // change and does not recurse endlessly.
    lastTarget = target;
    notifyTargetChanged(&conversion);
  }
  if (required && !lastTarget) {
    logNotFound(name, attrName);
    logOwner(owner);
  }
  // Returns the member, not the local, since a handler may have changed it meanwhile.
  return lastTarget;
}

void* CTargetBase::getTarget(const CConversion& conversion) {
  if (void* target = resolveTarget(conversion)) return target;
  consoleWriteFormat(g_emptyString, "NULL pointer usage detected!");
  if (owner) logOwner(owner);
  CString n;
  consoleWriteFormat(g_emptyString, "ObjectName: %s", text8(getTargetName(), n));
  return nullptr;
}

void CTargetBase::notifyTargetChanged(const CConversion* conversion) {
  if (!changeEvent.isEmpty()) runAndPrint(context, changeEvent);
  // lastTarget is read after the change event, which may have reset it. init passes no conversion,
  // so it never sends this request.
  if (viewAreaUpdates && lastTarget && conversion) {
    if (CObject* target = conversion->toObject(lastTarget)) runAndPrint(target, CString("request-view-area-updates"));
  }
}

void CTargetBase::unbind() {
  // A non-empty path implies that an owner was set, which makes the calls through owner valid.
  if (!listenPath.isEmpty()) {
    for (auto* entry = listenMap.first(); entry; entry = listenMap.next(entry))
      owner->unlistenObject(listenPath, entry->key);
    listenPath.assign(g_emptyString);
  }
  attrName.assign(g_emptyString);
  changeEvent.assign(g_emptyString);
  defaultName.assign(g_emptyString);
  context = nullptr;
  lastTarget = nullptr;
  owner = nullptr;
  required = false;
  viewAreaUpdates = false;
  listenMap.clear();
}

} // namespace zel
