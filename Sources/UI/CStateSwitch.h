#pragma once
// "ui:state-switch": turns parameter values into attribute changes of other
// objects. Its states are declared by "ui:state-data" objects anywhere below
// it: "if" (a condition on UI parameter values), "state-target" (paths of
// the objects written), "state-attrs" (names of that object's own attributes
// whose values, captured at set-up, are written) and "state-tag" (a run-time
// template that replaces the switch's "target" objects). Objects with an
// empty "if" merge into the default state.
//
// Whenever a UI parameter its conditions read changes, every conditional
// state is evaluated and the matching ones are applied in order (a later one
// wins); with none matching, the default state is applied. Nothing is undone
// when a state stops matching: the data pairs each state with a default one
// that writes the opposite values.
//
// Condition grammar: groups joined by '|', each of conditions joined by '&';
// a condition is "bridge[=]=values", "bridge[k]=values" (element offset k),
// "bridge!=values" or "bridge=!values" (none of them), or "values" alone for
// the default bridge ("bridge", or "*simple-value*" with "is-simple-value"
// for a UI parameter child without a bridge). Values are blank-separated
// integers (decimal, or hexadecimal after "0x", "#" or "$"). Bridges named by
// a relative path are keyed by their full name, so that every condition on
// one bridge reads the same UI parameter.
//
// Its UI parameters are its children: declared in the data, or created for
// every bridge a condition names ("ui-param-dynamic", with the switch's
// "element" and "group-selector").
//
// [main thread] Everything.

#include <cstdint>

#include "Core/CArray.h"
#include "Core/CObject.h"
#include "Core/CTarget.h"
#include "Core/CTreeMap.h"
#include "UI/CSwitchState.h"
#include "UI/CUIParamUpdateHandler.h"

namespace zel {

class CStateSwitch : public CObject, public CUIParamUpdateHandler {
public:
  // The key of the UI parameter child without a bridge.
  static constexpr const char* kSimpleValue = "*simple-value*";

  CStateSwitch() = default;

  static CObject* create();
  // CObject's entries only.
  static void registerHandlers(CClassTable& table);

  // Binds the targets, registers the states and applies the first one.
  [[nodiscard]] CError* initChilds() override;

  // Registers every "ui:state-data" object of the subtree, depth first.
  [[nodiscard]] CError* registerState(CObject* object);
  // Parses an "if" text into the state's groups, binding a UI parameter
  // for each condition. The first failure ends the parse; what was appended
  // stays.
  [[nodiscard]] CError* buildExpression(const CString& text, CSwitchState* state);
  // Makes sure a UI parameter serves the condition's bridge; the condition
  // is re-keyed by the bridge's full name.
  [[nodiscard]] CError* bindConditionParam(CSwitchCondition* condition);
  // Whether any group of the state holds.
  bool evaluateState(CSwitchState* state);
  // Applies the matching states, or the default one. Without force nothing
  // happens before the switch is loaded.
  [[nodiscard]] CError* updateStates(bool force);
  [[nodiscard]] CError* applyState(CSwitchState* state);
  // Replaces the targets by instances of the template; nothing when the tag
  // is the current one.
  [[nodiscard]] CError* applyStateTag(const CString& tag);

  // CUIParamUpdateHandler in free use.
  void attachUIParam(CUIParam* param) override;
  [[nodiscard]] CError* updateFromUIParam(CUIParam* param, int32_t first, int32_t count) override;

  const CArray<CSwitchState*>& getStates() const { return states; }
  const CSwitchState& getDefaultState() const { return defaultState; }
  const CString& getCurrentTag() const { return currentTag; }
  bool isLoaded() const { return loaded; }

protected:
  ~CStateSwitch() override;

private:
  // The first error of one condition text's parse.
  [[nodiscard]] CError* parseCondition(const CString& text, CSwitchConditionGroup* group);

  CString defaultBridge;
  CSwitchState defaultState;
  CString currentTag;
  CArray<CSwitchState*> states;            // owned
  CArray<CTarget<CObject*>*> targets;      // owned
  CTreeMap<CString, CUIParam*> uiParams;   // children, not owned
  // initChilds has returned: changes reported before then are not applied.
  bool loaded = false;
};

} // namespace zel
