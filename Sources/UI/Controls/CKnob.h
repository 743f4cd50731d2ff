#pragma once
// "ui:knob": the rotary control. It shows one element of its UI parameter
// "ui-param" as a stack of image-set images picked by the normalised value
// and tinted through its colour slots, and turns it through its child
// controller ".ui-param-controller": relative drags in the inner circle,
// radial (absolute) drags in the ring with the global "radial-knob-mode",
// a double-click resets, the wheel steps. Knobs named by "linked-knob"
// follow its gestures by the display difference of the selected group, in
// the same undo record.
//
// Feedback: a 0.15 s hover glow on the window's "render" (listened to only
// while it fades), value labels while hovered, minimum and maximum captions
// from "knob-path-label-values", a zero mark for bipolar parameters.
//
// Image layouts, from the set's range names: toothed ("KnobTeeth"),
// layered ("BG"), else plain (the current range).
//
// Frames: the items below the first one that moves with the value (the
// body, hairlines, hover glow) are kept drawn over the knob's underlay in
// each sector, so that a turn copies them and draws only what moves. They
// are drawn again when what they are made of changes (layers, places,
// opacities, colours, scale, disabled state), and drawn directly while the
// knob is faded or cross-fading.
//
// [main thread] Everything but draw, which may run on a paint worker and
// only blits what isDrawable prepared.

#include <cstdint>
#include <memory>
#include <vector>

#include "Core/CArray.h"
#include "Core/CTarget.h"
#include "Other/CShadeRamp.h"
#include "UI/CPreparedImage.h"
#include "UI/CUIParamUpdateHandler.h"
#include "UI/CView.h"
#include "UI/Controls/CDragGesture.h"

namespace zel {

class CColorSwatch;
class CGlobalSettings;
class CKnobLabels;
class CMultiChangeDisplay;
class CUIParam;
class CUIParamController;
class CValueList;

// The displayed element's values across audio groups, in display units of
// component 0.
struct CKnobValueSet {
  CArray<int32_t> distinctGroups;
  CArray<int32_t> groups; // one per value
  CArray<double> values;

  void clear() { distinctGroups.count = groups.count = values.count = 0; }
  void copyFrom(const CKnobValueSet& other);
};

// One queued image of the draw list.
struct CKnobDrawItem {
  int32_t x = 0;
  int32_t y = 0;
  int32_t image = 0; // index in the image set
  int32_t layer = 0; // layer of that image
  double opacity = 1.0;
  CPreparedImage prepared; // one blit
  const void* layerData = nullptr;    // the image layer, compared only
  const CShadeRamp* colour = nullptr; // the tint asked for
};

class CKnob : public CView, public CUIParamUpdateHandler {
public:
  enum Layout : int32_t { kPlain = 1, kLayered = 2, kToothed = 4 };
  enum Gesture : int32_t { kNone = 0, kRelative = 1, kRadial = 2 };
  // The image ranges, in field order.
  enum Range : int32_t {
    kBase,
    kIndicator,
    kLED,
    kColor,
    kColorHover,
    kHairlines,
    kHairlineZero,
    kKnobPointer,
    kKnobLight,
    kKnobTeeth,
    kKnobStatic,
    kKnobStaticColor,
    kRangeCount
  };
  struct RangeBounds {
    int32_t first = 0;
    int32_t last = -1;
  };

  static CObject* create();
  static void registerHandlers(CClassTable& table);

  [[nodiscard]] CError* init() override;
  [[nodiscard]] CError* initChilds() override;

  // Builds the linked knobs; a disabled knob loses its hover. The other
  // pointer events go to the drag gesture.
  [[nodiscard]] CError* onMouseEnter() override;

  [[nodiscard]] CError* handleViewAreaUpdate(const CViewAreaRect& total, const CViewAreaRect& clip) override;
  void draw(CSectorMap::CSector& sector) override;
  bool isDrawable() override;
  // Straight to the screen with a current kept part holding the draw
  // rectangle: draw copies it first.
  bool coversUnderlay(CSectorMap::CSector& sector) override;

  // ---- update handler (free use)
  // Keeps the child named "ui-param".
  void attachUIParam(CUIParam* param) override;
  void onUIParamActivated(CUIParam* param) override;
  void onUIParamDeactivated(CUIParam* param) override;
  [[nodiscard]] CError* updateFromUIParam(CUIParam* param, int32_t first, int32_t count) override;

  [[nodiscard]] virtual CError* attrElement(CAttrValue& value);
  // Moves the value by "delta" display units; a positive delta lowers it.
  [[nodiscard]] virtual CError* onAdjustValue(CAttrMap& args);
  [[nodiscard]] virtual CError* onKnobLabelValuesChange();
  [[nodiscard]] virtual CError* onReadoutEnter();
  [[nodiscard]] virtual CError* onReadoutExit();
  [[nodiscard]] virtual CError* onWindowRender();

