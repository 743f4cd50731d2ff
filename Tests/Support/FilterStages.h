#pragma once
// Filter-generator fixtures: the product's shared data with its generators,
// generation from plain values, and the response of generated stages.

#include <complex>
#include <initializer_list>
#include <memory>
#include <string>

#include "Audio/Filters/CAudioFilterGen.h"
#include "Audio/Filters/CAudioFilterGenArray.h"
#include "Support/AppDataFolders.h"
#include "Support/DataSetLoad.h"
#include "Support/ObjectTree.h"

namespace zel::test {

// Registers the audio creator table once, then loads "SharedData.xml" (or the
// given data-set text) into a root that is the global shared root while the
// fixture lives. The settings stores the shared data names live in a
// temporary folder meanwhile.
class FilterData {
public:
  FilterData();
  explicit FilterData(const std::string& xml);
  // The generator or array at a path from the root; fails the test when absent.
  CAudioFilterGen* gen(const char* path);
  CAudioFilterGenArray* array(const char* path);
  CObject* root() const { return m_root.get(); }

private:
  AppDataFolders m_folders;
  RootObject m_root;
  SharedRootScope m_shared{m_root.get()};
};

// Generation inputs in the module's slot order: "freq", "gain", "bw".
class FilterParams {
public:
  FilterParams(double freq, double gain, double bw);
  // The map without the name, or with its slot moved past the values.
  void drop(const char* name);
  void moveOutOfRange(const char* name);
  const CTALVOFilterParams& get() const { return m_params; }

private:
  CTreeMap<CString, int32_t> m_map;
  double m_values[3];
  CTALVOFilterParams m_params;
};

// The stages a generator makes; freed with the list.
struct Stages {
  CArray<CTALVOFilterStage*> list;
  ~Stages() { freeFilterStages(list); }
  int32_t count() const { return list.count; }
  const CTALVOFilterStage& operator[](int32_t i) const { return *list[i]; }
};

// H(e^jw) of one stage and of a cascade.
std::complex<double> stageResponse(const CTALVOFilterStage& stage, double w);
std::complex<double> cascadeResponse(const Stages& stages, double w);
inline double decibels(std::complex<double> h) { return 20.0 * std::log10(std::abs(h)); }

} // namespace zel::test
