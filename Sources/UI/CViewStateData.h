#pragma once
// The per-view record behind view states and view commands: the commands
// bound to each event name, the active states, the state definitions and
// the defaults they replace, and the running cross-fade and value morphs.
// A view creates it when it first needs it and owns it.
//
// [main thread] The paint pass reads the appearances and the morph position
// only while the main thread waits for the pass.

#include "Core/CArray.h"
#include "Core/CAttrValue.h"
#include "Core/CString.h"
#include "Core/CTreeMap.h"
#include "UI/CViewAppearance.h"
#include "UI/CViewValueMorph.h"

namespace zel {

class CViewCommand;
class CViewState;

struct CViewStateData {
  // Event name -> commands in registration order, no duplicates; not owned.
  CTreeMap<CString, CArray<CViewCommand*>> commands;
  CTreeSet<CString> activeStates;
  CViewAppearance baseAppearance;
  // The view's own values of the attributes some definition sets.
  CAttrMap defaults;
  bool appearanceMorphActive = false;
  bool valueMorphsPending = false;
  CViewAppearance fromAppearance;
  double morphPosition = 0.0;
  CViewAppearance toAppearance;
  CViewAppearance nextAppearance;
  double morphDuration = 0.0;
  double morphStart = 0.0;
  double morphEnd = 0.0;
  CViewValueMorph opacityMorph;
  CViewValueMorph widthMorph;
  CViewValueMorph heightMorph;
  // State name -> definition; not owned.
  CTreeMap<CString, CViewState*> stateDefinitions;
};

} // namespace zel
