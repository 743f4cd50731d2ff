#pragma once
// "ui:param-bridge": the editor's access to one audio parameter, named by
// "param", through the interface client named by "interface-client"
// (required). It keeps a copy of the parameter's description and of its
// values per group, converts values between normalised, plain, display and
// text forms with the parameter's converters, and sends changes ("change-
// param"), resets ("reset-param") and undo records to the audio side. Each
// change of its copy emits "param-change" ("group", "element-offset",
// "element-count", "is-replacing"), which the UI parameters bound to it
// follow.
//
// Element value source: the values of element e in group g are the copy's
// stored values when g holds e (a single-group parameter always reads group
// 0), else the fallback values of e, else of fallback element 0; zeros before
// the first whole-parameter update, which brings the fallback.
//
// A write sends its block, applies it to the copy at once and then has the
// client's connector run the updates waiting for the client, so "param-
// change" handlers of this and other bridges run inside the write. Without
// a description, or without an interface client (the reference logs it), a
// write does nothing.
//
// Undo: one record at a time is open here (openUndoRecord, or adopted with
// setUndoId); every change and reset carries its id until it is submitted,
// replaced or dropped.
//
// [main thread] Everything.

#include <cstdint>

#include "Audio/CAudioParamStorage.h"
#include "Core/CArray.h"
#include "Core/CObject.h"
#include "Core/COwned.h"
#include "Core/CTarget.h"
#include "Other/CAudioInterfaceClient.h"

namespace zel {

class CAudioParamConverter;
class CAudioParamData;
class CAudioParamInfo;
class CByteBuffer;
class CUIParam;

class CParamBridge : public CObject, public CParamInterfaceParamListener {
public:
  // Both bases come from the pools.
  using CObject::operator new;
  using CObject::operator delete;

  static constexpr int32_t kNoId = -1;

  CParamBridge() = default;
  static CObject* create();
  // CObject's table, then the attribute "param" and the event "reset".
  static void registerHandlers(CClassTable& table);

  // CObject's init, then the interface client reference.
  [[nodiscard]] CError* init() override;
  // Stops listening and drops an open record when the client is there;
  // the followers are let go.
  void unlinkAll() override;

  // Setter of "param": stops listening (the description goes, the values
  // stay), then listens to the named parameter unless the name is empty.
  [[nodiscard]] virtual CError* attrParam(CAttrValue& value);
  // Event "reset" ("group", "element", "undo-id", "do-create-undo",
  // "use-first-element"): resetParam; nothing without a description.
  [[nodiscard]] virtual CError* onReset(CAttrMap& args);

  // CParamInterfaceParamListener: a copy of the description (null: the
  // parameter is absent: description and values go); a block of the
  // description's format written into the copy, then the followers told.
  [[nodiscard]] CError* updateParamInfo(const CAudioParamInfo* info) override;
  void updateParam(const CAudioParamValueBlock& block) override;

  // --- followers. One that joins while they are told is told from the next
  // change on; one that leaves then is told no more.
  void addFollower(CUIParam* param);
  void removeFollower(CUIParam* param);

  // --- state
  const CAudioParamInfo* getInfo() const { return info.get(); }
  const CAudioParamStorage& getValues() const { return values; }
  int32_t getListenerId() const { return listenerId; }
  int32_t getUndoId() const { return undoId; }
  // A change or reset went out under the open record since it was opened or
  // adopted.
  bool isChanged() const { return changed; }
  // The interface client; null (logged) when it is missing.
  CAudioInterfaceClient* getClient() { return client.resolve(); }

  // --- lookups (nothing is sent); the getters need a description
  // The group's element count; 0 for a negative group or one not held.
  int32_t getElementCount(int32_t group) const;
  // Up to n normalised components of the element into out.
  void getNormalizedValues(int32_t group, int32_t element, double* out, int32_t n) const;
  // Up to n plain components of the element into out; the element size.
  int32_t getPlainValues(int32_t group, int32_t element, double* out, int32_t n) const;
  // The fallback of the component, normalised; 0.5 without a description.
  double getNormalizedDefault(int32_t element, int32_t component) const;
  // The fallback of the component; 0.0 without a description.
  double getPlainDefault(int32_t element, int32_t component) const;
  // The component's converter; 0.0 without a description.
  double normalizedToPlain(int32_t component, double x) const;
  double plainToNormalized(int32_t component, double x) const;
  double normalizedToDisplay(int32_t component, double x) const;
  double displayToNormalized(int32_t component, double x) const;
  // Texts of the converter's format; modes below 1 pass as 0. The empty
  // text without a description.
  CString formatNormalizedValue(int32_t component, int32_t mode, double x) const;
  CString formatPlainValue(int32_t component, int32_t mode, double x) const;
  // The converter's parse, without a success flag; 0.0 without a description.
  double parseValueText(int32_t component, const CString& text) const;
  // The text of a component of the element in mode (unchanged); empty for a
  // component beyond the element size.
  void formatValue(int32_t group, int32_t element, int32_t component, CString& text, int32_t mode) const;
  // The raw item the component names; the shared empty array for a
  // component beyond the element size or an id without a raw item.
  const CByteBuffer& getRawData(int32_t group, int32_t element, int32_t component) const;

