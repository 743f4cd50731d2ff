#pragma once
// "test:setter-probe": an object whose setters record what they are given.
// "level" and "other" record "<attribute>=<value>" in the object's own calls
// and "<short name>=<value>" in the log shared by every probe; the value
// "bad" makes them fail with "Refused.". "fails" records "fails" and always
// fails with "Setter failed.".

#include <string>
#include <vector>

#include "Core/CClassTable.h"
#include "Core/CObject.h"

namespace zel::test {

class CSetterProbe : public CObject {
public:
  static void registerHandlers(CClassTable& table);
  // Registers the tag once per process.
  static void registerTag();
  // The shared log, oldest first.
  static std::vector<std::string>& log();

  [[nodiscard]] CError* attrLevel(CAttrValue& value) { return record("level", value); }
  [[nodiscard]] CError* attrOther(CAttrValue& value) { return record("other", value); }
  [[nodiscard]] CError* attrFails(CAttrValue& value);

  std::vector<std::string> calls;

protected:
  ~CSetterProbe() override = default;

private:
  [[nodiscard]] CError* record(const char* attribute, CAttrValue& value);
};

} // namespace zel::test
