#include "Support/AudioParamTree.h"

#include <gtest/gtest.h>

#include "AudioCreatorTable.h"

namespace zel::test {

AudioParamTree::AudioParamTree() {
  ensureCoreCreators();
  registerOnce(g_audioCreatorTable);
  CObject* env = m_root.add("audio-env", nullptr, "audio:audio-env");
  CObject* collector = m_root.add("param-collector", nullptr, "audio:param-collector");
  setText(collector, "env", "^audio-env");
  EXPECT_EQ(takeAllLines(env->init()), "");
  EXPECT_EQ(takeAllLines(collector->init()), "");
  m_env = dynamic_cast<CAudioEnv*>(env);
  m_collector = dynamic_cast<CAudioParamCollector*>(collector);
}

} // namespace zel::test
