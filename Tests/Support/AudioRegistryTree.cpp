#include "Support/AudioRegistryTree.h"

#include <gtest/gtest.h>

#include "Audio/CAudioParamValueBlock.h"
#include "Core/CStringArray.h"
#include "Support/AudioDataSet.h"
#include "Support/AudioParams.h"
#include "Support/DataSetLoad.h"

namespace zel::test {

namespace {

const char* const kSharedData = R"(<audio name="audio">
  <paramcvt name="paramcvt"><audio:cvt-real name="real" decimals="3"/><audio:cvt-real name="step" decimals="0" is-discrete="true"/><audio:cvt-text name="text"/></paramcvt>
  <modMain name="modMain">
    <audio:param name="instance-name" element-size="1" data-type="string" converter="audio.paramcvt.text" def-values="Unnamed" is-persistent="true"/>
    <audio:param name="preset-name" element-size="1" data-type="string" converter="audio.paramcvt.text" def-values="Default" is-storable="true" is-single-group="true" is-single-element="true"/>
    <audio:param name="live" element-size="1" visual-name="Live" converter="audio.paramcvt.real" min-values="-1000" max-values="1000" def-values="0"/>
    <audio:param name="selector" element-size="1" converter="audio.paramcvt.real" min-values="-1" max-values="100" def-values="-1" param-registry="enum"/>
    <audio:param name="steps" element-size="1" visual-name="Steps" converter="audio.paramcvt.step" min-values="-4" max-values="4" def-values="0"/>
    <audio:param name="keep" element-size="1" visual-name="Keep" converter="audio.paramcvt.real" min-values="-1000" max-values="1000" def-values="0" is-persistent="true"/>
    <modQXRMod name="modQXRMod">
      <audio:param name="chn-mode" element-size="1" converter="audio.paramcvt.real" min-values="-1" max-values="5" def-values="-1" is-storable="true"/>
      <audio:param name="def-chn-mode" element-size="1" converter="audio.paramcvt.real" min-values="0" max-values="4" def-values="0" is-storable="true"/>
      <audio:param name="lf-gain" element-size="1" converter="audio.paramcvt.real" min-values="0" max-values="4" def-values="0.5" is-storable="true"/>
      <audio:param name="lfe-chn-index" element-size="1" converter="audio.paramcvt.real" min-values="0" max-values="7" def-values="5" is-storable="true"/>
      <audio:param name="lfe-gain" element-size="1" converter="audio.paramcvt.real" min-values="0" max-values="4" def-values="1" is-storable="true"/>
      <audio:param name="lfe-highs-mute" element-size="1" converter="audio.paramcvt.real" min-values="0" max-values="1" def-values="0" is-storable="true"/>
      <audio:param name="mix-gain" element-size="1" converter="audio.paramcvt.real" min-values="0" max-values="4" def-values="1" is-storable="true"/>
      <audio:param name="xo-freq" element-size="1" converter="audio.paramcvt.real" min-values="20" max-values="500" def-values="80" is-storable="true"/>
      <audio:param name="xo-type" element-size="1" converter="audio.paramcvt.real" min-values="0" max-values="4" def-values="1" is-storable="true"/>
    </modQXRMod>
    <io-params name="io-params">
      <audio:param name="group-names" element-size="1" data-type="string" converter="audio.paramcvt.text" def-values="Main,Side"/>
      <audio:param name="sidechain" element-size="1" converter="audio.paramcvt.real" min-values="0" max-values="16" def-values="0" is-storable="true"/>
    </io-params>
    <uicolor-params name="uicolor-params">
      <audio:param name="mode-name" element-size="1" data-type="string" converter="audio.paramcvt.text" def-values="Default" is-storable="true" is-single-group="true" is-single-element="true"/>
      <audio:param name="hue" element-size="1" converter="audio.paramcvt.real" min-values="0" max-values="360" def-values="0" is-storable="true"/>
      <audio:param name="palette" data-type="raw" element-size="1" converter="audio.paramcvt.real" min-values="0" max-values="1" def-values="0" is-storable="true" is-single-group="true" is-single-element="true"/>
    </uicolor-params>
  </modMain>
</audio>)";

// The parameters the definitions above describe, below "plugin.modMain.".
const char* const kAllParams[] = {
    "instance-name", "preset-name", "live", "steps", "keep", "selector", "modQXRMod.chn-mode", "modQXRMod.def-chn-mode",
    "modQXRMod.lf-gain", "modQXRMod.lfe-chn-index", "modQXRMod.lfe-gain", "modQXRMod.lfe-highs-mute",
    "modQXRMod.mix-gain", "modQXRMod.xo-freq", "modQXRMod.xo-type", "io-params.group-names", "io-params.sidechain",
    "uicolor-params.mode-name", "uicolor-params.hue", "uicolor-params.palette", nullptr};

std::string registryElement(const char* name, const char* id, const char* hierarchy, const std::string& extra) {
  return std::string("<audio:param-registry name=\"") + name + "\" id=\"" + id + "\" hierarchy=\"" + hierarchy +
         "\" def-name-remap=\"plugin=audio\" param-undo=\"^interface-base\" param-collector=\"^param-collector\" "
         "group-names-param=\"plugin.modMain.io-params.group-names\" " +
         extra + "/>";
}

} // namespace

