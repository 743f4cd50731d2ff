#include "Support/AudioParamInfoText.h"

#include <sstream>

#include "Support/ObjectTree.h"

namespace zel::test {

namespace {

std::string number(double v) {
  std::ostringstream s;
  s.precision(15);
  s << v;
  return s.str();
}

} // namespace

std::string describeInfo(const CAudioParamInfo& info) {
  std::ostringstream s;
  s << text(info.getName()) << " size=" << info.getElementSize() << " type=" << info.getDataType() << " flags="
    << (info.isSingleGroup() ? 'G' : '-') << (info.isSingleElement() ? 'E' : '-') << (info.isGlobal() ? 'g' : '-')
    << (info.isStorable() ? 's' : '-') << (info.isPersistent() ? 'p' : '-') << " visual=" << text(info.getVisualName())
    << " registry=" << text(info.getRegistryPath()) << " cvt=";
  for (int32_t k = 0; k < info.getConverterPaths().count; ++k)
    s << (k ? "," : "") << text(*info.getConverterPaths()[k]);
  s << " range=";
  for (int32_t k = 0; k < info.getMinimums().count; ++k)
    s << (k ? "," : "") << number(info.getMinimum(k)) << ".." << number(info.getMaximum(k));
  s << " states=";
  for (int32_t i = 0; i < info.getStateNames().count; ++i)
    s << (i ? "," : "") << text(*info.getStateNames()[i]) << "/" << text(*info.getShortStateNames()[i]);
  s << " switches=";
  for (int32_t i = 0; i < info.getSwitchValues().count; ++i)
    s << (i ? "," : "") << number(info.getSwitchValues()[i]) << ":" << text(*info.getSwitchNames()[i]);
  s << " defaults=";
  const CAudioParamStorage& d = info.getDefaults();
  const int32_t size = info.getElementSize();
  for (int32_t g = 0; g < d.getGroupCount(); ++g) {
    if (g) s << "|";
    for (int32_t e = 0; e < d.getElementCount(g); ++e) {
      if (e) s << ",";
      for (int32_t k = 0; k < size; ++k) {
        const double v = d.getValue(g, e, k);
        if (k) s << " ";
        if (info.getFormat().holdsItems())
          s << '"' << text(d.data.getString(int32_t(v))) << '"';
        else
          s << number(v);
      }
    }
  }
  if (d.defaults.count != (d.getGroupCount() ? d.getElementCount(0) * size : 0)) s << " (defaults differ from group 0)";
  return s.str();
}

} // namespace zel::test
