/*
 * Builds the data-set text of a small plug-in from a description, loads it as shared data, and
 * offers helpers for working with the instance's parameters. The text holds a "plugin" template
 * with the instance's objects and an "audio" part with converters, the process definition and its
 * parameters. The description's pieces are pasted in as they are, so they must be well-formed
 * markup. The scopes undo only what they set up themselves, and the lock helper keeps a parameter
 * locked on a second thread until told to let go.
 */
#include "Support/WrapperDataSets.h"

#include <gtest/gtest.h>

#include "AudioCreatorTable.h"
#include "Audio/CAudioParam.h"
#include "Audio/CAudioParamCollector.h"
#include "Audio/CAudioParamLockGuard.h"
#include "OtherCreatorTable.h"

namespace zel::test {

namespace {

// One float parameter definition.
std::string floatParam(const char* name, const char* min, const char* max, const char* defaults,
                       const char* flags = "is-global=\"true\"") {
  return std::string(R"(<audio:param name=")") + name + "\" " + flags +
         R"( element-size="1" is-single-group="true" converter="shared::audio.paramcvt.real" )"
         R"(min-values=")" +
         min + R"(" max-values=")" + max + R"(" def-values=")" + defaults + R"("/>)";
}

// The flags are pasted between the name and the fixed attributes; passing other flags replaces the
// global marking and doesn't add to it.
std::string stringParam(const char* name, const char* defaults, const char* flags = "is-global=\"true\"") {
  return std::string(R"(<audio:param name=")") + name + "\" " + flags +
         R"( data-type="string" element-size="1" is-single-group="true" )"
         R"(converter="shared::audio.paramcvt.text" min-values="0" max-values="1" def-values=")" +
         defaults + R"("/>)";
}

bool omitted(const WrapperDataDesc& desc, const char* name) {
  // The spaces around both texts make only whole names match: omitting "interface-base-connector"
  // doesn't also omit "interface-base". Names in the list are to be parted by single spaces or
  // more.
  return (" " + desc.omit + " ").find(std::string(" ") + name + " ") != std::string::npos;
}

} // namespace

std::string wrapperDataSet(const WrapperDataDesc& desc) {
  std::string t = "<data-set><project name=\"project\" " + desc.project + " " + desc.options + "/>";
  t += R"(<template name="plugin" creator="plugin">)";
  // Order matters to a reader of the references: each "^" name points to an entry further up.
  // Omitting an entry leaves the references to it in the others as they are. The entry with a null
  // element is the one whose content comes from the description.
  const struct {
    const char* name;
    const char* element;
  } objects[] = {
      {"audio-env", R"(<audio:audio-env name="audio-env"/>)"},
      {"param-collector", R"(<audio:param-collector name="param-collector" env="^audio-env"/>)"},
      {"viz-collector",
       R"(<audio:viz-collector name="viz-collector" env="^audio-env" param-collector="^param-collector"/>)"},
      {"interface-base-connector", R"(<other:param-interface-base-connector-uni name="interface-base-connector"/>)"},
      {"interface-base",
       R"(<audio:interface-base name="interface-base" base-connector="^interface-base-connector" )"
       R"(viz-collector="^viz-collector" param-collector="^param-collector" undo-count-max="32"/>)"},
      {"param-registry",
       R"(<audio:param-registry name="param-registry" id="TST1" hierarchy="plugin.modMain" is-master="true" )"
       R"(is-global-param-storable="true" file="" preset-name-param="" preset-naming="Master preset" )"
       R"(def-name-remap="plugin=audio" param-undo="^interface-base" param-collector="^param-collector" )"
       R"(group-names-param="" is-enumerated="false" is-element-enum="false" store-name=""/>)"},
      {"ext-param-list", nullptr},
      {"cctable", R"(<audio:cctable name="cctable"/>)"},
  };
  for (const auto& o : objects) {
    if (omitted(desc, o.name)) continue;
    if (o.element)
      t += o.element;
    else
      t += R"(<audio:ext-param-list name="ext-param-list">)" + desc.extParams + "</audio:ext-param-list>";
  }
  t += "</template>";
  t += R"(<audio name="audio" plugin-tag="plugin"><paramcvt name="paramcvt">)"
       R"(<audio:cvt-real name="real" is-discrete="false" label="" decimals="2"/>)"
       R"(<audio:cvt-text name="text" label="" is-discrete="true"/>)";
  // The description's converters join the two built-in ones inside the same element, so parameters
  // can name them the same way, as "shared::audio.paramcvt." and the converter's name.
  t += desc.converters + "</paramcvt>";
  t += desc.output;
  t += R"(<audio:process-def name="modMain" is-auto-links="true">)"
       R"(<audio:modNode name="modNode" bypass-state-id="-1"/>)";
  t += desc.params;
  // These sit directly in the process definition, beside the description's own parameters, and are
  // reached as "plugin.modMain." and the name. A description that defines one of them again would
  // put the name in twice.
  t += floatParam("bypass-enable", "0", "1", "0") + floatParam("host-oversampling-mode", "-3", "3", "0") +
       floatParam("host-offline", "0", "1", "0") + floatParam("host-latency-change", "0", "1", "0") +
       floatParam("host-bpm", "0", "1000", "120") + floatParam("host-rec", "0", "1", "0") +
       stringParam("host-track-name", "");
  // An empty size leaves the parameter out altogether, which is different from giving it a
  // default.
  if (!desc.windowSize.empty()) t += floatParam("main-window-size", "10", "8192", desc.windowSize.c_str());
  t += R"(<core:object name="io-params">)";
  // The routing is kept with the instance, so that its writes are undoable.
  const char* kept = "is-persistent=\"true\"";
  t += stringParam("in-channel-names", "1,2,3,4,5,6,7,8", kept) +
       stringParam("group-names", "1,2,3,4,5,6,7,8", kept) + floatParam("in-routing", "0", "16", "1,2,3,4,5,6,7,8", kept) +
       floatParam("grouping", "0", "8", "0", kept) + floatParam("out-routing", "0", "16", "1,2,3,4,5,6,7,8", kept) +
       floatParam("ms-pairs", "0", "8", "0", kept) + floatParam("sidechain", "0", "16", "0,1,2,3,4,5,6,7", kept) +
       floatParam("sidechain-mute", "0", "1", "0", kept);
  t += "</core:object></audio:process-def>";
  t += R"(<audio:param name="param-enable-viz" element-size="1" is-global="true" is-single-group="true" )"
       R"(is-single-element="true" converter="shared::audio.paramcvt.real" min-values="0" max-values="1" )"
       R"(def-values="0"/>)";
  t += "</audio></data-set>";
  return t;
}