const char* const kFactoryParams[] = {"modQXRMod.chn-mode",      "modQXRMod.def-chn-mode", "modQXRMod.lf-gain",
                                      "modQXRMod.lfe-chn-index", "modQXRMod.lfe-gain",     "modQXRMod.lfe-highs-mute",
                                      "modQXRMod.mix-gain",      "modQXRMod.xo-freq",      "modQXRMod.xo-type",
                                      nullptr};

AudioRegistryTree::AudioRegistryTree(const RegistryTreeOptions& options, const std::string& historyElements) : m_previousShared(g_sharedRoot) {
  ensureResourceMap();
  registerOnce(g_testUndoCreatorTable);
  // Definitions resolve their converters from the global shared root.
  g_sharedRoot = m_shared.get();
  EXPECT_EQ(loadAudioElements(m_shared, kSharedData), "");
  const std::string masterExtra = "is-master=\"true\" preset-name-param=\"plugin.modMain.preset-name\" "
                                  "preset-naming=\"Master preset\" file=\"" +
                                  options.masterFile + "\"";
  const std::string elements =
      "<audio:audio-env name=\"audio-env\"/>"
      "<audio:param-collector name=\"param-collector\" env=\"^audio-env\"/>" +
      (historyElements.empty()
           ? std::string("<test:param-undo name=\"interface-base\" param-collector=\"^param-collector\" "
                         "undo-count-max=\"32\"/>")
           : historyElements) +
      registryElement("param-registry", "5l8l", "plugin.modMain", masterExtra) +
      registryElement("param-registry-io", "ZRIO", "plugin.modMain.io-params", "preset-naming=\"Routing preset\"") +
      registryElement("param-registry-uicolor", "ZRUS", "plugin.modMain.uicolor-params",
                      "is-global-param-storable=\"true\" preset-name-param=\"plugin.modMain.uicolor-params.mode-name\" "
                      "preset-naming=\"UI color preset\"") +
      options.extraElements;
  EXPECT_EQ(loadAudioElements(m_root, elements), "");
  m_collector = dynamic_cast<CAudioParamCollector*>(m_root->findObject(CString("param-collector")));
  m_undo = dynamic_cast<CAudioParamUndo*>(m_root->findObject(CString("interface-base")));
  EXPECT_NE(m_collector, nullptr);
  EXPECT_NE(m_undo, nullptr);
}

AudioRegistryTree::~AudioRegistryTree() {
  m_root->release();
  m_root.forget();
  g_sharedRoot = m_previousShared;
}

CAudioParamRegistry* AudioRegistryTree::registry(const char* name) const {
  return dynamic_cast<CAudioParamRegistry*>(m_root->findObject(CString(name)));
}

CAudioParam* AudioRegistryTree::param(const std::string& name) const {
  return m_collector->getParam(CString(("plugin.modMain." + name).c_str()));
}

void AudioRegistryTree::bind() {
  for (const char* const* n = kAllParams; *n; ++n) param(*n);
  m_collector->bindParams();
}

double AudioRegistryTree::value(const std::string& name) const { return param(name)->getValue(0, 0); }

std::string AudioRegistryTree::text(const std::string& name) const { return zel::test::text(param(name)->getString(0, 0)); }

void AudioRegistryTree::set(const std::string& name, double v, CAudioParamUndoData* undo, const void* originator) {
  CAudioParamChangeContext context;
  context.undo = undo;
  const std::vector<double> values{v};
  CAudioParamValueBlock b = makeBlock(0, 0, values, 1, floatFormat());
  b.originator = originator;
  param(name)->setValues(b, nullptr, context);
}

void AudioRegistryTree::setText(const std::string& name, const std::string& t, CAudioParamUndoData* undo,
                                const void* originator) {
  CAudioParamChangeContext context;
  context.undo = undo;
  EXPECT_EQ(takeMessage(param(name)->setString(0, 0, CString(t.c_str()), originator, nullptr, context)), "");
}

std::vector<std::string> AudioRegistryTree::history(int32_t* position) const {
  CStringArray names;
  int32_t pos = 0;
  m_undo->getHistory(names, pos);
  if (position) *position = pos;
  std::vector<std::string> out;
  for (const CString* n : names) out.push_back(zel::test::text(*n));
  return out;
}

} // namespace zel::test
