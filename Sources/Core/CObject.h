#pragma once
// The object tree. Every object built from data is a CObject: it has a parent
// (none at a tree root), ordered children with names unique among siblings,
// an absolute dotted full name (its "full-name" attribute), named attribute
// values and its class's handler tables. Objects find each other by path,
// resolved on every use.
//
// An object ends only through release(), which unlinks it, releases its
// children from the last to the first and takes it out of its parent's
// indexes before destroying it; the destructor is protected so that nothing
// else can leave the parent's indexes pointing at freed memory. Classes
// derived from CObject keep their destructors protected too.
//
// A tree is built, changed and searched by one thread at a time (the thread
// that loads it or its bridge's thread); nothing here takes a lock except the
// registry's. Events may be sent from any thread: the registry reads only the
// emitter's full name and the listeners' bridge links, which do not change
// once an object is in the tree.

#include <pthread.h>

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "Core/CArray.h"
#include "Core/CAttrValue.h"
#include "Core/CCheckedObject.h"
#include "Core/CClassTable.h"
#include "Core/CError.h"
#include "Core/CString.h"
#include "Core/CTreeMap.h"

namespace zel {

class CEventRegistry;
class CObjectEventBridge;
class CPosInputStream;
class CXmlCursor;
class CXmlStringTable;
class CXmlTemplateData;
class CObject;

// Allocates and constructs an object of one tag's class, not yet set up.
using CObjectCreator = CObject* (*)();

class CObject : public CCheckedObject {
public:
  // Life-cycle states.
  enum : uint32_t {
    kStateConstructed = 0,
    kStateInitialised = 1,   // init: template and pending attributes stored
    kStateAttributesSet = 2, // initAttributes: queued setters run
    kStateChildsReady = 3,   // initChilds
    kStateComplete = 4,      // the object and its children from data are complete
  };
  static constexpr uint32_t kNoLocalId = 0xFFFFFFFF;

  CObject();
  CObject(const CObject&) = delete;
  CObject& operator=(const CObject&) = delete;

  // The creator of the plain class.
  static CObject* create();
  // The plain class's handlers: the event "release-child-bridged".
  static void registerHandlers(CClassTable& table);

  // --- creator registry (filled at start-up on one thread, then read-only)
  // Refuses a tag that is registered already; the first stays in force.
  [[nodiscard]] static CError* registerCreator(const CString& tag, CObjectCreator creator, CClassTable* table);
  // The creator and class table of a tag; false when the tag is unknown.
  static bool findCreator(const CString& tag, CObjectCreator* creator, CClassTable** table);
  // Forgets every tag; at unload, once no tree is left.
  static void clearCreators();

  // --- roots
  // Makes a freshly constructed object the root of a tree with the plain
  // class tables; the registry, when given, is owned by this root from now on.
  void setupNew(CEventRegistry* registry);
  // Sets the event registry and takes a registry-local id from it.
  void setRegistry(CEventRegistry* registry);
  // The id of the object's event registry; 0 without one.
  uint32_t getRegistryId() const;

  // --- life cycle (virtual operations in slot order after the destructors)
  [[nodiscard]] virtual CError* init();
  [[nodiscard]] virtual CError* initAttributes();
  // Read-only when no global shared root exists at this moment; state 3.
  [[nodiscard]] virtual CError* initChilds();
  // Called by addChild once the child is in the tree.
  [[nodiscard]] virtual CError* onChildAdded(CObject* child);

protected:
  virtual ~CObject();
  // Takes the child out of the children array and the name indexes; the child
  // itself stays alive.
  virtual void removeChild(CObject* child);
  // Drops every listen and attribute binding, in both directions.
  virtual void unlinkAll();
  // The parent's removeChild with this object.
  virtual void detachFromParent();

public:
  // A watched object changed an attribute: set it here at once.
  [[nodiscard]] virtual CError* onBoundAttrChanged(CObject* source, const CString& name, const CAttrValue& value);
  // Handler of "release-child-bridged": releases the object named by "sender".
  [[nodiscard]] virtual CError* onReleaseChildBridged(CAttrMap& args);

