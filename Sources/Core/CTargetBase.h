#pragma once
// The class-independent part of CTarget<T*> (Core/CTarget.h): a reference by
// name from an owner object to another object of its tree. It holds the name,
// never the object: every use looks the name up again from the owner, so a
// target that was destroyed, replaced or renamed is never reached through a
// stale pointer. The previous result serves only to notice a change, which
// runs the change event on the context object. Events of the target are
// forwarded to the owner's handlers through the event registry by the
// target's path, so they keep arriving from whatever object later bears it.
//
// A missing target is no error; a required reference logs it. No lock: one
// reference is used by one thread at a time (the thread of the owner's tree).
// A reference must not outlive its owner and is only re-bound with the same
// owner.

#include "Core/CCheckedObject.h"
#include "Core/CString.h"
#include "Core/CTreeMap.h"

namespace zel {

class CObject;

class CTargetBase : public CCheckedObject {
public:
  CTargetBase() = default;
  // Unregisters the listened events from the target's path.
  virtual ~CTargetBase();
  CTargetBase(const CTargetBase&) = delete;
  CTargetBase& operator=(const CTargetBase&) = delete;

  // Binds (or re-binds) the reference. The target is named by the owner's
  // attribute attrName or, with attrName empty, by defaultName; the change
  // event runs on context (null: the owner) at every change of the target,
  // and once here. Clears `required` and forgets the previous target; the
  // listened events move from the previous name's path to the new one.
  void init(CObject* owner, const CString& defaultName, const CString& changeEvent = g_emptyString,
            CObject* context = nullptr, const CString& attrName = g_emptyString);
  // Forwards the target's event to the owner's handler of that name, now and
  // after every later init. Listening to "view-area-update" also asks each
  // new target for those updates ("request-view-area-updates").
  void listen(const CString& event, const CString& handler);
  // The name that currently designates the target: the owner attribute's
  // text when attrName is set (empty when the owner lacks it), else the
  // default name.
  CString getTargetName();

protected:
  // The class test of CTarget<T*>, on untyped pointers: the found object as
  // a T (null when it is none) and a T back as an object of the tree.
  struct CConversion {
    void* (*fromObject)(CObject* object);
    CObject* (*toObject)(void* target);
  };
  // Looks the target up; logs a missing one when required.
  void* resolveTarget(const CConversion& conversion);
  // resolveTarget, and a log of the misuse when the result is null.
  void* getTarget(const CConversion& conversion);

private:
  // Runs the change event, then asks a new target for view-area updates.
  void notifyTargetChanged(const CConversion* conversion);
  void unbind();

  CString attrName;
  CString changeEvent;
  CObject* context = nullptr; // not owned

public:
  // Set by owners whose target must exist: resolve then logs its absence.
  bool required = false;

private:
  CString listenPath;          // the target's full name at the last init or listen
  void* lastTarget = nullptr;  // the previous result, as the T* it was; not owned
  CTreeMap<CString, CString> listenMap; // target event -> owner handler
  bool viewAreaUpdates = false;
  CString defaultName;
  CString currentName; // the target name of the last init
  CObject* owner = nullptr; // not owned
};

} // namespace zel
