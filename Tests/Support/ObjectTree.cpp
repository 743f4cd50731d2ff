/*
 * Creates, fills and releases object trees for tests, and turns framework errors into text that
 * can be compared with an empty string. Registration is remembered in function statics, so
 * fixtures can ask for it repeatedly.
 */
#include "Support/ObjectTree.h"

#include <gtest/gtest.h>

#include <set>

namespace zel::test {

void ensureCoreCreators() {
  static const bool registered = [] {
    CObject::registerHandlers(g_objectClassTable);
    return true;
  }();
  (void)registered;
  registerOnce(g_coreCreatorTable);
}

void registerOnce(const CCreatorRecord* table) {
  static std::set<const CCreatorRecord*> registered;
  // Tables are told apart by address, so a second pass with the same pointer does nothing.
  if (!registered.insert(table).second) return;
  EXPECT_EQ(takeAllLines(registerCreatorTable(table)), "");
}

RootObject::RootObject(CEventRegistry* registry, CObjectCreator creator) : m_root(creator()) {
  ensureCoreCreators();
  m_root->setupNew(registry);
}

RootObject::~RootObject() {
  // The pointer is null after forget, which prevents a second release.
  if (m_root) m_root->release();
}

CObject* RootObject::add(const char* name, CObject* parent, const char* tag) {
  CObject* child = nullptr;
  CError* e = (parent ? parent : m_root)->addChild(&child, CString(tag), CString(name), 0);
  EXPECT_EQ(takeAllLines(e), "");
  return child;
}

void setText(CObject* object, const char* name, const char* value) {
  EXPECT_EQ(takeAllLines(object->setAttribute(CString(name), CString(value), 1)), "") << name << "=" << value;
}

std::string text(const CString& s) {
  // The named buffer keeps the bytes alive until the returned string has copied them.
  CByteBuffer utf8 = s.toUTF8();
  return reinterpret_cast<const char*>(utf8.getData());
}

std::string takeAllLines(CError* e) {
  CString out;
  takeErrorText(e, out, true);
  return text(out);
}

} // namespace zel::test