  // --- named events
  // Runs the named handler of this object's class now, on the calling thread,
  // with args (or a fresh empty map). An unknown name is an error; a
  // handler's error comes back with this object's full name.
  [[nodiscard]] CError* runEvent(const CString& name, CAttrMap& args);
  [[nodiscard]] CError* runEvent(const CString& name);
  // [any thread] Emits the event under this object's full name through the
  // tree's registry (nothing without one). args receives "sender",
  // "event-name" and the target keys of bridged calls. With bridgeOnly every
  // listener is reached through its bridge, none before this returns.
  [[nodiscard]] CError* sendEventWithArgs(const CString& name, CAttrMap& args, uint8_t bridgeOnly = 0);
  // [any thread] The same with a fresh empty map.
  [[nodiscard]] CError* sendEvent(const CString& name, uint8_t bridgeOnly = 0);
  // Binds the sender's event to the named handler of this object. The first
  // binding of a sender's event stays; a handler this class lacks is logged
  // and binds nothing. The sender need not exist yet.
  void listenObject(const CString& sender, const CString& event, const CString& handler);
  // Undoes one binding and cancels its pending calls.
  void unlistenObject(const CString& sender, const CString& event);
  // [any thread] Has the named handler of this object run on its bridge's
  // thread with a copy of args, which receives "sender" (the given name) and
  // the target keys. Nothing without a bridge owner; a bridge's error is
  // printed.
  void postToBridge(const CString& sender, const CString& handler, CAttrMap& args);
  // [any thread] The object whose bridge serves this one (this object or the
  // nearest ancestor that owns a bridge), with its bridge thread and bridge;
  // null when there is none.
  CObject* findBridgeOwner(pthread_t* thread, CObjectEventBridge** bridge);

  // --- children
  // Creates a child of the tag's class (a plain CObject for an unknown tag),
  // registers its name (numbered "#n" when taken), sets its "full-name" and
  // appends it. With useTemplates a run-time template of that name, visible
  // from here, is instantiated. The child is not initialised.
  [[nodiscard]] CError* addChild(CObject** child, const CString& tag, const CString& name, uint8_t useTemplates);
  // A direct child by local name: "a" the lowest number of base a, "a#" the
  // highest, "a#n" exactly n.
  CObject* findChild(const CString& name);

  // --- paths
  // "." and "^" start here ("^" steps up), "shared::" at the global shared
  // root, anything else (an optional leading "/") at this tree's root;
  // segments are separated by '.'. The empty path finds nothing.
  CObject* findObject(const CString& path);
  // The full name that the path designates, as far as objects exist: missing
  // segments are appended as they are.
  CString resolvePath(const CString& path);
  void getFullNameOf(const CString& path, CString& out);
  bool isNameUnder(const CString& path);
  bool isNameAtOrUnder(const CString& path);
  // A run-time template of that name held here, by an ancestor or by the
  // global shared root.
  bool hasTemplate(const CString& name);

  // --- typed lookup and creation (defined in Core/TypedLookup.h)
  // None of them logs: every failure is returned. The type test is a checked
  // conversion; for T = CObject there is none.
  // The object at the path, as a T. Not found: FindError, *result unchanged;
  // of another class: CastError, *result null.
  template <class T>
  [[nodiscard]] CError* findObjectChecked(T** result, const CString& path);
  // The same for the path held in this object's own attribute (its text
  // form). An empty or absent attribute sets *result to null and is AttrEmpty
  // when required, else success.
  template <class T>
  [[nodiscard]] CError* findObjectByAttr(T** result, const CString& attrName, bool required);
  // Instantiates the run-time template (or, without one, the creator tag)
  // templateName as the child childName, checks that it is a T, has its init
  // apply the pending attribute map (which the child does not keep) and runs
  // initAttributes and initChilds; a given attribute map is applied with
  // setAttributes before init. With templateCheck the template must exist
  // (NoTemplate). A child of another class is released again
  // (InvalidObjectClass). A child whose attributes or initialisation fail
  // stays in the tree and in *result; *result is null after every other
  // failure. Neither map is kept.
  template <class T>
  [[nodiscard]] CError* createChild(T** result, const CString& templateName, const CString& childName, bool templateCheck,
                      CAttrMap* pendingAttributes, CAttrMap* attributes = nullptr);

  // --- release
  // Unlinks the object, releases its children from the last to the first,
  // detaches it from its parent and destroys it.
  void release();
  // Has the parent release this object on the parent's bridge thread.
  void releaseBridged();

