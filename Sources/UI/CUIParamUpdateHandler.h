#pragma once
// The mix-in of every object that UI parameters drive (controls, state
// switches, value lists, group selectors, the palette): a CUIParam child
// finds its parent through it, binds itself once in its own init and then
// reports every change of its value and of its activity here.
//
// Two ways of use:
// - free: the owner registers nothing; every arriving UI parameter reaches
//   attachUIParam, activity changes onUIParamActivated/onUIParamDeactivated
//   and value changes updateFromUIParam, unfiltered;
// - registered: the owner declares its expected children in its own init,
//   before they initialise (registerUIParam: a path relative to the owner and
//   a required flag). Each child binds to the registration its path names;
//   the mix-in keeps the owner's activity (every required child present and
//   active), disables an owner view whose required children are absent or
//   inactive (as the flags say), and forwards value changes of bound children
//   to onUIParamUpdate with the registration's index.
//
// The mix-in is the second or later base of a CObject.
//
// [main thread] Everything.

#include <cstdint>

#include "Core/CError.h"
#include "Core/CString.h"
#include "Core/CTreeMap.h"

namespace zel {

class CObject;
class CUIParam;

// A value change of a registered UI parameter: elements [first, first +
// count) in the parameter's own indexes, count 0 meaning all of them.
struct CUIParamUpdate {
  int32_t first = 0;
  int32_t count = 0;
  CUIParam* param = nullptr;
  int32_t index = -1;
};

class CUIParamUpdateHandler {
public:
  struct CRegistration {
    bool required = false;
    CString name;              // relative to the owner
    CUIParam* param = nullptr; // the owner's child; not owned
  };

  CUIParamUpdateHandler() = default;
  virtual ~CUIParamUpdateHandler() = default;
  CUIParamUpdateHandler(const CUIParamUpdateHandler&) = delete;
  CUIParamUpdateHandler& operator=(const CUIParamUpdateHandler&) = delete;

  // --- the owner's side (defaults do nothing)
  // Free use: a UI parameter child bound itself.
  virtual void attachUIParam(CUIParam* param);
  // Free use: a UI parameter became active or inactive.
  virtual void onUIParamActivated(CUIParam* param);
  virtual void onUIParamDeactivated(CUIParam* param);
  // Free use: values to show changed.
  [[nodiscard]] virtual CError* updateFromUIParam(CUIParam* param, int32_t first, int32_t count);
  // Registered use: values of a bound UI parameter changed.
  [[nodiscard]] virtual CError* onUIParamUpdate(const CUIParamUpdate& update);
  // Registered use: the handler's activity changed.
  [[nodiscard]] virtual CError* onActivityChange(bool nowActive);

  // --- the owner's set-up
  // Registers an expected child under the next index (0, 1, ...), which it
  // returns; selects registered use.
  int32_t registerUIParam(const CString& name, bool required);

  // --- called by the UI parameters
  // Binds a child: free use offers it to attachUIParam; registered use binds
  // it to the first registration whose path names it, then checks activity.
  [[nodiscard]] CError* performRegisterUIParam(CUIParam* param);
  // Registered use: recomputes the activity and the owner view's disabled
  // state (its own "is-disabled" always counts); onActivityChange on a change.
  [[nodiscard]] CError* checkUIParamActivity();
  [[nodiscard]] CError* notifyUIParamActive(CUIParam* param);
  [[nodiscard]] CError* notifyUIParamInactive(CUIParam* param);
  // Values to show changed: (0, 0) is the whole parameter.
  [[nodiscard]] CError* handleUIParam(CUIParam* param, int32_t first, int32_t count);

  bool isUIParamActive() const { return active; }
  bool hasUIParamRegistrations() const { return hasRegistrations; }
  // The UI parameter bound to a registration; null when none is.
  CUIParam* getRegisteredUIParam(int32_t index) const;

  // Set by the owner in its set-up.
  bool trace = false;
  bool disableIfAbsent = true;
  bool disableIfInactive = true;
  bool allowAbsent = false;

private:
  CObject* owner();

  bool active = false;
  // The activity onActivityChange last told.
  bool reported = false;
  bool hasRegistrations = false;
  int32_t nextIndex = 0;
  CTreeMap<int32_t, CRegistration> registrations;
};

} // namespace zel
