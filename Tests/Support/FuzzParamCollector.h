#pragma once
// The parameter side of one instance for the fuzz targets and benchmarks,
// which link none of the test support: a root holding an "audio:audio-env"
// and an "audio:param-collector" whose "env" names it, both initialised.
// Header-only; any error ends the run. A process whose creator tables are
// registered already (a benchmark that started the product) says so: a tag
// registered twice is an error.

#include "Audio/CAudioEnv.h"
#include "Audio/CAudioParamCollector.h"
#include "AudioCreatorTable.h"
#include "Core/CCreatorTable.h"
#include "Core/CObject.h"
#include "Support/FuzzObjects.h"

namespace zel::test {

struct FuzzParamCollector {
  CObject* root = nullptr;
  CAudioEnv* env = nullptr;
  CAudioParamCollector* collector = nullptr;

  enum class Tables { kRegister, kRegistered };

  explicit FuzzParamCollector(Tables tables = Tables::kRegister) {
    if (tables == Tables::kRegister) {
      CObject::registerHandlers(g_objectClassTable);
      endOnError(registerCreatorTable(g_coreCreatorTable));
      endOnError(registerCreatorTable(g_audioCreatorTable));
    }
    root = CObject::create();
    root->setupNew(nullptr);
    CObject *envObject = nullptr, *collectorObject = nullptr;
    endOnError(root->addChild(&envObject, CString("audio:audio-env"), CString("audio-env"), 0));
    endOnError(root->addChild(&collectorObject, CString("audio:param-collector"), CString("param-collector"), 0));
    endOnError(collectorObject->setAttribute(CString("env"), CString("^audio-env"), 1));
    endOnError(envObject->init());
    endOnError(collectorObject->init());
    env = dynamic_cast<CAudioEnv*>(envObject);
    collector = dynamic_cast<CAudioParamCollector*>(collectorObject);
  }
  // Released before the pools are: a value block grown past the pool sizes
  // lives in a large block that only the released tree gives back.
  ~FuzzParamCollector() { root->release(); }
  FuzzParamCollector(const FuzzParamCollector&) = delete;
  FuzzParamCollector& operator=(const FuzzParamCollector&) = delete;
};

} // namespace zel::test
