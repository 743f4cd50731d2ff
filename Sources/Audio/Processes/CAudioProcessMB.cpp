#include "Audio/Processes/CAudioProcessMB.h"

#include "Audio/CAudioParamStorage.h"
#include "Audio/Processes/CAudioModule.h"
#include "Audio/Processes/CAudioProcessDefBase.h"
#include "Core/CStringArray.h"
#include "Core/TypedLookup.h"

namespace zel {

namespace {

bool holds(const CArray<uint32_t>& ports, uint32_t port) {
  for (uint32_t p : ports)
    if (p == port) return true;
  return false;
}

// The definition an attribute text names from the definition, or null.
CAudioProcessDefBase* optionalDef(CAudioProcessDefBase* definition, const CString& path) {
  return path.isEmpty() ? nullptr : dynamic_cast<CAudioProcessDefBase*>(definition->findObject(path));
}

} // namespace

CAudioProcessMB::CAudioProcessMB() { m_leaf = 0; }

CAudioProcessMB::~CAudioProcessMB() {
  for (int32_t b = m_bands.count - 1; b >= 0; --b) {
    CMultibandBand* band = m_bands[b];
    delete band->process;
    for (int32_t i = band->ports.count - 1; i >= 0; --i) {
      delete band->ports[i].hp;
      delete band->ports[i].lp;
      delete band->ports[i].pre;
    }
    delete band;
  }
}

// --- building ----------------------------------------------------------------------

CError* CAudioProcessMB::init() {
  CAudioProcessDefBase* def = m_definition;
  if (def->getMultibandFreqParam().isEmpty())
    return ZEL_ERROR(nullptr, getFullName(),
                     "@zelstr_CAudioProcessMB_init_NoMBFreqParamDefined No 'multiband-freq-param' attribute defined.");
  if (def->getMultibandCountParam().isEmpty())
    return ZEL_ERROR(nullptr, getFullName(),
                     "@zelstr_CAudioProcessMB_init_NoMBCountParamDefined No 'multiband-count-param' attribute defined.");
  bindParamByName(resolveRelativeName(def->getMultibandFreqParam(), getFullName()), &m_freqValues, &m_freqMask, false,
                  true);
  bindParamByName(resolveRelativeName(def->getMultibandCountParam(), getFullName()), &m_countValues, &m_countMask,
                  false, false);
  m_preDef = optionalDef(def, def->getMultibandPre());
  if (CError* e = def->findObjectByAttr(&m_lpDef, CString("multiband-lp"), true))
    return ZEL_PASS_ERROR(e, getFullName());
  m_hpDef = optionalDef(def, def->getMultibandHp());
  m_lpName = getFullName() + ".lp";
  m_hpName = getFullName() + ".hp";
  m_preName = getFullName() + ".pre";
  m_modName = getFullName() + ".mod";
  CStringArray parts;
  def->getMultibandPtPorts().split(parts, ',', true, true);
  for (const CString* part : parts) {
    bool ok = false;
    const int32_t port = part->trim().toInt(-1, &ok);
    if (ok && port >= 0) m_passThroughPorts.add(port);
  }
  return nullptr;
}

CAudioProcessBase* CAudioProcessMB::createBandProcess(CAudioProcessDefBase* definition, const CString& name,
                                                      int32_t element) {
  CAudioProcessBase* process = nullptr;
  if (CError* e = definition->createProcess(&process, name, m_env, m_group, element, m_pool, true, true)) {
    printError(e);
    delete e;
  }
  return process;
}

// --- wiring ------------------------------------------------------------------------

bool CAudioProcessMB::isPassThrough(uint32_t port) const {
  for (int32_t p : m_passThroughPorts)
    if (uint32_t(p) == port) return true;
  return false;
}

void CAudioProcessMB::feed(CAudioProcessBase* source, uint32_t port, CAudioProcessBase* target, uint32_t targetPort) {
  if (!source || !target) return;
  if (source == this)
    forwardPort(port, target, targetPort);
  else
    source->connectOutput(target, targetPort, 0);
}

void CAudioProcessMB::unfeed(CAudioProcessBase* source, uint32_t port, CAudioProcessBase* target,
                             uint32_t targetPort) {
  if (!source || !target) return;
  if (source == this)
    unforwardPort(port, target, targetPort);
  else
    source->disconnectOutput(target, targetPort, 0);
}

CAudioProcessBase* CAudioProcessMB::bandSource(const CMultibandBand* band, uint32_t port) const {
  if (band->number == 0) return const_cast<CAudioProcessMB*>(this);
  const CMultibandBand::CPortFilters* previous = m_bands[int32_t(band->number) - 1]->findPort(port);
  return previous ? previous->hp : nullptr;
}

void CAudioProcessMB::attachBandPort(CMultibandBand* band, CMultibandBand::CPortFilters& f, bool last) {
  const uint32_t p = f.port;
  const int32_t b = int32_t(band->number);
  if (isPassThrough(p)) {
    feed(this, p, band->process, p);
  } else if (last && (m_hpDef || b == 0)) {
    feed(bandSource(band, p), p, band->process, p);
  } else if (!m_hpDef) {
    f.lp = createBandProcess(m_lpDef, m_lpName, b);
    feed(this, p, f.lp, 0);
    feed(f.lp, p, band->process, p);
  } else {
    f.lp = createBandProcess(m_lpDef, m_lpName, b);
    f.hp = createBandProcess(m_hpDef, m_hpName, b);
    CAudioProcessBase* source = bandSource(band, p);
    feed(source, p, f.lp, 0);
    feed(source, p, f.hp, 0);
    if (m_preDef) {
      // A pre process that could not be made leaves the band's port unfed.
      f.pre = createBandProcess(m_preDef, m_preName, b);
      feed(f.lp, p, f.pre, 0);
      feed(f.pre, p, band->process, p);
    } else {
      feed(f.lp, p, band->process, p);
    }
  }
}

void CAudioProcessMB::detachBandPort(CMultibandBand* band, CMultibandBand::CPortFilters& f) {
  const uint32_t p = f.port;
  if (isPassThrough(p)) {
    unfeed(this, p, band->process, p);
    return;
  }
  // Whatever of the wirings above exists is undone; the rest finds nothing.
  CAudioProcessBase* source = bandSource(band, p);
  unfeed(source, p, band->process, p);
  CAudioProcessBase* filterSource = m_hpDef ? source : this;
  unfeed(filterSource, p, f.lp, 0);
  unfeed(filterSource, p, f.hp, 0);
  for (CAudioProcessBase* filter : {f.pre, f.hp, f.lp})
    if (filter) filter->disconnectAll();
  delete f.pre;
  delete f.hp;
  delete f.lp;
  f.pre = f.hp = f.lp = nullptr;
}

void CAudioProcessMB::syncBandPorts(CMultibandBand* band, const CArray<uint32_t>& ports, bool last) {
  int32_t kept = 0;
  for (int32_t i = 0; i < band->ports.count; ++i) {
    CMultibandBand::CPortFilters f = band->ports[i];
    if (holds(ports, f.port))
      band->ports[kept++] = f;
    else
      detachBandPort(band, f);
  }
  band->ports.count = kept;
  for (uint32_t p : ports) {
    if (band->findPort(p)) continue;
    CMultibandBand::CPortFilters f{p, nullptr, nullptr, nullptr};
    attachBandPort(band, f, last);
    // Kept ascending, so that the running order goes by port number.
    band->ports.add(f);
    int32_t i = band->ports.count - 1;
    for (; i > 0 && band->ports[i - 1].port > p; --i) band->ports[i] = band->ports[i - 1];
    band->ports[i] = f;
  }
}

// --- bands -------------------------------------------------------------------------

void CAudioProcessMB::addBand(bool last) {
  auto* band = new CMultibandBand();
  band->number = uint32_t(m_bands.count);
  band->process = createBandProcess(m_definition, m_modName, int32_t(band->number));
  m_bands.add(band);
  syncBandPorts(band, m_portMap, last);
  if (band->process) addChild(band->process);
}

void CAudioProcessMB::removeBand(CMultibandBand* band) {
  const CArray<uint32_t> none{};
  syncBandPorts(band, none, false);
  if (!band->process) return;
  removeChild(band->process);
  band->process->disconnectAll();
}

void CAudioProcessMB::destroyBand(CMultibandBand* band) {
  removeBand(band);
  --m_bands.count;
  delete band->process;
  delete band;
}

void CAudioProcessMB::setBandCount(int32_t count) {
  const int32_t n = m_bands.count;
  if (n == count) return;
  if (n < count) {
    // A last band is wired differently from the others.
    if (n == 1 || (m_hpDef && n >= 1)) destroyBand(m_bands[n - 1]);
    while (m_bands.count < count) addBand(m_bands.count == count - 1);
    return;
  }
  const int32_t keep = count < 2 || m_hpDef ? count - 1 : count;
  while (m_bands.count > keep) destroyBand(m_bands[m_bands.count - 1]);
  if (count == 1 || m_hpDef) addBand(true);
}

void CAudioProcessMB::rebuildProcessList() {
  m_processList.count = 0;
  for (const CMultibandBand* band : m_bands) {
    for (const CMultibandBand::CPortFilters& f : band->ports)
      if (f.lp) m_processList.add(f.lp);
    for (const CMultibandBand::CPortFilters& f : band->ports)
      if (f.pre) m_processList.add(f.pre);
    for (const CMultibandBand::CPortFilters& f : band->ports)
      if (f.hp) m_processList.add(f.hp);
    if (band->process) m_processList.add(band->process);
  }
}

int32_t CAudioProcessMB::bandNumber(int32_t count, const double* frequencies, int32_t frequencyCount, int32_t stride,
                                    double rate) {
  int32_t bands = 1;
  double previous = 0.0;
  while (bands < count && bands - 1 < frequencyCount) {
    const double f = frequencies[int64_t(bands - 1) * stride];
    // Also false for NaN.
    if (!(f >= previous && f < rate * 0.5)) break;
    previous = f;
    ++bands;
  }
  return bands;
}

void CAudioProcessMB::rebuildBands() {
  int32_t count = 1;
  CAudioModule::readIndex(m_countValues, int32_t(m_group), 0, &count);
  const double* frequencies = nullptr;
  int32_t frequencyCount = 0;
  int32_t stride = 0;
  if (const CAudioParamStorage* s = m_freqValues; s && s->formatted && s->format.elementSize > 0) {
    const int32_t g = s->format.singleGroup ? 0 : int32_t(m_group);
    stride = s->format.elementSize;
    frequencies = s->getGroupValues(g);
    frequencyCount = s->getElementCount(g);
    if (!frequencies || frequencyCount == 0) {
      frequencies = s->defaults.begin();
      frequencyCount = s->getDefaultElementCount();
    }
  }
  const int32_t bands = bandNumber(count, frequencies, frequencyCount, stride, getInputRate());

  m_portMap.count = 0;
  for (const CAudioProcessPort* port : m_ports) {
    m_portMap.add(port->index);
    for (int32_t i = m_portMap.count - 1; i > 0 && m_portMap[i - 1] > m_portMap[i]; --i) {
      const uint32_t t = m_portMap[i];
      m_portMap[i] = m_portMap[i - 1];
      m_portMap[i - 1] = t;
    }
  }
  // Ports that are gone are detached from the last band to the first, since
  // each band's high-pass feeds the next one; new ports are attached from
  // the first band on, so that every band finds the previous one's
  // high-pass of the port.
  for (int32_t b = m_bands.count - 1; b >= 0; --b) {
    CArray<uint32_t> kept;
    for (const CMultibandBand::CPortFilters& f : m_bands[b]->ports)
      if (holds(m_portMap, f.port)) kept.add(f.port);
    syncBandPorts(m_bands[b], kept, b == m_bands.count - 1);
  }
  for (int32_t b = 0; b < m_bands.count; ++b) syncBandPorts(m_bands[b], m_portMap, b == m_bands.count - 1);
  setBandCount(bands);
  rebuildProcessList();
}

// --- blocks ------------------------------------------------------------------------

void CAudioProcessMB::update() {
  if (isFormatChanged() || m_freqMask || m_countMask) m_rebuildPending = 1;
  if (!m_rebuildPending || !beginGraphChange()) return;
  m_rebuildPending = 0;
  rebuildBands();
  endGraphChange();
}

void CAudioProcessMB::process() {
  gatherInputs();
  releaseInputs();
  processFed(m_processList);
}

void CAudioProcessMB::reset() {
  CAudioProcessBase::reset();
  for (CAudioProcessBase* p : m_processList) p->reset();
}

void CAudioProcessMB::disconnectAll() {
  for (CAudioProcessBase* p : m_processList) p->disconnectAll();
  CAudioProcessBase::disconnectAll();
}

} // namespace zel
