#include "Support/TestParamUndo.h"

#include <gtest/gtest.h>

#include "Audio/CAudioParamCollector.h"
#include "Support/ObjectTree.h"

namespace zel::test {

CError* TestParamUndo::init() {
  if (CError* e = CAudioParamUndo::init()) return e;
  CAudioParamCollector* collector = nullptr;
  if (CError* e = findObjectByAttr<CAudioParamCollector>(&collector, CString("param-collector"), true)) return e;
  setCollector(collector);
  return nullptr;
}

const CCreatorRecord g_testUndoCreatorTable[] = {
    {"test:param-undo", &createObject<TestParamUndo>, &CObject::registerHandlers},
    {"", nullptr, nullptr},
};

TestParamUndo* addTestUndo(CObject* parent, const char* name, const char* collectorPath, const char* countMax) {
  registerOnce(g_testUndoCreatorTable);
  CObject* object = nullptr;
  EXPECT_EQ(takeAllLines(parent->addChild(&object, CString("test:param-undo"), CString(name), 0)), "");
  setText(object, "param-collector", collectorPath);
  if (countMax) setText(object, "undo-count-max", countMax);
  EXPECT_EQ(takeAllLines(object->init()), "");
  return dynamic_cast<TestParamUndo*>(object);
}

} // namespace zel::test
