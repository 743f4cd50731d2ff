#pragma once
// "ui:param-group-controller": works on a set of parameters as a whole for
// the group the group selector shows: "copy-group-from" copies another
// group's values into it, "reset-group" resets it to the defaults, each as
// one undo record over the whole set, named after the groups and "title".
//
// The set comes from the children, read once after they exist: a child's
// "bridge" names a CParamBridge (relative to the child); a child without
// one may name in "object" another group controller, whose set is copied in
// as it is then. Copies belong to this controller and hold the bridges'
// full names, so they do not depend on the other controller's life.
//
// "group-selector" and "interface-client" are required: without either a
// command is an error and sends nothing. A bridge that cannot be found is
// skipped.
//
// [main thread] Everything.

#include <cstdint>
#include <memory>
#include <vector>

#include "Core/CObject.h"
#include "Core/CTarget.h"

namespace zel {

class CAudioInterfaceClient;
class CParamBridge;
class CParamGroupSelector;

class CParamGroupController : public CObject {
public:
  CParamGroupController() = default;

  static CObject* create();
  // CObject's table, then "copy-group-from", "group-change" and "reset-group".
  static void registerHandlers(CClassTable& table);

  // The children first; then the references and the bridge set.
  [[nodiscard]] CError* initChilds() override;
  // Drops the bridge set, then every link.
  void unlinkAll() override;

  // "text": an item's text ending in ";" and the source group counted from
  // 1 (or just the number); into the selected group.
  [[nodiscard]] virtual CError* onCopyGroupFrom(CAttrMap& args);
  // Accepted; nothing to do.
  [[nodiscard]] virtual CError* onGroupChange(CAttrMap& args);
  [[nodiscard]] virtual CError* onResetGroup();

  // The bridge named by path from owner joins the set.
  void addBridgeTarget(CObject* owner, const CString& path);
  // Copies of the other controller's set join this one's.
  void appendBridgeTargets(const CParamGroupController& other);

  struct CBridgeRef {
    CTarget<CParamBridge*> target;
    // The bridge's full name as the reference was made.
    CString fullName;
  };
  std::vector<std::unique_ptr<CBridgeRef>> bridges;
  CTarget<CParamGroupSelector*> groupSelector;
  CTarget<CAudioInterfaceClient*> interfaceClient;

protected:
  ~CParamGroupController() override = default;

private:
  // The selector and the client, or an error naming the one missing.
  [[nodiscard]] CError* partners(CParamGroupSelector*& selector, CAudioInterfaceClient*& client);
};

} // namespace zel