  // --- creation from compiled XML data
  // Loads the data set of that name (the embedded resource, else the file)
  // into this object: the root element's attributes and children; with
  // initRoot this object runs init, initAttributes and initChilds around its
  // children as every created object does. Logs the load time.
  [[nodiscard]] CError* loadXMLData(const CString& name, uint8_t initRoot);
  // The same from a stream at the data set's first byte (name is for the
  // log). Bytes the stream lends in place (getDirectBuffer) are not copied:
  // they must outlive every run-time template made from them.
  [[nodiscard]] CError* loadXMLStream(CPosInputStream& stream, const CString& name, uint8_t initRoot);
  // Creates this object's part of the record at the cursor: skipHeader
  // first passes the u32 tag id of a document or template root; attributes
  // are stored with their setters queued (values "" and "false" skipped);
  // initSelf runs init and initAttributes before the children and
  // initChilds after them; each child is created completely. A template
  // record makes this object its holder, its body kept in place when the
  // table's data is. The cursor ends after the record.
  [[nodiscard]] CError* createElements(CXmlCursor* cursor, CXmlStringTable* table, uint8_t initSelf, uint8_t skipHeader,
                         uint8_t skipAttributes, uint8_t skipChildren);
  // The stored body when this object holds a run-time template; else null.
  const CXmlTemplateData* getTemplateData() const { return templateData; }

  // --- attributes
  // Stores text from the data sets or the program as the named attribute,
  // references in braces expanded, and has its class setter called
  // (immediate) or queued. Nothing on a read-only object or for an empty
  // name. Text from outside (settings, typed text) goes to setAttrString.
  [[nodiscard]] CError* setAttribute(const CString& name, const CString& text, uint8_t immediate);
  // Copies the value in; a string that is not raw is expanded as by
  // setAttribute.
  [[nodiscard]] CError* setAttributeValue(const CString& name, const CAttrValue& value, uint8_t immediate);
  // Every entry in key order, then the queued setters when applyPending.
  [[nodiscard]] CError* setAttributes(CAttrMap& map, uint8_t applyPending);
  // Resolves the class setter of the stored value once, then calls it
  // (immediate) or queues the value once.
  [[nodiscard]] CError* applyAttrSetter(const CString& name, CAttrValue& value, uint8_t immediate);
  // Runs the queued setters, the most recently queued first.
  [[nodiscard]] CError* applyPendingAttributes();
  // Tells the objects bound to this object's attribute, in address order. A
  // watcher released meanwhile is not reached; bindings that feed back into
  // each other end with an error instead of recursing without end.
  [[nodiscard]] CError* notifyAttrWatchers(const CString& name, CAttrValue& value);

  // The text a reference in braces names: reference (or name when empty) is
  // an attribute searched here and, unless ownOnly, on the ancestors; "/path
  // attribute" searches from the object at path (the attribute defaults to
  // name). defaultText when nothing is found.
  const CString& resolveAttrReference(const CString& reference, const CString& name, const CString& defaultText,
                                      uint8_t ownOnly);
  // Binds this object's attribute name to "source attribute" of the source
  // (a "/path", or the lowest-numbered child of that base name here or
  // nearest above) and gives that attribute's current text; the empty text
  // and no binding when the source is missing, read-only or this object.
  const CString& bindAttr(const CString& name, const CString& expression);
  // Attaches this object to the scheme object named by the expression's
  // first part: with further parts "source=target" (or "name"), those
  // attributes; without, every attribute. They are copied now and followed.
  [[nodiscard]] CError* processSchemeAttribute(const CString& expression, uint8_t immediate);

  // Typed stores; see setAttribute. setAttrString stores text exactly as
  // given, never expanded, here or where it is bound or copied to: for text
  // from outside the data sets.
  [[nodiscard]] CError* setAttrString(const CString& name, const CString& text, uint8_t immediate);
  [[nodiscard]] CError* setAttrInt(const CString& name, int32_t value, uint8_t immediate);
  [[nodiscard]] CError* setAttrDouble(const CString& name, double value, uint8_t immediate);
  [[nodiscard]] CError* setAttrPointer(const CString& name, void* value, uint8_t immediate);

  // Typed reads of this object's own attributes, never failing: the value is
  // converted once per type and cached until it is stored again; an absent or
  // inconvertible attribute gives false, 0, 0.0 or the shared empty string.
  // A returned string stays valid until the attribute is stored again.
  template <size_t N>
  bool getAttrBool(const char (&name)[N]) {
    return attrBool(name);
  }
  template <size_t N>
  int32_t getAttrInt(const char (&name)[N]) {
    return attrInt(name);
  }
  template <size_t N>
  double getAttrDouble(const char (&name)[N]) {
    return attrDouble(name);
  }
  template <size_t N>
  const CString& getAttrString(const char (&name)[N]) {
    return attrString(name);
  }
  // The "full-name" text; empty at a tree root.
  const CString& getFullName() { return attrString("full-name"); }
  // [any thread] The full name given when the object joined its tree. It
  // never changes, so other threads may read it while the main thread
  // changes the attribute map that holds "full-name".
  const CString& getFixedFullName() const { return fixedFullName; }
  // The text after the last '.' of the full name.
  CString getShortName();

