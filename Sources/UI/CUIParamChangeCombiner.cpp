/*
 * Gathers the UI parameters touched by one gesture and lends their bridges the id of a record
 * opened beforehand. At the end, finish asks each bridge whether it changed, sorts the visual
 * names under their group names, and submits or removes the record. begin must come first: without
 * a client the id stays -1 and no record is sent.
 */
#include "UI/CUIParamChangeCombiner.h"

#include "Audio/CAudioParamInfo.h"
#include "Other/CAudioInterfaceClient.h"
#include "UI/CParamBridge.h"
#include "UI/CUIParam.h"

namespace zel {

// A null client and an answer of kNoId both become -1, the one value the other methods test for.
void CUIParamChangeCombiner::open(bool merge) {
  const int32_t id = client ? client->sendCreateUndoData(CString(), merge, -1) : CParamInterfaceClient::kNoId;
  undoId = id == CParamInterfaceClient::kNoId ? -1 : id;
}

void CUIParamChangeCombiner::begin(CParamInterfaceClient* newClient) {
  client = newClient;
  open(false);
}

int32_t CUIParamChangeCombiner::restart(bool merge) {
  // A record nobody holds would stay pending on the audio side for good.
  if (undoId != -1 && members.count == 0 && client) client->sendRemoveUndoData(undoId);
  open(merge);
  return undoId;
}

void CUIParamChangeCombiner::addUIParam(CUIParam* param) {
  CParamBridge* bridge = param ? param->getBridge() : nullptr;
  if (!bridge) return;
  for (CUIParam* member : members)
    if (member == param) return;
  members.add(param);
  const CAudioParamInfo* info = bridge->getInfo();
  if (info && !info->isSingleGroup()) allSingleGroup = false;
  bridge->setUndoId(undoId);
}

void CUIParamChangeCombiner::detachMembers() {
  for (CUIParam* member : members) member->getBridge()->setUndoId(-1);
  members.count = 0;
  allSingleGroup = true;
}

void CUIParamChangeCombiner::finish(const CString& text) {
  changedNames.clear();
  if (undoId != -1) {
    for (CUIParam* member : members) {
      CParamBridge* bridge = member->getBridge();
      const CAudioParamInfo* info = bridge->getInfo();
      if (!bridge->isChanged() || !info) continue;
      CAudioInterfaceClient* c = bridge->getClient();
      // Groups count from 0, so without an interface client group 0 is named "1".
      const CString groupName = c ? c->getGroupName(member->getGroup()) : CString::fromInt(member->getGroup() + 1);
      CStringArray& names = changedNames.findOrInsert(groupName)->value;
      bool listed = false;
      for (const CString* name : names) listed |= name->compare(info->getVisualName()) == 0;
      if (!listed) names.add(info->getVisualName());
    }
    submit(text);
    undoId = -1;
  }
  // Must follow submit: detaching sets allSingleGroup back to true, and buildUndoText still reads
  // it.
  detachMembers();
  open(false);
}

void CUIParamChangeCombiner::finishMergeable() {
  finish(CString());
  // finish has left a plain record without members, so restart removes it and opens a merging one.
  restart(true);
}

void CUIParamChangeCombiner::submit(const CString& text) {
  if (!client || undoId == -1) return;
  if (changedNames.count == 0) client->sendRemoveUndoData(undoId);
  else client->sendSubmitUndoData(undoId, buildUndoText(text));
}

CString CUIParamChangeCombiner::buildUndoText(const CString& text) const {
  auto* first = changedNames.first();
  if (!first) return text;
  const CStringArray& names = first->value;
  // Only the first group in key order picks the name. With multi-group members, Gain changed in A
  // and B gives "Gain change (A) (B)"; Gain and Pan in A with text "Edit" give "Edit (A)".
  CString result = (names.count == 1 || text.isEmpty()) && names.count > 0 ? *names[0] + CString(" change") : text;
  if (!allSingleGroup)
    for (auto* node = changedNames.first(); node; node = changedNames.next(node))
      result += CString(" (") + node->key + CString(")");
  return result;
}

int32_t CUIParamChangeCombiner::reset() {
  changedNames.clear();
  if (undoId != -1) {
    // With changedNames emptied, submit takes its removing branch.
    submit(CString());
    undoId = -1;
  }
  detachMembers();
  open(false);
  return undoId;
}

void CUIParamChangeCombiner::clear() {
  members.count = 0;
  allSingleGroup = true;
}

void CUIParamChangeCombiner::removeUndoData() {
  changedNames.clear();
  if (undoId != -1 && client) client->sendRemoveUndoData(undoId);
  undoId = -1;
  detachMembers();
}

} // namespace zel
