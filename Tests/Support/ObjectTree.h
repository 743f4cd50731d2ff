#pragma once
// Object-tree fixtures: a root that releases its whole tree when the test
// ends, children added by tag and name, and the text of strings and errors.

#include <string>

#include "Core/CCreatorTable.h"
#include "Core/CError.h"
#include "Core/CObject.h"
#include "ErrorLines.h"

namespace zel::test {

// Registers the framework's plain tags and the plain class's handlers once per
// process, as start-up does.
void ensureCoreCreators();
// Registers a creator table the first time it is passed; the registry lives
// as long as the process.
void registerOnce(const CCreatorRecord* table);

class RootObject {
public:
  explicit RootObject(CEventRegistry* registry = nullptr, CObjectCreator creator = &CObject::create);
  ~RootObject();
  RootObject(const RootObject&) = delete;
  RootObject& operator=(const RootObject&) = delete;

  CObject* get() const { return m_root; }
  // The test released the root itself: nothing is left to release.
  void forget() { m_root = nullptr; }
  CObject* operator->() const { return m_root; }
  // A child of parent (the root by default); fails the test on an error.
  CObject* add(const char* name, CObject* parent = nullptr, const char* tag = "core:object");

private:
  CObject* m_root;
};

// Stores text as the object's attribute at once (expanded, setter called);
// fails the test on an error.
void setText(CObject* object, const char* name, const char* value);

// UTF-8 of a string of either width.
std::string text(const CString& s);
// Every line of an error; the error is deleted.
std::string takeAllLines(CError* e);

} // namespace zel::test
