#include "Support/FilterStages.h"

#include <gtest/gtest.h>

#include "AudioCreatorTable.h"
#include "Core/TypedLookup.h"
#include "Support/AudioDataSet.h"

namespace zel::test {

FilterData::FilterData() {
  m_folders.local();
  EXPECT_EQ(takeAllLines(loadProductSharedData(m_root.get())), "");
}

FilterData::FilterData(const std::string& xml) {
  registerOnce(g_audioCreatorTable);
  EXPECT_EQ(takeAllLines(loadBytes(m_root.get(), compileText(xml), false)), "");
}

CAudioFilterGen* FilterData::gen(const char* path) {
  CAudioFilterGen* found = nullptr;
  EXPECT_EQ(takeAllLines(m_root->findObjectChecked(&found, CString(path))), "");
  return found;
}

CAudioFilterGenArray* FilterData::array(const char* path) {
  CAudioFilterGenArray* found = nullptr;
  EXPECT_EQ(takeAllLines(m_root->findObjectChecked(&found, CString(path))), "");
  return found;
}

FilterParams::FilterParams(double freq, double gain, double bw) : m_values{freq, gain, bw} {
  const char* names[] = {"freq", "gain", "bw"};
  for (int32_t i = 0; i < 3; ++i) m_map.findOrInsert(names[i])->value = i;
  m_params.map = &m_map;
  m_params.count = 3;
  m_params.values = m_values;
}

void FilterParams::drop(const char* name) { m_map.eraseByKey(name); }
void FilterParams::moveOutOfRange(const char* name) { m_map.findOrInsert(name)->value = 3; }

std::complex<double> stageResponse(const CTALVOFilterStage& stage, double w) {
  const std::complex<double> zInverse = std::polar(1.0, -w);
  std::complex<double> num = 0.0, den = 1.0, power = 1.0;
  for (double b : stage.numerator) {
    num += b * power;
    power *= zInverse;
  }
  power = zInverse;
  for (double a : stage.denominator) {
    den += a * power;
    power *= zInverse;
  }
  return num / den;
}

std::complex<double> cascadeResponse(const Stages& stages, double w) {
  std::complex<double> h = 1.0;
  for (int32_t i = 0; i < stages.count(); ++i) h *= stageResponse(stages[i], w);
  return h;
}

} // namespace zel::test