ApplicationScope::ApplicationScope() {
  // An application that already exists is used as it is, and m_created is then not set here.
  if (!g_application) g_application = m_created = new CApplication();
}

ApplicationScope::~ApplicationScope() {
  // Only the application made by this scope is deleted, and only while it is still the global one.
  // The pointer is cleared after the delete, so the destructor can still reach the application
  // through it.
  if (m_created && g_application == m_created) {
    delete m_created;
    g_application = nullptr;
  }
}

WrapperShared::WrapperShared(const WrapperDataDesc& desc) : WrapperShared(wrapperDataSet(desc)) {}

// The creator tables are registered before the load, which makes its objects by tag. Load errors
// are kept in m_loadError and not checked here, so a test may also load a data set that is meant
// to fail.
WrapperShared::WrapperShared(const std::string& dataSet) {
  m_folders.local();
  m_folders.group();
  registerOnce(g_audioCreatorTable);
  registerOnce(g_otherCreatorTable);
  m_loadError = takeAllLines(loadBytes(m_root.get(), compileText(dataSet), false));
}

std::string OpenFace::initLines() { return takeAllLines(init()); }

CAudioParam* OpenFace::param(const std::string& name) const {
  return getCollector()->getParam(CString(("plugin.modMain." + name).c_str()));
}

WriteCounter::WriteCounter(CAudioParam* param) {
  // The parameter's address serves as the number passed to attach, which ties this counter to that
  // one parameter of the collector.
  attach(param->getCollector(), int64_t(reinterpret_cast<intptr_t>(param)));
}

// Takes the lock on another thread, so that the test's thread meets it as held by someone else.
// Two signals are used: "held" tells the constructor that the lock is taken, and the gate tells
// the thread to give it up.
HeldParamLock::HeldParamLock(CAudioParam* param) {
  std::promise<void> held;
  std::future<void> isHeld = held.get_future();
  std::shared_future<void> gate = m_gate.get_future().share();
  m_thread = std::thread([param, gate, &held] {
    CAudioParamLockGuard guard(param, nullptr);
    held.set_value();
    gate.wait();
  });
  // Returning before this would let the test run on while the lock might still be free.
  isHeld.wait();
}

void HeldParamLock::release() {
  // A second call finds the thread already joined and does nothing; setting the gate's value twice
  // would throw.
  if (!m_thread.joinable()) return;
  m_gate.set_value();
  // The guard ends with the thread's function, so after the join the lock has been given up.
  m_thread.join();
}

} // namespace zel::test
