// The audio side's base: requests run through the base connector against the
// registry tree of an instance, and the updates they leave in the clients'
// queues.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Audio/CAudioParamValueBlock.h"
#include "Core/CMemoryReader.h"
#include "Core/CWriteSeqBuffer.h"
#include "Other/CParamInterfaceMessage.h"
#include "Other/ParamInterfaceRequests.h"
#include "Support/AudioParams.h"
#include "Support/ParamInterfaceFixtures.h"

namespace zel {
namespace {

using test::requestOf;
using test::wordMessage;
using Lines = std::vector<std::string>;

const char* const kXoFreq = "plugin.modMain.modQXRMod.xo-freq";
const char* const kLfGain = "plugin.modMain.modQXRMod.lf-gain";
const char* const kLfeIndex = "plugin.modMain.modQXRMod.lfe-chn-index";
const char* const kLive = "plugin.modMain.live"; // neither storable nor persistent
// xo-freq after the first program is applied.
constexpr double kXoStart = 100;

CParamRequestCreateUndoData createUndo(int32_t id, const char* text, bool merge = false, int32_t mergeId = -1) {
  CParamRequestCreateUndoData r;
  r.undoId = id;
  r.text = CString(text);
  r.merge = merge;
  r.mergeId = mergeId;
  return r;
}

CParamRequestSubmitUndoData submitUndo(int32_t id, const char* text = "") {
  CParamRequestSubmitUndoData r;
  r.undoId = id;
  r.text = CString(text);
  return r;
}

CParamRequestListenParam listenParam(const char* name, int32_t id) {
  CParamRequestListenParam r;
  r.fullName = CString(name);
  r.listenerId = id;
  return r;
}

CParamRequestListenRegistry listenRegistry(const char* name, int32_t id) {
  CParamRequestListenRegistry r;
  r.fullName = CString(name);
  r.listenerId = id;
  return r;
}

class CParamInterfaceBaseTest : public testing::Test {
protected:
  CParamInterfaceBaseTest() { client = instance.addClient(); }

  // "change-param": elements from first take the values, group 0 unless given.
  std::string change(int32_t listenerId, int32_t undoId, int32_t first, std::vector<double> values,
                     CAudioParamFormat format = test::floatFormat(), int32_t group = 0) {
    CParamRequestChangeParam r;
    r.listenerId = listenerId;
    r.undoId = undoId;
    r.block = test::makeBlock(group, first, values, 0, format);
    return instance.request(requestOf(r));
  }
  std::string listen(const char* name, int32_t id) { return instance.request(requestOf(listenParam(name, id))); }
  Lines updates() { return instance.updates(client); }
  std::vector<std::string> history() { return instance.tree.history(); }
  double value(const char* name, int32_t group = 0, int32_t element = 0) {
    return instance.tree.collector()->getParam(CString(name))->getValue(group, element);
  }

