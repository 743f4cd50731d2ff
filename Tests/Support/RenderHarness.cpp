/*
 * Builds a plug-in's main and output processes on a private object tree and pushes audio through
 * them without a host. build() must succeed before anything else is used, since the other methods
 * follow the pointers it sets. render() cuts a request into pieces; renderPiece() applies
 * parameter changes, fills the input link's buffers, runs the main process, and copies what the
 * output process gathers to the caller. Parameter writes go through the same collector that each
 * piece drains first, so a new value holds from the start of a piece.
 */
#include "Support/RenderHarness.h"

#include <algorithm>
#include <cstring>

#include "Audio/CAudioEnv.h"
#include "Audio/CAudioParam.h"
#include "Audio/CAudioParamCollector.h"
#include "Audio/CAudioParamValueBlock.h"
#include "Audio/CTALVOBufferPool.h"
#include "Audio/Processes/CAudioProcessBase.h"
#include "Audio/Processes/CAudioProcessDefBase.h"
#include "Audio/Processes/CAudioProcessLink.h"
#include "Core/CError.h"
#include "Core/CObject.h"
#include "Platform/CFloatModeGuard.h"

namespace zel::test {

namespace {

std::string lines(CError* e) {
  CString out;
  takeErrorText(e, out, true);
  // The buffer needs a name: it must live until the returned string has copied its bytes up to the
  // terminating zero.
  CByteBuffer utf8 = out.toUTF8();
  return reinterpret_cast<const char*>(utf8.getData());
}

} // namespace

RenderHarness::GroupSoloInfo::GroupSoloInfo() {
  elementSize = 1;
  singleElement = true;
  name = CString("plugin.modMain.io-params.channel-group-solo");
  minimums.add(0.0);
  maximums.add(1.0);
  delete defaults.parseDefValues(CString("0"), CAudioParamFormat{1, 0, 0, 1}, nullptr);
}

RenderHarness::RenderHarness() = default;

RenderHarness::~RenderHarness() {
  // The links are cut while both processes still exist, and the tree goes last because the process
  // environment points into it. The context and the solo description are members, so they outlive
  // this body. The null checks cover a build that stopped early.
  if (m_main) m_main->disconnectAll();
  delete m_main;
  delete m_output;
  if (m_root) m_root->release();
}

// Call it once per object. After an error, the destructor releases whatever had been made by then.
std::string RenderHarness::build(uint32_t channels, double rate) {
  if (channels < 1 || channels > kMaxChannels) return "channel count out of range";
  m_channels = channels;
  m_rate = rate;
  m_root = CObject::create();
  m_root->setupNew(nullptr);
  if (CError* e = m_root->createChild(&m_plugin, CString("plugin"), CString("plugin"), false, nullptr)) return lines(e);
  m_audioEnv = dynamic_cast<CAudioEnv*>(m_root->findObject(CString("plugin.audio-env")));
  m_collector = dynamic_cast<CAudioParamCollector*>(m_root->findObject(CString("plugin.param-collector")));
  if (!m_audioEnv || !m_collector) return "the instance has no audio environment or collector";

  // Both processes receive a pointer to m_env, so it is filled before they are created.
  m_env.audioEnv = m_audioEnv;
  m_env.context = &m_context;
  m_env.collector = m_collector;
  m_env.pool = m_context.getBufferPool(0);
  m_collector->getParam(m_soloName)->setInfo(&m_soloInfo, nullptr, {nullptr, nullptr, 1});

  auto* mainDef = dynamic_cast<CAudioProcessDefBase*>(m_root->findObject(CString("shared::audio.modMain")));
  auto* outputDef = dynamic_cast<CAudioProcessDefBase*>(m_root->findObject(CString("shared::audio.modOutput")));
  if (!mainDef || !outputDef) return "the shared data has no process definitions";
  if (CError* e = mainDef->createProcess(&m_main, m_mainName, &m_env, 0, 0, m_env.pool, false, false)) return lines(e);
  if (CError* e = outputDef->createProcess(&m_output, m_outputName, &m_env, 0, 0, m_env.pool, false, false))
    return lines(e);

  // The host input: channel i of the link is host channel i, tag 0.
  m_inputLink = m_main->createInputLink(0, 0);
  CAudioChannelEntry format[kMaxChannels] = {};
  for (uint32_t c = 0; c < channels; ++c) format[c].channel = c;
  m_inputLink->copyFormat(rate, format, channels);
  m_main->connectOutput(m_output, 0, 0);

  m_collector->bindParams();
  m_audioEnv->setProcessing(true);
  // renderPiece() sets no floating-point mode itself, so the settle sample needs a guard here.
  CFloatModeGuard guard;
  renderPiece(nullptr, nullptr, 1);
  return "";
}

void RenderHarness::render(const double* const* in, double* const* out, uint32_t n, uint32_t maxPiece) {
  CFloatModeGuard guard;
  const double* inAt[kMaxChannels];
  double* outAt[kMaxChannels];
  // A maxPiece of 0 becomes 1, as the loop below would otherwise never advance. With n = 1000 and
  // maxPiece = 300 the pieces are 300, 300, 300 and 100.
  maxPiece = std::clamp<uint32_t>(maxPiece, 1, kMaxPiece);
  for (uint32_t done = 0; done < n;) {
    const uint32_t piece = std::min(maxPiece, n - done);
    for (uint32_t c = 0; c < m_channels; ++c) {
      inAt[c] = in && in[c] ? in[c] + done : nullptr;
      outAt[c] = out && out[c] ? out[c] + done : nullptr;
    }
    renderPiece(inAt, outAt, piece);
    done += piece;
  }
}

void RenderHarness::renderPiece(const double* const* in, double* const* out, uint32_t n) {
  m_collector->processAudioChanges();
  for (uint32_t c = 0; c < m_channels; ++c) {
    // Each piece takes fresh buffers from the pool and hands them to the link's slots; they are
    // not freed here.
    double* b = allocAudioBuffer(m_env.pool, int32_t(n * sizeof(double)));
    if (in && in[c])
      std::memcpy(b, in[c], n * sizeof(double));
    else
      std::memset(b, 0, n * sizeof(double));
    m_inputLink->slots[c]->buffer = b;
  }
  m_inputLink->blockLength = n;
  m_main->process();

  // Each channel carries the first input the output process has for it and
  // silence where it has none.
  uint32_t written[kMaxChannels] = {};
  m_output->gatherInputs();
  if (const CAudioProcessPort* port = m_output->findPort(0)) {
    const uint32_t length = std::min(n, m_output->getBlockLength());
    for (uint32_t i = 0; i < port->slotCount; ++i) {
      // The mask keeps the index within the 16 entries of written.
      const uint32_t c = port->entries[i].channel & 15;
      const double* b = port->slots[i]->buffer;
      // An entry without a buffer does not claim its channel, so a later entry for the same
      // channel can still fill it.
      if (c >= m_channels || written[c] || !b) continue;
      if (out && out[c]) std::memcpy(out[c], b, length * sizeof(double));
      written[c] = length;
    }
  }
  // Only after the copies, which read straight from the gathered slots' buffers.
  m_output->releaseInputs();
  // Also pads a short block: if 500 of 512 samples were written, the last 12 become zero.
  for (uint32_t c = 0; c < m_channels; ++c)
    if (out && out[c] && written[c] < n) std::memset(out[c] + written[c], 0, (n - written[c]) * sizeof(double));
}

CAudioParam* RenderHarness::param(const char* name) const {
  return m_collector->getParam(CString("plugin.modMain.") + name);
}

void RenderHarness::set(const char* name, double value) const { param(name)->setValue(0, nullptr, nullptr, value); }

void RenderHarness::setElement(const char* name, int32_t element, double value) const {
  CAudioParam* p = param(name);
  CAudioParamValueBlock block;
  block.group = 0;
  block.first = element;
  block.count = 1;
  block.format = p->getValues().format;
  // Points at this call's own argument, so the block is valid only until the function returns.
  block.values = &value;
  p->setValues(block, nullptr, {});
}

} // namespace zel::test