  // --- state
  CObject* getParent() const { return parent; }
  CObject* getTreeRoot() const { return treeRoot; }
  const CArray<CObject*>& getChildren() const { return children; }
  const CString& getTag() const { return tag; }
  uint32_t getState() const { return state; }
  bool isReadOnly() const { return readOnly != 0; }
  CAttrMap& getAttributes() { return attributes; }
  CEventRegistry* getRegistry() const { return registry; }
  uint32_t getLocalId() const { return localId; }
  CObject* getTemplateOrigin() const { return templateOrigin; }
  void setPendingAttrMap(CAttrMap* map) { pendingAttrMap = map; }

protected:
  // Fields in this order; derived classes append theirs.
  CTreeMap<CString, CAttrSetter>* classAttrTable = nullptr; // shared, not owned
  CAttrMap attributes;
  CAttrValue* pendingSetters = nullptr; // values whose setters are queued, linked by pendingNext
  CArray<CObject*> children;            // owned through release()
  CObjectEventBridge* eventBridge = nullptr;
  CTreeMap<CString, CEventHandler>* classEventTable = nullptr; // shared, not owned
  uint32_t state = kStateConstructed;
  uint8_t readOnly = 0;
  CXmlTemplateData* templateData = nullptr; // only on a run-time template holder; owned
  CAttrMap* pendingAttrMap = nullptr;       // applied by init; not owned
  CObject* templateOrigin = nullptr;        // the holder this object was instantiated from
  // base name -> number -> child
  CTreeMap<CString, CTreeMap<int32_t, CObject*>> childrenByName;
  // sender full name -> event name -> handler bound
  CTreeMap<CString, CTreeMap<CString, CEventHandler>> listenMap;
  CEventRegistry* registry = nullptr; // shared by the tree, owned by its root
  CObject* parent = nullptr;
  CObject* treeRoot = nullptr;
  uint32_t localId = kNoLocalId;
  CString fixedFullName;
  CString tag;
  // run-time template holders made under this object, by the holder's full name
  CTreeMap<CString, CObject*> runtimeTemplates;
  pthread_t bridgeThread{};
  uint8_t usesParentBridge = 1;
  // objects bound to this object's attributes: watcher -> source -> target
  // attribute name (empty: every attribute under its own name)
  CTreeMap<CObject*, CTreeMap<CString, CString>> watchers;
  // objects to whose attributes this object is bound
  CTreeMap<CObject*, uint32_t> watched;

private:
  void attachClassTable(const CClassTable& table);
  // Registers the requested name in the children index and sets the child's
  // "full-name".
  void registerChildName(CObject* child, const CString& requested);
  void unregisterChildName(CObject* child);
  // The holder of the run-time template of that name visible from here.
  CObject* findTemplate(const CString& name);
  CObject* startOfPath(const CString& path, int32_t* position);

  bool attrBool(const char* name);
  int32_t attrInt(const char* name);
  double attrDouble(const char* name);
  const CString& attrString(const char* name);
  // Runs the setter machinery and tells the watchers after a value was stored.
  [[nodiscard]] CError* afterStore(const CString& name, CAttrValue& value, uint8_t immediate);

  // Ends every listen of this object, in the registry too.
  void dropListens();
  // Hooks filled in by later subsystems.
  // XML loading: the template body and the creator tag of its instances.
  const CString& templateCreatorTag() const;
  [[nodiscard]] CError* applyTemplateAttributes();
  [[nodiscard]] CError* createTemplateChildren();
  void freeTemplateData();
  // XML loading: the expansion of references in braces; changed is false
  // when the text holds none.
  [[nodiscard]] CError* expandAttrText(const CString& name, const CString& text, CString& expanded, bool& changed);
  // Reads the template origin's body at a fresh cursor.
  [[nodiscard]] CError* readTemplateBody(uint8_t skipAttributes, uint8_t skipChildren);
  // The value a reference names (resolveAttrReference); null when none.
  CAttrValue* findReferencedValue(const CString& reference, const CString& name, uint8_t ownOnly);
  // Records the binding of bindAttr; the bound value, null when none.
  CAttrValue* bindAttrValue(const CString& name, const CString& expression);
  // The source of a binding or scheme named by its first part.
  CObject* findLinkSource(const CString& first);
};

// The creator of class T for a creator table. Objects end only through
// release(), so T's destructor must not be public.
template <class T>
CObject* createObject() {
  static_assert(!std::is_destructible_v<T>, "keep the destructor protected: objects end through release()");
  return new T();
}

// The global shared root, read by every tree; set by application start-up.
extern CObject* g_sharedRoot;

} // namespace zel

// The typed lookup and creation templates declared above.
#include "Core/TypedLookup.h"