  test::BaseInstance instance;
  int32_t client = 0;
};

TEST_F(CParamInterfaceBaseTest, ListenParamEdges) {
  // A described parameter: its format, then its one group.
  EXPECT_EQ(listen(kXoFreq, 1), "");
  EXPECT_EQ(updates(), (Lines{"update-param-info 1 info=1 format=1", "update-param 1 g0 0+1 [100]"}));
  // An id already in use: nothing, and the first listener stays.
  EXPECT_EQ(listen(kLfGain, 1), "");
  EXPECT_EQ(updates(), Lines{});
  EXPECT_EQ(change(1, -1, 0, {120}), "");
  EXPECT_EQ(updates(), Lines{"update-param 1 g0 0+1 [120]"});
  // No description: the info alone, both presence words 0.
  EXPECT_EQ(listen("plugin.modMain.nothing-here", 2), "");
  EXPECT_EQ(updates(), Lines{"update-param-info 2 info=0 format=0"});
  // Three groups: one "update-param" each, in group order.
  EXPECT_EQ(change(1, -1, 0, {300}, test::floatFormat(), 2), "");
  updates();
  EXPECT_EQ(listen(kXoFreq, 3), "");
  EXPECT_EQ(updates(), (Lines{"update-param-info 3 info=1 format=1", "update-param 3 g0 0+1 [120]",
                              "update-param 3 g1 0+0 []", "update-param 3 g2 0+1 [300]"}));
  EXPECT_EQ(instance.base->getParamListenerCount(), 3);
}

TEST_F(CParamInterfaceBaseTest, ChangeParamEdges) {
  const int32_t other = instance.addClient();
  const int32_t otherListener = CParamInterfaceMessage::makeId(other, 1);
  ASSERT_EQ(listen(kXoFreq, 1), "");
  ASSERT_EQ(listen(kXoFreq, otherListener), "");
  updates();
  instance.updates(other);

  struct Case {
    const char* what;
    int32_t listenerId;
    CAudioParamFormat format;
    double expect;
    bool sent;
  };
  const Case cases[] = {
      {"applied and sent to the sender too", 1, test::floatFormat(), 200, true},
      {"another element size is ignored", 1, test::floatFormat(2), 200, false},
      {"another data type is ignored", 1, test::stringFormat(), 200, false},
      {"another single-group flag is ignored", 1, {1, 0, 1, 0}, 200, false},
      {"an unknown listener does nothing", 77, test::floatFormat(), 200, false},
  };
  double next = 200;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<double> values(size_t(c.format.elementSize), next);
    EXPECT_EQ(change(c.listenerId, 0, 0, values, c.format), "");
    EXPECT_EQ(value(kXoFreq), c.expect);
    const std::string update = "update-param 1 g0 0+1 [" + std::to_string(int(next)) + "]";
    EXPECT_EQ(updates(), c.sent ? Lines{update} : Lines{});
    EXPECT_EQ(instance.updates(other).size(), c.sent ? 1u : 0u);
    next += 10;
  }
  // A write or reset far beyond what the group holds would grow it by a gap
  // the message does not carry: ignored. Right after the end is fine.
  EXPECT_EQ(change(1, -1, 1000000, {7}), "");
  EXPECT_EQ(instance.request(wordMessage("reset-param", {1, 0, 0x7FFFFFFF, -1, 1})), "");
  // So would a group far beyond the channel groups, at every parameter.
  EXPECT_EQ(change(1, -1, 0, {7}, test::floatFormat(), 0x0901FFFF), "");
  EXPECT_EQ(change(1, -1, 0, {7}, test::floatFormat(), 256), "");
  EXPECT_EQ(updates(), Lines{});
  EXPECT_EQ(change(1, -1, 1, {7}), "");
  EXPECT_EQ(updates(), Lines{"update-param 1 g0 1+1 [7]"});
  instance.updates(other);
  // Undo id 0 names no record: applied, no history.
  EXPECT_EQ(history(), Lines{"Undo history start"});
  EXPECT_EQ(instance.base->takeGestures(), Lines{});
}

TEST_F(CParamInterfaceBaseTest, OneGestureIsOneEntryAndOneEditPerElement) {
  ASSERT_EQ(listen(kXoFreq, 1), "");
  ASSERT_EQ(listen(kLfGain, 2), "");
  updates();
  EXPECT_EQ(instance.request(requestOf(createUndo(7, "xo-freq change"))), "");
  EXPECT_EQ(change(1, 7, 0, {200}), "");
  EXPECT_EQ(change(1, 7, 0, {210}), "");
  EXPECT_EQ(instance.base->takeGestures(), Lines{std::string("begin ") + kXoFreq + " 0 0"});
  EXPECT_EQ(instance.request(requestOf(submitUndo(7))), "");
  EXPECT_EQ(instance.base->takeGestures(), Lines{std::string("end ") + kXoFreq + " 0 0"});
  EXPECT_EQ(history(), (Lines{"Undo history start", "xo-freq change"}));
  // The second value update replaced the first, not yet taken.
  EXPECT_EQ(updates(), (Lines{"update-param 1 g0 0+1 [210]",
                              "update-undo-history 1 [Undo history start|xo-freq change]"}));
  // Undo restores the value from before the gesture.
  EXPECT_EQ(instance.request(wordMessage("set-undo-history-pos", {0})), "");
  EXPECT_EQ(value(kXoFreq), kXoStart);

  // Two elements, two parameters, a text given at submission: the gestures
  // end per parameter, elements in ascending order.
  EXPECT_EQ(instance.request(requestOf(createUndo(8, "first text"))), "");
  EXPECT_EQ(change(2, 8, 0, {-5, -6}), "");
  EXPECT_EQ(change(1, 8, 0, {90}), "");
  EXPECT_EQ(instance.request(requestOf(submitUndo(8, "combined"))), "");
  const std::string lf = kLfGain, xo = kXoFreq;
  EXPECT_EQ(instance.base->takeGestures(), (Lines{"begin " + lf + " 0 0", "begin " + lf + " 0 1", "begin " + xo + " 0 0",
                                                  "end " + lf + " 0 0", "end " + lf + " 0 1", "end " + xo + " 0 0"}));
  EXPECT_EQ(history(), (Lines{"Undo history start", "combined"}));

  // A block that repeats elements below its change (a client growing the
  // group) opens an edit only where a value changes.
  EXPECT_EQ(instance.request(requestOf(createUndo(9, "grown"))), "");
  EXPECT_EQ(change(2, 9, 0, {value(kLfGain, 0, 0), -7}), "");
  EXPECT_EQ(change(2, 9, 0, {value(kLfGain, 0, 0), -8}), "");
  EXPECT_EQ(instance.request(requestOf(submitUndo(9))), "");
  EXPECT_EQ(instance.base->takeGestures(), (Lines{"begin " + lf + " 0 1", "end " + lf + " 0 1"}));
  EXPECT_EQ(value(kLfGain, 0, 1), -8);
}

TEST_F(CParamInterfaceBaseTest, RecordsEndTheirGesturesHoweverTheyEnd) {
  ASSERT_EQ(listen(kXoFreq, 1), "");
  const std::string end = std::string("end ") + kXoFreq + " 0 0";
  // Removed: the gestures end, the change stays, nothing is recorded.
  EXPECT_EQ(instance.request(requestOf(createUndo(1, "a"))), "");
  EXPECT_EQ(change(1, 1, 0, {200}), "");
  EXPECT_EQ(instance.request(wordMessage("remove-undo-data", {1})), "");
  EXPECT_EQ(instance.base->takeGestures(), (Lines{std::string("begin ") + kXoFreq + " 0 0", end}));
  EXPECT_EQ(value(kXoFreq), 200);
  // Replaced by a new record of the same id: its gestures end as well, so a
  // host never waits for them.
  EXPECT_EQ(instance.request(requestOf(createUndo(2, "b"))), "");
  EXPECT_EQ(change(1, 2, 0, {210}), "");
  EXPECT_EQ(instance.request(requestOf(createUndo(2, "c"))), "");
  EXPECT_EQ(instance.base->takeGestures(), (Lines{std::string("begin ") + kXoFreq + " 0 0", end}));
  EXPECT_EQ(instance.base->getPendingUndoCount(), 1);
  // A reset of one element that moves it is recorded and is that
  // element's gesture, as a change is; one that moves nothing opens none.
  EXPECT_EQ(instance.request(wordMessage("reset-param", {1, 0, 0, 2, 0})), "");
  EXPECT_EQ(instance.request(requestOf(submitUndo(2))), "");
  EXPECT_EQ(instance.base->takeGestures(), (Lines{std::string("begin ") + kXoFreq + " 0 0", end}));
  EXPECT_EQ(history(), (Lines{"Undo history start", "c"}));
  EXPECT_EQ(value(kXoFreq), kXoStart);
  EXPECT_EQ(instance.base->getPendingUndoCount(), 0);
  EXPECT_EQ(instance.request(requestOf(createUndo(3, "d"))), "");
  EXPECT_EQ(instance.request(wordMessage("reset-param", {1, 0, 0, 3, 0})), "");
  EXPECT_EQ(instance.request(requestOf(submitUndo(3))), "");
  EXPECT_EQ(instance.base->takeGestures(), Lines{});
}

TEST_F(CParamInterfaceBaseTest, SubmitRules) {
  ASSERT_EQ(listen(kXoFreq, 1), "");
  ASSERT_EQ(listen(kLive, 2), "");
  updates();
  // A record of values nobody stores: no entry, no broadcast.
  EXPECT_EQ(instance.request(requestOf(createUndo(1, "live change"))), "");
  EXPECT_EQ(change(2, 1, 0, {5}), "");
  EXPECT_EQ(instance.request(requestOf(submitUndo(1))), "");
  EXPECT_EQ(history(), Lines{"Undo history start"});
  EXPECT_EQ(updates(), Lines{"update-param 2 g0 0+1 [5]"});

  // Two records with the merge flag and one merge id: one entry, one broadcast.
  for (int32_t id : {2, 3}) {
    EXPECT_EQ(instance.request(requestOf(createUndo(id, "drag", true, 44))), "");
    EXPECT_EQ(change(1, id, 0, {100.0 + id}), "");
    EXPECT_EQ(instance.request(requestOf(submitUndo(id))), "");
  }
  EXPECT_EQ(history(), (Lines{"Undo history start", "drag"}));
  EXPECT_EQ(updates(), (Lines{"update-undo-history 1 [Undo history start|drag]", "update-param 1 g0 0+1 [103]"}));
  // Another merge id makes a new entry.
  EXPECT_EQ(instance.request(requestOf(createUndo(4, "drag", true, 45))), "");
  EXPECT_EQ(change(1, 4, 0, {104}), "");
  EXPECT_EQ(instance.request(requestOf(submitUndo(4))), "");
  EXPECT_EQ(history(), (Lines{"Undo history start", "drag", "drag"}));
  // The merged entry undoes to the value before its first record.
  EXPECT_EQ(instance.request(wordMessage("set-undo-history-pos", {0})), "");
  EXPECT_EQ(value(kXoFreq), kXoStart);
  // Unknown undo ids are no errors.
  for (const char* name : {"remove-undo-data", "submit-undo-data"})
    EXPECT_EQ(instance.request(name == std::string("remove-undo-data") ? wordMessage(name, {99})
                                                                        : requestOf(submitUndo(99))),
              "");
}

TEST_F(CParamInterfaceBaseTest, UndoHistoryPositions) {
  EXPECT_EQ(instance.request(wordMessage("request-undo-history", {client})), "");
  EXPECT_EQ(updates(), Lines{"update-undo-history 0 [Undo history start]"});
  ASSERT_EQ(listen(kXoFreq, 1), "");
  for (int32_t id : {1, 2}) {
    EXPECT_EQ(instance.request(requestOf(createUndo(id, id == 1 ? "one" : "two"))), "");
    EXPECT_EQ(change(1, id, 0, {100.0 + id}), "");
    EXPECT_EQ(instance.request(requestOf(submitUndo(id))), "");
  }
  updates();
  for (int32_t position : {2, -1, 3, 99}) {
    SCOPED_TRACE(position);
    EXPECT_EQ(instance.request(wordMessage("set-undo-history-pos", {position})), "");
    EXPECT_EQ(updates(), Lines{});
  }
  EXPECT_EQ(instance.request(wordMessage("set-undo-history-pos", {1})), "");
  EXPECT_EQ(updates(), (Lines{"update-param 1 g0 0+1 [101]", "update-undo-history 1 [Undo history start|one|two]"}));
}

TEST_F(CParamInterfaceBaseTest, ResetParam) {
  ASSERT_EQ(listen(kLfGain, 1), "");
  // The first program sets element 0 to 1; the others read the definition's 0.5.
  const double first = value(kLfGain, 0, 0), second = value(kLfGain, 0, 1), third = value(kLfGain, 0, 2);
  const double groupOne = value(kLfGain, 1, 0);
  ASSERT_EQ(first, 1);
  ASSERT_EQ(second, 0.5);
  EXPECT_EQ(change(1, -1, 0, {3, 3, 3}), "");
  EXPECT_EQ(change(1, -1, 0, {2}, test::floatFormat(), 1), "");
  updates();
  // One element; with the first-default flag it takes group 0, element 0's.
  EXPECT_EQ(instance.request(wordMessage("reset-param", {1, 0, 1, -1, 0})), "");
  EXPECT_EQ(value(kLfGain, 0, 1), second);
  EXPECT_EQ(value(kLfGain, 0, 2), 3);
  EXPECT_EQ(instance.request(wordMessage("reset-param", {1, 0, 2, -1, 1})), "");
  EXPECT_EQ(value(kLfGain, 0, 2), first);
  EXPECT_EQ(updates(), (Lines{"update-param 1 g0 1+1 [0.5]", "update-param 1 g0 2+1 [1]"}));
  // Every group, each from its own defaults.
  EXPECT_EQ(change(1, -1, 0, {3, 3, 3}), "");
  EXPECT_EQ(instance.request(wordMessage("reset-param", {1, -1, -1, -1, 1})), "");
  EXPECT_EQ(value(kLfGain, 0, 2), third);
  EXPECT_EQ(value(kLfGain, 1, 0), groupOne);
  EXPECT_EQ(instance.request(wordMessage("reset-param", {9, -1, -1, -1, 0})), ""); // unknown listener
}

TEST_F(CParamInterfaceBaseTest, RegistryEdges) {
  // The master: Session Bank names with the current program, then the
  // Factory ROM names with all-ones.
  EXPECT_EQ(instance.request(requestOf(listenRegistry("param-registry", 1))), "");
  const std::string names = "[5l8l:Default|5l8l:2.1 Mastering|5l8l:5.1 Mastering|5l8l:7.1 Mastering]";
  EXPECT_EQ(updates(), (Lines{"update-registry 1 kind 0 5l8l cur 0 " + names, "update-registry 1 kind 1 5l8l cur -1 " + names}));
  // Another registry: kind 0 only, no names.
  EXPECT_EQ(instance.request(requestOf(listenRegistry("param-registry-io", 2))), "");
  EXPECT_EQ(updates(), Lines{"update-registry 2 kind 0 ZRIO cur -1 []"});
  // An unknown name: the listener stays without registry, nothing is sent.
  EXPECT_EQ(instance.request(requestOf(listenRegistry("no-such-registry", 3))), "");
  EXPECT_EQ(updates(), Lines{});
  EXPECT_EQ(instance.base->getRegistryListenerCount(), 3);

  struct Case {
    const char* what;
    CByteBuffer message;
    std::string error;
  };
  Case cases[] = {
      {"unresolved listener", wordMessage("set-current-program", {3, 1}), "Param registry object '3' is NULL."},
      {"unknown listener", wordMessage("set-current-program", {4, 1}), "No param registry object '4' found."},
      {"cut short", wordMessage("set-current-program", {1}), "Premature end"},
      {"unknown request", wordMessage("no-such-request", {1}), "Unknown event 'no-such-request'."},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(instance.request(c.message).substr(0, c.error.size()), c.error);
  }
  EXPECT_EQ(instance.tree.master()->getCurrentProgram(), 0);

  // A program switch: histories change places, the listener hears the new
  // current program.
  EXPECT_EQ(instance.request(wordMessage("set-current-program", {1, 2})), "");
  const Lines switched = updates();
  ASSERT_GE(switched.size(), 2u);
  EXPECT_EQ(switched.front(), "update-undo-history 0 [Undo history start]");
  EXPECT_EQ(switched.back(), "update-registry 1 kind 0 5l8l cur 2 " + names);
  // Unlistened: no more updates.
  EXPECT_EQ(instance.request(wordMessage("unlisten-registry", {1})), "");
  EXPECT_EQ(instance.request(wordMessage("set-current-program", {1, 1})), "No param registry object '1' found.");
  instance.tree.master()->setCurrentProgram(1, nullptr);
  for (const std::string& update : updates()) EXPECT_EQ(update.find("update-registry"), std::string::npos) << update;
}

TEST_F(CParamInterfaceBaseTest, RegistryData) {
  ASSERT_EQ(instance.request(requestOf(listenRegistry("param-registry", 1))), "");
  ASSERT_EQ(instance.request(requestOf(listenRegistry("param-registry-io", 2))), "");
  updates();
  struct Case {
    const char* what;
    CByteBuffer message;
    std::string answer;
  };
  Case cases[] = {
      {"factory preset", wordMessage("request-preset", {1, 5, 1, 1, -1}), "registry-data 1 tag 5 kind 1 preset 5l8l:2.1 Mastering"},
      {"current program", wordMessage("request-preset", {1, 6, 0, -1, -1}), "registry-data 1 tag 6 kind 1 preset 5l8l:Default"},
      {"bad index: header only", wordMessage("request-preset", {1, 7, 1, 9, -1}), "registry-data 1 tag 7 kind 1 none"},
      {"captured from another registry", wordMessage("request-preset", {2, 8, 0, -1, -1}), "registry-data 2 tag 8 kind 1 preset ZRIO:"},
      {"factory bank", wordMessage("request-bank", {1, 9, 1}), "registry-data 1 tag 9 kind 0 bank 4"},
      {"bank of another registry: header only", wordMessage("request-bank", {2, 10, 0}), "registry-data 2 tag 10 kind 0 none"},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(instance.request(c.message), "");
    EXPECT_EQ(updates(), Lines{c.answer});
  }
}

// A registry request of the listener id, the words and a preset.
CByteBuffer presetRequest(const char* name, std::initializer_list<int32_t> words, const CAudioPreset& preset,
                          size_t cut = 0) {
  CParamMessageWriter writer(name);
  for (int32_t w : words) writer.i32(w);
  EXPECT_EQ(test::takeMessage(preset.save(writer.stream())), "");
  CByteBuffer message;
  writer.take(message);
  if (cut) message.setSize(int32_t(message.getSize() - cut));
  return message;
}

TEST_F(CParamInterfaceBaseTest, PresetsFromRequests) {
  ASSERT_EQ(instance.request(requestOf(listenRegistry("param-registry", 1))), "");
  CAudioPreset preset;
  instance.factoryPreset(1, preset);
  CAudioPreset foreign;
  foreign.name = CString("ZZZZ:Other");
  updates();

  // Cut short or incompatible: an error, nothing changes.
  EXPECT_NE(instance.request(presetRequest("activate-preset", {1, -1}, preset, 3)), "");
  EXPECT_EQ(instance.request(presetRequest("activate-preset", {1, -1}, foreign)), "Incompatible preset.");
  EXPECT_NE(instance.request(presetRequest("set-default-preset", {1}, preset, 1)), "");
  EXPECT_EQ(instance.request(presetRequest("activate-preset", {1, 0x0901FFFF}, preset)), "Bad group index.");
  EXPECT_EQ(updates(), Lines{});
  EXPECT_EQ(history(), Lines{"Undo history start"});

  // "2.1 Mastering" routes the low band to channel 2, the others to 3.
  EXPECT_EQ(value(kLfeIndex), 3);
  EXPECT_EQ(instance.request(presetRequest("activate-preset", {1, -1}, preset)), "");
  EXPECT_EQ(history().size(), 2u);
  EXPECT_EQ(value(kLfeIndex), 2);
  EXPECT_EQ(instance.request(wordMessage("activate-default-preset", {1})), "");
  EXPECT_EQ(history().back(), "Master reset");
  EXPECT_EQ(value(kLfeIndex), 3);
  EXPECT_EQ(instance.request(wordMessage("activate-factory-preset", {1, 1})), "");
  EXPECT_EQ(value(kLfeIndex), 2);
  EXPECT_EQ(instance.request(wordMessage("update-shadow-preset", {1})), "");
  EXPECT_EQ(instance.request(wordMessage("activate-default-preset", {1})), "");
  EXPECT_EQ(value(kLfeIndex), 3);
  EXPECT_EQ(instance.request(wordMessage("exchange-shadow-preset", {1})), "");
  EXPECT_EQ(value(kLfeIndex), 2);
}

TEST_F(CParamInterfaceBaseTest, TruncatedRequestsChangeNothing) {
  ASSERT_EQ(listen(kXoFreq, 1), "");
  ASSERT_EQ(instance.request(requestOf(createUndo(1, "a"))), "");
  updates();
  CParamRequestChangeParam changeRequest;
  changeRequest.listenerId = 1;
  changeRequest.undoId = 1;
  const std::vector<double> values{200};
  changeRequest.block = test::makeBlock(0, 0, values, 0, test::floatFormat());
  const CByteBuffer messages[] = {
      requestOf(createUndo(2, "b")), requestOf(submitUndo(1, "x")), wordMessage("remove-undo-data", {1}),
      wordMessage("request-undo-history", {client}), requestOf(listenParam(kLfGain, 2)),
      wordMessage("unlisten-param", {1}), requestOf(changeRequest), wordMessage("reset-param", {1, 0, 0, 1, 0}),
      requestOf(listenRegistry("param-registry", 3)), wordMessage("rename-preset", {1, 0}),
  };
  for (const CByteBuffer& whole : messages) {
    CByteBuffer cut;
    cut.assign(whole);
    cut.setSize(int32_t(whole.getSize()) - 1);
    EXPECT_NE(instance.request(cut), "") << test::describeUpdate(whole);
  }
  EXPECT_EQ(updates(), Lines{});
  EXPECT_EQ(value(kXoFreq), kXoStart);
  EXPECT_EQ(instance.base->getParamListenerCount(), 1);
  EXPECT_EQ(instance.base->getRegistryListenerCount(), 0);
  EXPECT_EQ(instance.base->getPendingUndoCount(), 1);
}

TEST_F(CParamInterfaceBaseTest, ReleasedBaseLeavesTheConnector) {
  ASSERT_EQ(listen(kXoFreq, 1), "");
  ASSERT_EQ(instance.request(requestOf(listenRegistry("param-registry", 2))), "");
  updates();
  static_cast<CObject*>(instance.base)->release();
  instance.base = nullptr;
  EXPECT_EQ(instance.request(wordMessage("unlisten-param", {1})), "No base object defined.");
  // Its listeners are gone from the parameter. (The registries still name
  // it as their history, so nothing else is touched here.)
  instance.tree.set("modQXRMod.xo-freq", 99);
  EXPECT_EQ(updates(), Lines{});
}

} // namespace
} // namespace zel
