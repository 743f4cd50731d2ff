#pragma once
// "ui:ui-param-controller": the gesture engine of the controls that change a
// parameter by pointer or wheel (knob, readout, slider). A view that draws
// nothing, a child of the control it serves, it finds its CUIParam through
// "ui-param" and turns the control's calls into normalised changes of
// component c (1 for a two-component parameter, else 0) of one or more
// elements:
// - drags: scale (around a reference value), shift (by the pointer's
//   distance) or absolute (values the caller sets); every change of one drag
//   goes into one edit and one record of the combined change;
// - a wheel step and a one-shot scaling, each a record of the UI parameter;
// - a reset to the defaults.
// While the multi-change display is shown, each change is applied as the
// same difference to the element in every other active audio group (the
// value list "active-audio-groups" names them). With "update-fps" above 0
// the values of a drag are queued and written by the child "update-timer".
//
// Partners ("ui-param", "ui-param-count", "control-surface") are looked up
// at the first operation that needs them and kept; a failed lookup is
// printed and tried again next time. Without a UI parameter every operation
// does nothing. Without an interface client at init the drag's edit makes
// the UI parameter's own record; without "ui.global-settings" the drag and
// wheel precisions are 0.05 and 0.2.
//
// Element ranges: a first element or count of -1 means all elements, whose
// number is the count parameter's plain value rounded half away from zero,
// else the UI parameter's element count.
//
// [main thread] Everything.

#include <cstdint>

#include "Core/CArray.h"
#include "Core/CTarget.h"
#include "Core/CTreeMap.h"
#include "UI/CDragInfo.h"
#include "UI/CUIParamChangeCombiner.h"
#include "UI/CView.h"

namespace zel {

class CAudioInterfaceClient;
class CControlSurfaceExtern;
class CGlobalSettings;
class CUIParam;

class CUIParamController : public CView {
public:
  enum DragMode : int32_t {
    kScale = 0,    // around the reference value
    kShift = 1,    // by the drag distance
    kAbsolute = 2, // values from setDragValue; the pointer is not followed
  };

  CUIParamController() = default;

  static CObject* create();
  // CView's table, then "update-fps" and the events "advance-scale",
  // "advance-shift", "finish-scale", "finish-shift", "scale", "start-scale",
  // "start-shift" and "update-timer".
  static void registerHandlers(CClassTable& table);

  // CView's init; reads the options and binds the forced master, the global
  // settings and the interface client, whose first combined record it opens.
  [[nodiscard]] CError* init() override;
  // Drops the combined change's open record, so none outlives the editor.
  void unlinkAll() override;

  // ---- class table
  // Ignored while a control surface is bound (its rate applies).
  [[nodiscard]] virtual CError* attrUpdateFps(CAttrValue& value);
  [[nodiscard]] virtual CError* onAdvanceScale(CAttrMap& args);
  [[nodiscard]] virtual CError* onAdvanceShift(CAttrMap& args);
  [[nodiscard]] virtual CError* onFinishScale();
  [[nodiscard]] virtual CError* onFinishShift();
  [[nodiscard]] virtual CError* onScale(CAttrMap& args);
  [[nodiscard]] virtual CError* onStartScale(CAttrMap& args);
  [[nodiscard]] virtual CError* onStartShift(CAttrMap& args);
  [[nodiscard]] virtual CError* onUpdateTimer();

  // ---- operations of the controls
  // Starts a gesture over the range. master: the controller whose drag this
  // one follows (null: the forced master, if any); the axis is the explicit
  // one when asked, else "is-vertical".
  void beginDrag(DragMode mode, int32_t first, int32_t count, CUIParamController* master, bool useExplicitAxis,
                 bool explicitVertical);
  // Applies the pointer's movement (scale and shift modes).
  void moveDrag(bool fine, bool invert, bool limit);
  // Absolute mode: every gesture element to value.
  void setDragValue(double value);
  // Ends the gesture, its edit and its combined record.
  void endDrag();
  // One wheel step on [first, first + count), its own record (steps on one
  // element merge); nothing while an edit is open.
  void applyWheel(int32_t first, int32_t count, bool fine, double delta);
  void resetToDefault(int32_t first, int32_t count);
  // Scales the range around the reference value, one record; a factor that
  // is not finite changes nothing.
  void setScale(int32_t first, int32_t count, double factor);
  // Component c of the element (absolute offset) to value, mirrored by the
  // same difference into the other active groups.
  void setElementValue(uint32_t element, double value);
  // While an edit is open, a linked control's UI parameter joins the record.
  void addToCombinedChange(CUIParam* param);
  // Set by the multi-change display as it shows and hides itself.
  void setMultiChangeShown(bool shown) { multiChangeShown = shown; }

  // ---- queries
  int32_t getElementCount();
  double getElementValue(int32_t element);
  double getElementPlainValue(int32_t element);

  // Starts, retunes or stops the update timer (r < 1 stops it).
  [[nodiscard]] CError* setUpdateFps(int32_t rate);

  // ---- fields
  double referenceValue = 0.0;
  DragMode dragMode = kScale;
  CControlSurfaceExtern* controlSurface = nullptr; // not owned
  // Element -> queued normalised value, applied in ascending order.
  CTreeMap<int32_t, double> queuedValues;
  CDragInfo drag;
  CArray<double> startValues;
  int32_t firstElement = 0;
  CTarget<CUIParamController*> forcedMaster;
  CTarget<CGlobalSettings*> globalSettings;
  CTarget<CAudioInterfaceClient*> interfaceClient;
  bool axisZero = false;
  bool editOpen = false;
  bool gestureActive = false;
  bool pointerTracking = false;
  bool multiChangeShown = false;
  bool minMaxEnabled = false;
  bool secondComponent = false;
  bool firstElementReset = false;
  bool vertical = false;
  // The combined change has a client (begun at init, until unlinked).
  bool combining = false;
  CUIParamController* master = nullptr; // not owned
  CArray<int32_t> activeGroups;
  CUIParamChangeCombiner combinedChange;
  CObject* scaleReadout = nullptr;  // not owned
  double sensitivity = 1.0;
  CUIParam* uiParam = nullptr;      // not owned
  CUIParam* countParam = nullptr;   // not owned
  CObject* updateTimer = nullptr;   // the child "update-timer"

protected:
  ~CUIParamController() override = default;

private:
  void bindPartners();
  // The element count of the range rules, partners as bound.
  int32_t elementCount();
  void openEdit();
  double getReferenceValue();
  void updateActiveGroups();
  // -1 in either means every element.
  void resolveRange(int32_t& first, int32_t& count);
  int32_t component() const { return secondComponent ? 1 : 0; }
  double componentValue(int32_t element, int32_t group = -1);
  // The UI parameter is active with a bridge whose first converter is discrete.
  bool isStepped();
  const CArray<int32_t>* groupList() const { return activeGroups.count ? &activeGroups : nullptr; }
  double dragPrecision();
  double wheelPrecision();
  double finePrecision();
};

} // namespace zel
