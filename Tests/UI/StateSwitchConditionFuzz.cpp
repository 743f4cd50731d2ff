// Feeds "if" texts to a state switch with two parameter bridges and a simple
// UI parameter: the first byte picks the default bridge and the simple
// value, the rest is the text (UTF-8). The parse may fail with any of its
// messages but must never crash; a parsed state is evaluated for several
// values of the simple UI parameter.

#include <cstdint>
#include <cstring>

#include "Core/CEventRegistry.h"
#include "Support/FuzzEditorSetUp.h"
#include "UI/CStateSwitch.h"
#include "UI/CUIParam.h"

using namespace zel;

namespace {

constexpr auto check = test::fuzzCheck;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 2048) return 0;
  static bool ready = (test::setUpFuzzEditorTables(), true);
  (void)ready;

  CObject* root = CObject::create();
  root->setupNew(new CEventRegistry());
  CObject* ui = test::addInitialised(root, "ui:ui-event-bridge", "ui", {});
  test::addInitialised(ui, "ui:param-bridge", "a-bridge", {});
  test::addInitialised(ui, "ui:param-bridge", "b-bridge", {});
  const uint8_t mode = data[0];
  auto* sw = dynamic_cast<CStateSwitch*>(test::addInitialised(
      ui, "ui:state-switch", "sw",
      {{"bridge", (mode & 1) ? "ui.a-bridge" : ""}, {"is-simple-value", (mode & 2) ? "true" : "false"}}));
  check(sw != nullptr);
  auto* simple = dynamic_cast<CUIParam*>(test::addInitialised(
      sw, "ui:ui-param", "simple",
      {{"is-simple-attr", "true"}, {"simple-min-value", "-8"}, {"simple-max-value", "8"}}));
  check(simple != nullptr);

  CString text;
  text.fromUTF8(data + 1, uint32_t(size - 1));
  CSwitchState state;
  if (CError* e = sw->buildExpression(text, &state)) {
    check(e->lines.count > 0);
    delete e;
  } else {
    check(state.groups.count > 0);
    for (int32_t i = 0; i <= 16; i += 1 + (mode >> 4)) {
      check(simple->setSimpleValue(i / 16.0) == nullptr);
      (void)sw->evaluateState(&state);
    }
  }
  root->release();
  return 0;
}