  // ---- operations
  [[nodiscard]] CError* updateDisabled();
  bool isEnabledChain() const { return !isDisabledInTree(); }
  void collectValues(CKnobValueSet& set, bool singleGroup);
  void applyValues(const CKnobValueSet& set, bool inGesture);
  void beginInteraction(bool inner, bool doubleClick, bool allGroups, CKnob* master, bool axisOverride, bool vertical,
                        double x, double y);
  void endInteraction();
  void setLinkedActive(bool enable, bool doubleClick, bool allGroups, double x, double y);
  double getSnapshotDelta();
  void applySnapshotDelta(double d);
  [[nodiscard]] CError* showMultiChange(bool show);
  [[nodiscard]] CError* updateMultiChangeItems();
  void buildLinkedKnobs();
  // The radial value of a pointer position (view pixels).
  double radialValue(double x, double y) const;
  RangeBounds findRangeBounds(const CString& name) const;
  void buildPointerRamp(double r, double g, double b);
  CUIParam* getParam() const { return param; }
  CUIParamController* getController() const { return controller; }

  // ---- pure rules, public for the tests
  // frame(range, t): -1 when the range is empty.
  static int32_t frameOf(const RangeBounds& range, double t);
  // The teeth image: the floor remainder keeps it inside the range; -1
  // for an empty range.
  static int32_t teethIndex(const RangeBounds& teeth, const RangeBounds& pointer, double value);
  // The zero mark's offset from the draw point on the outer radius; false
  // when there is none (no zero inside [0.05, 0.95] away from the middle,
  // or a flat or broken display range).
  static bool zeroMarkOffset(double lo, double hi, double outerRadius, int32_t& dx, int32_t& dy);
  // The radial mapping of an angle in turns over the travel zone.
  static double radialFromAngle(double a, double zoneStart, double zoneEnd);

  // ---- fields
  double centerX = 0.0, centerY = 0.0; // fractions
  int32_t gesture = kNone;
  CTarget<CColorSwatch*> colorSwatch;
  int32_t colorIndex = 0;
  double value = -1.0;
  int32_t drawX = 0, drawY = 0;
  int32_t zeroX = 0, zeroY = 0;
  double pixelCenterX = 0.0, pixelCenterY = 0.0, innerRadiusPx = 0.0, outerRadiusPx = 0.0;
  RangeBounds ranges[kRangeCount];
  CKnobValueSet snapshot;
  double gestureLeft = 0.0, gestureTop = 0.0;
  std::vector<std::unique_ptr<CKnobDrawItem>> drawList; // storage reused across paints
  int32_t drawCount = 0;
  // The leading items that do not move with the value, and the version of
  // what they are drawn from (it counts up when that changes).
  int32_t staticCount = 0;
  uint64_t staticVersion = 0;
  int32_t layout = kPlain;
  int32_t element = 0;
  CTarget<CGlobalSettings*> globalSettings;
  double glowLevel = 0.0, glowStart = -1.0;
  bool glowTarget = false;
  double innerRadius = 0.0;
  bool ctrlAtPress = false;
  bool hovered = false;
  bool glowAnimating = false;
  bool knobLabels = false;
  bool labelsShown = false;
  bool linkInversed = false;
  bool readoutHover = false;
  bool levelMeterAxis = false;
  bool usePointerColor = false;
  bool linkedActive = false;
  bool renderSubscribed = false;
  CTarget<CView*> minCaption;
  CTarget<CView*> maxCaption;
  CTarget<CValueList*> labelValues;
  CKnobLabels* labels = nullptr; // the child "knob-labels" while shown
  CShadeRamp pointerRamp;
  int32_t paletteRampVersion = -1;
  std::vector<std::unique_ptr<CTarget<CKnob*>>> linkedKnobs;
  CTarget<CMultiChangeDisplay*> multiChangeDisplay;
  double outerRadius = 0.0;
  CUIParam* param = nullptr;                // not owned
  CUIParamController* controller = nullptr; // a child
  double zoneStart = 0.0, zoneEnd = 0.0;

protected:
  ~CKnob() override;

private:
  [[nodiscard]] CError* updateHoverGlow();
  void updateRenderSubscription();
  [[nodiscard]] CError* updateKnobLabels();
  bool isHit(double x, double y, double radius) const;
  bool allGroupsAllowed(CAttrMap& args);
  // The start of the current image-set range.
  int32_t rangeBase();
  void addItem(int32_t image, int32_t layer, int32_t slot, int32_t x, int32_t y, double opacity);
  void addItem(int32_t image, int32_t x, int32_t y) { addItem(image, 0, -1, x, y, 1.0); }
  void setSlot(int32_t slot, const CString& name);
  // Counts staticVersion up when the static items' inputs changed.
  void updateStaticVersion();
  // [any thread] The static items over the underlay's pixels into its kept
  // part (the worker owns the sector).
  void keepStaticPart(CSectorMap::CSector& sector, CSectorMap::CSector::CUnderlay& under);
  // [any thread] The underlay the static items are kept over: the knob has
  // static items and its underlay holds the draw rectangle; null otherwise.
  CSectorMap::CSector::CUnderlay* keptUnderlay(CSectorMap::CSector& sector) const;
  // [any thread] The underlay's kept part holds the current static items.
  bool keptPartCurrent(const CSectorMap::CSector::CUnderlay& under) const;

  std::vector<uint8_t> staticKey;

  // The knob's steps of its drag gesture.
  class DragSteps;
  static std::unique_ptr<CDragGesture> makeDragSteps(CKnob& knob);
  std::unique_ptr<CDragGesture> dragGesture = makeDragSteps(*this);
  friend class CDragGesture;
};

} // namespace zel
