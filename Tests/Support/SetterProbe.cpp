#include "Support/SetterProbe.h"

#include "Core/CCreatorTable.h"
#include "Support/ObjectTree.h"

namespace zel::test {

namespace {

const CCreatorRecord kTable[] = {
    {"test:setter-probe", &createObject<CSetterProbe>, &CSetterProbe::registerHandlers},
    {"", nullptr, nullptr},
};

} // namespace

void CSetterProbe::registerHandlers(CClassTable& table) {
  CObject::registerHandlers(table);
  ZEL_ATTR_HANDLER(table, "fails", CSetterProbe, attrFails);
  ZEL_ATTR_HANDLER(table, "level", CSetterProbe, attrLevel);
  ZEL_ATTR_HANDLER(table, "other", CSetterProbe, attrOther);
}

void CSetterProbe::registerTag() { registerOnce(kTable); }

std::vector<std::string>& CSetterProbe::log() {
  static std::vector<std::string> shared;
  return shared;
}

CError* CSetterProbe::attrFails(CAttrValue&) {
  calls.push_back("fails");
  return ZEL_ERROR(nullptr, getFullName(), "@zelstr_test_attrFails Setter failed.");
}

CError* CSetterProbe::record(const char* attribute, CAttrValue& value) {
  const std::string v = text(value.getString());
  calls.push_back(std::string(attribute) + "=" + v);
  log().push_back(text(getShortName()) + "=" + v);
  if (v == "bad") return ZEL_ERROR(nullptr, getFullName(), "@zelstr_test_record Refused.");
  return nullptr;
}

} // namespace zel::test
