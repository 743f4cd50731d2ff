#pragma once
// The handler tables of one creator tag: attribute name -> setter stub and
// handler name -> event handler. A class fills them in its registerHandlers,
// which calls its base class's first, so a table holds every base entry and a
// later registration of the same name replaces the earlier one. Filled once
// at start-up on one thread; afterwards [any thread] reads them without a lock.
//
// Each stub calls the class's handler (a virtual operation) and passes an
// error on with one location line at the registering line and the object's
// full name. Inside a class's registerHandlers:
//   ZEL_ATTR_HANDLER(table, "font-name", CView, attrFontName);
//   ZEL_EVENT_HANDLER(table, "close", CView, onClose);
//   ZEL_EVENT_HANDLER_ARGS(table, "popup-result", CView, onPopupResult);

#include <cstdint>

#include "Core/CAttrValue.h"
#include "Core/CCheckedObject.h"
#include "Core/CError.h"
#include "Core/CString.h"
#include "Core/CTreeMap.h"

namespace zel {

class CObject;

using CPlainEventHandler = CError* (*)(CObject* object);
using CArgsEventHandler = CError* (*)(CObject* object, CAttrMap& args);

// One named event handler: takesArgs 1 calls withArgs, 0 calls plain; the
// other one is null.
struct CEventHandler {
  CPlainEventHandler plain;
  CArgsEventHandler withArgs;
  uint8_t takesArgs;

  // Calls the handler that takesArgs selects; a plain handler ignores args.
  [[nodiscard]] CError* invoke(CObject* object, CAttrMap& args) const { return takesArgs ? withArgs(object, args) : plain(object); }
};

class CClassTable : public CCheckedObject {
public:
  CTreeMap<CString, CAttrSetter> attributes;
  CTreeMap<CString, CEventHandler> events;

  void setAttrSetter(const char* name, CAttrSetter setter);
  void setEventHandler(const char* name, CPlainEventHandler handler);
  void setEventHandler(const char* name, CArgsEventHandler handler);
};

// The table of tag-less objects (tree roots, unknown tags): no attribute
// setter; start-up enters CObject::registerHandlers' one event. Kept for
// objects a host releases after the statics (CKeptStatic).
extern CClassTable& g_objectClassTable;

} // namespace zel

// The name is copied first: the handler may release the object.
#define ZEL_HANDLER_STUB_RESULT_(call, object)                                                    \
  do {                                                                                            \
    const ::zel::CString stubName_((object)->getFullName());                                      \
    if (::zel::CError* e = (call)) return ZEL_PASS_ERROR(e, stubName_);                           \
    return nullptr;                                                                               \
  } while (0)

#define ZEL_ATTR_HANDLER(table, name, Class, method)                                              \
  (table).setAttrSetter((name), [](::zel::CObject* o, ::zel::CAttrValue& v) -> ::zel::CError* {   \
    ZEL_HANDLER_STUB_RESULT_(static_cast<Class*>(o)->method(v), o);                               \
  })

#define ZEL_EVENT_HANDLER(table, name, Class, method)                                             \
  (table).setEventHandler((name), ::zel::CPlainEventHandler([](::zel::CObject* o) -> ::zel::CError* { \
    ZEL_HANDLER_STUB_RESULT_(static_cast<Class*>(o)->method(), o);                                \
  }))

#define ZEL_EVENT_HANDLER_ARGS(table, name, Class, method)                                        \
  (table).setEventHandler((name),                                                                 \
                          ::zel::CArgsEventHandler([](::zel::CObject* o, ::zel::CAttrMap& a) -> ::zel::CError* { \
                            ZEL_HANDLER_STUB_RESULT_(static_cast<Class*>(o)->method(a), o);       \
                          }))