  // --- writes: each ends in applyValues; nothing for a negative group
  // (after the single-group rule)
  // Normalised values come in records of kStride, of which the first
  // element size are used (beyond kStride the element keeps its values),
  // each clamped to [0, 1] and made plain.
  static constexpr int32_t kStride = 4;
  // One record.
  void setNormalizedValues(int32_t group, int32_t element, const double* normalized);
  // count records from first.
  void setNormalizedElements(int32_t group, int32_t first, int32_t count, const double* normalized, bool isReplacing);
  // Element size plain values.
  void setPlainValues(int32_t group, int32_t element, const double* plain);
  // Whether setValueText takes the text: a numeric one that the converter
  // parses as typed (with or without its unit), any string.
  bool acceptsText(int32_t component, const CString& text) const;
  // A numeric text parsed by the converter as typed (nothing when it does
  // not parse), a string stored as a new item; nothing for raw parameters.
  void setValueText(int32_t group, int32_t element, int32_t component, const CString& text);
  // Raw parameters only: the bytes become a new item named by the component.
  void setRawData(int32_t group, int32_t element, int32_t component, const CByteBuffer& bytes);

  // --- messages and undo records
  // Sends count elements from first in group: elements between the group's
  // count and first are filled with fallback values, the new ones clamped to
  // their component's range; ids name items of data (the copy's when null).
  // Sets the changed flag. With applyLocally the copy takes the block at
  // once; then the client's waiting updates are run.
  void applyValues(int32_t group, int32_t first, int32_t count, const double* plain, bool isReplacing, bool applyLocally,
                   const CAudioParamData* data = nullptr);
  // Copies every element of one group into another, replacing; grouped
  // parameters only; no local apply.
  void sendChangeParam(int32_t sourceGroup, int32_t targetGroup, int32_t undo);
  // Group -1 is every group. With an undo id: "reset-param" under it. With
  // doCreateUndo: under the open record (marked changed), else under a
  // record of its own, submitted at once. Else without a record.
  void resetParam(int32_t group, int32_t element, int32_t undo, bool doCreateUndo, bool useFirstElement);
  // Opens a record named after the parameter and the groups (the list when
  // given and not empty, else group), dropping an open one; with noUndo
  // only clears the changed flag. Nothing without a description.
  void openUndoRecord(int32_t group, bool merge, int32_t mergeId, const CArray<int32_t>* groups, bool noUndo);
  // "submit-undo-data" for the open record, which is forgotten.
  void submitUndoRecord();
  // "remove-undo-data" for the open record, which is forgotten: its host
  // gestures end, its changes stay, the history takes nothing.
  void removeUndoRecord();
  // Adopts a record opened elsewhere (a different open one is dropped); -1
  // only forgets the open record.
  void setUndoId(int32_t id);

protected:
  ~CParamBridge() override = default;

private:
  using Conversion = double (CAudioParamConverter::*)(const CAudioParamInfo&, int32_t, double) const;
  // The component's converter operation; 0.0 without one.
  double convert(Conversion op, int32_t component, double x) const;
  // "<visual name> change" with " (<group names>)" for a grouped parameter.
  CString changeText(int32_t group, const CArray<int32_t>* groups);
  // The group a single-group parameter is read and written in.
  int32_t groupOf(int32_t group) const;
  // Component k of the element value source.
  double sourceValue(int32_t group, int32_t element, int32_t k) const;
  // One element written: values made of the source, one component replaced.
  void applyOneComponent(int32_t group, int32_t element, int32_t component, double value, const CAudioParamData* data);
  // Runs the updates waiting for the client.
  void drainClient(CAudioInterfaceClient* c);
  void stopListening();
  void tellFollowers(int32_t group, int32_t first, int32_t count, bool isReplacing);

  CTarget<CAudioInterfaceClient*> client;
  COwned<CAudioParamInfo> info;
  CAudioParamStorage values;
  int32_t listenerId = kNoId;
  int32_t undoId = kNoId;
  bool changed = false;
  // Sorted by address; a follower leaving while they are told is nulled and
  // the array tidied after the outermost round.
  CArray<CUIParam*> followers;
  int32_t telling = 0;
  bool followersTouched = false;
};

} // namespace zel
