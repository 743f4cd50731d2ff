/*
 * Sets up the shared definitions and the per-instance objects that a visualisation collector works
 * with, and reads its replies back. VizDefinitions has to exist before a VizInstance, because
 * describing a parameter looks its definition up in the global shared root. An instance's setters
 * go through its parameters and then run the main loop, so their effects have taken place by the
 * next call. A reply's bytes are parsed by replyRecords into a flat list that tests can compare.
 */
#include "Support/VizInstances.h"

#include <gtest/gtest.h>

#include <cstring>

#include "Audio/CAudioParamChangeContext.h"
#include "Audio/CAudioParamDef.h"
#include "Audio/StreamFields.h"
#include "Core/CMemoryReader.h"
#include "Core/CWriteSeqBuffer.h"
#include "Support/AudioDataSet.h"

namespace zel::test {

namespace {

const char* const kDefinitions = R"(<audio name="audio"><paramcvt name="paramcvt">
  <audio:cvt-text name="text"/>
  <audio:cvt-real name="real"/>
</paramcvt>
<audio:param name="param-enable-viz" element-size="1" is-single-group="true" is-single-element="true" converter="audio.paramcvt.real" min-values="0" max-values="1" def-values="0"/>
<audio:param name="number" element-size="1" converter="audio.paramcvt.real" min-values="-100" max-values="100" def-values="0"/>
<audio:param name="text" element-size="1" data-type="string" converter="audio.paramcvt.text" def-values=""/>
</audio>)";

} // namespace

VizDefinitions::VizDefinitions() {
  m_folders.local();
  EXPECT_EQ(loadAudioElements(m_root, kDefinitions), "");
  // Exchanging in null sets the earlier slot table aside, so slots taken by another fixture can't
  // show up here.
  m_previousTable = CAudioVizSlotManager::exchangeShared(nullptr);
}

// Putting the earlier table back hands out the one used during this fixture, which is then
// deleted; deleting null does no harm if none was made.
VizDefinitions::~VizDefinitions() { delete CAudioVizSlotManager::exchangeShared(m_previousTable); }

CAudioParam* VizDefinitions::describe(CAudioParam* param, const char* definition) {
  auto* def = dynamic_cast<CAudioParamDef*>(g_sharedRoot->findObject(CString("audio.") + definition));
  EXPECT_NE(def, nullptr) << definition;
  // An unknown definition fails the test but still returns the parameter, undescribed.
  if (def) param->setInfo(&def->getInfo(), nullptr, CAudioParamChangeContext{});
  return param;
}

VizInstance::VizInstance(bool exporting) {
  CObject* child = nullptr;
  EXPECT_EQ(takeAllLines(m_tree.root()->addChild(&child, CString("audio:viz-collector"), CString("viz-collector"), 0)), "");
  // The namespace is spelled out because the member setText would hide the free function here.
  zel::test::setText(child, "env", "^audio-env");
  zel::test::setText(child, "param-collector", "^param-collector");
  if (exporting) {
    zel::test::setText(child, "export-slot-param", "plugin.modMain.export-slot");
    zel::test::setText(child, "export-opt-param1", "plugin.modMain.opt1");
    zel::test::setText(child, "export-opt-param2", "plugin.modMain.opt2");
    for (const char* name : {"plugin.modMain.export-slot", "plugin.modMain.opt1", "plugin.modMain.opt2"})
      VizDefinitions::describe(param(name), "number");
    for (const char* name : {"plugin.modMain.io-params.group-names", "plugin.modMain.instance-name", "plugin.modMain.host-track-name"})
      VizDefinitions::describe(param(name), "text");
  }
  // The references and, when exporting, the parameter descriptions must be in place by now, since
  // init starts the collector with them.
  EXPECT_EQ(takeAllLines(child->init()), "");
  m_collector = dynamic_cast<CAudioVizCollector*>(child);
}

CAudioParam* VizInstance::param(const char* fullName) const { return m_tree.collector()->getParam(CString(fullName)); }

void VizInstance::setNumber(const char* fullName, int32_t group, double value) const {
  param(fullName)->setValue(group, nullptr, nullptr, value);
  CMainLoop::get().runPending();
}

void VizInstance::setText(const char* fullName, int32_t element, const char* value) const {
  EXPECT_EQ(takeMessage(param(fullName)->setString(0, element, CString(value), nullptr, nullptr, CAudioParamChangeContext{})), "");
  CMainLoop::get().runPending();
}

// The enable parameter is found by the source's name with "-enable" added: "a.b" reads
// "a.b-enable". Having no description gives -1, which stays distinct from a stored 0.
double VizInstance::enableValue(const char* source) const {
  CAudioParam* p = param((std::string(source) + "-enable").c_str());
  return p->getInfo() ? p->getValue(0, 0) : -1.0;
}

void VizInstance::setClock(double seconds) const {
  // Both values change under one hold of the lock, so a reader that takes it sees the clock and
  // the piece's end time agree.
  CUnfairLockGuard lock(env()->getLock());
  env()->setClockLocked(seconds);
  env()->setPieceEndTimeLocked(seconds);
}

CByteBuffer VizInstance::reply(double rate) const {
  CWriteSeqBuffer out;
  EXPECT_EQ(takeAllLines(m_collector->writeVizData(out, rate)), "");
  CByteBuffer b;
  out.takeData(b);
  return b;
}

double replyBlockTime(const CByteBuffer& reply) {
  double t = 0.0;
  // A reply shorter than the 8 bytes of the time gives 0.
  if (reply.getSize() >= 8) std::memcpy(&t, reply.getData(), 8);
  return t;
}

// After the block time come groups, each a record count, a source name and that many records; a
// count of 0 is the end mark. A group with count 2 and name "a" therefore gives two entries whose
// source is "a".
std::vector<VizReplyRecord> replyRecords(const CByteBuffer& reply) {
  std::vector<VizReplyRecord> out;
  CMemoryReader in(reply.getData(), int32_t(reply.getSize()));
  double time;
  EXPECT_EQ(takeMessage(readF64s(in, &time, 1)), "");
  for (;;) {
    uint32_t n = 0;
    EXPECT_EQ(takeMessage(readU32(in, n)), "");
    if (n == 0) break;
    CString name;
    EXPECT_EQ(takeMessage(in.readString(name)), "");
    for (uint32_t i = 0; i < n; ++i) {
      CAudioVizData* record = nullptr;
      EXPECT_EQ(takeMessage(CAudioVizData::readVizData(in, record)), "");
      // Without this record the start of the next one is unknown, so reading stops and what was
      // gathered is returned.
      if (!record) return out;
      out.push_back({text(name), record->typeId, record->slot, record->item});
      delete record;
    }
  }
  int64_t position = 0, size = 0;
  EXPECT_EQ(in.getPosition(position), nullptr);
  EXPECT_EQ(in.getSize(size), nullptr);
  EXPECT_EQ(position, size) << "bytes after the end mark";
  return out;
}

} // namespace zel::test
