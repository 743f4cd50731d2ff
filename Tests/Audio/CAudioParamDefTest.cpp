// Parameter definitions: a definition's attributes become its description,
// with the converters of the shared data, ranges, state names, switches and
// default values.

#include <gtest/gtest.h>

#include <string>

#include "Audio/CAudioParamDef.h"
#include "Support/AudioDataSet.h"
#include "Support/AudioParamInfoText.h"
#include "Support/DataSetLoad.h"

namespace zel {
namespace {

using test::RootObject;

// The converters that the definitions name, under "audio.paramcvt".
const char* const kDefConverters = R"(<audio name="audio"><paramcvt name="paramcvt">
  <audio:cvt-freq name="freq"/>
  <audio:cvt-gain name="gain" decimals="1"/>
  <audio:cvt-enum name="enum"/>
  <audio:cvt-real name="real" decimals="2"/>
  <audio:cvt-text name="text"/>
</paramcvt></audio>)";

// Loads the converters and the definition "d" (attributes given) into a
// fresh shared root; the first line of the error, or the description.
std::string define(const std::string& attributes) {
  RootObject root;
  test::SharedRootScope shared(root.get());
  const std::string message =
      test::loadDefinition(root, std::string(kDefConverters) + "<audio:param name=\"d\" " + attributes + "/>");
  if (!message.empty()) return message;
  auto* def = dynamic_cast<CAudioParamDef*>(root->findObject(CString("d")));
  return def ? test::describeInfo(def->getInfo()) : "no definition";
}

// A float parameter of one component through the real converter.
const std::string kReal = R"(converter="audio.paramcvt.real" min-values="0" max-values="10" )";

TEST(CAudioParamDef, Descriptions) {
  struct Case {
    std::string attributes;
    const char* expected; // the error's first line, or the whole description
  } const cases[] = {
      {R"(element-size="1" )" + kReal + R"(def-values="2.5")",
       "d size=1 type=0 flags=----- visual= registry= cvt=audio.paramcvt.real range=0..10 states= switches= "
       "defaults=2.5"},
      // Element size and data type.
      {kReal + R"(def-values="1")", "Invalid element size  specified."},
      {R"(element-size="0" )" + kReal + R"(def-values="1")", "Invalid element size 0 specified."},
      {R"(element-size="two" )" + kReal + R"(def-values="1")", "Invalid element size two specified."},
      {R"(element-size="2" data-type="string" converter="audio.paramcvt.text" def-values="a")",
       "Invalid element size 2 for non-float data specified."},
      {R"(element-size="1" data-type="Text" )" + kReal + R"(def-values="1")",
       "d size=1 type=0 flags=----- visual= registry= cvt=audio.paramcvt.real range=0..10 states= switches= "
       "defaults=1"},
      // A string parameter's range is its item ids, whatever the texts say;
      // blanks belong to its default.
      {R"(element-size="1" data-type="string" converter="audio.paramcvt.text" min-values="5" def-values="Main bus,Aux 1")",
       "d size=1 type=1 flags=----- visual= registry= cvt=audio.paramcvt.text range=0..8388608 states= switches= "
       "defaults=\"Main bus\",\"Aux 1\""},
      // Flag forcing: persistent wins over storable, either makes it global.
      {R"(element-size="1" is-storable="true" is-persistent="true" )" + kReal + R"(def-values="1")",
       "d size=1 type=0 flags=--g-p visual= registry= cvt=audio.paramcvt.real range=0..10 states= switches= "
       "defaults=1"},
      {R"(element-size="1" is-storable="true" is-global="false" )" + kReal + R"(def-values="1")",
       "d size=1 type=0 flags=--gs- visual= registry= cvt=audio.paramcvt.real range=0..10 states= switches= "
       "defaults=1"},
      {R"(element-size="1" is-global="true" is-single-group="true" is-single-element="true" visual-name="LFE gain" param-registry="plugin.master" )" +
           kReal + R"(def-values="1")",
       "d size=1 type=0 flags=GEg-- visual=LFE gain registry=plugin.master cvt=audio.paramcvt.real range=0..10 "
       "states= switches= defaults=1"},
      // Converters.
      {R"(element-size="3" converter="audio.paramcvt.real" converter2="audio.paramcvt.freq" min-values="0 20 0" max-values="1 20000 1" def-values="0 20 0")",
       "Audio parameter converter '' not found."},
      {R"(element-size="1" converter="audio.paramcvt.none" min-values="0" max-values="1" def-values="0")",
       "Audio parameter converter 'audio.paramcvt.none' not found."},
      {R"(element-size="1" converter="audio.paramcvt" min-values="0" max-values="1" def-values="0")",
       "Audio parameter converter 'audio.paramcvt' not found."},
      // Ranges through each component's converter; the bounds may come in
      // either order, but not equal.
      {R"(element-size="1" converter="audio.paramcvt.freq" min-values="20.0" max-values="20" def-values="20")",
       "Zero default min-max values difference detected in element 0."},
      {R"(element-size="2" converter="audio.paramcvt.gain" converter2="audio.paramcvt.freq" min-values="-24  1k" max-values="12 1k" def-values="0 1k")",
       "Zero default min-max values difference detected in element 1."},
      {R"(element-size="2" converter="audio.paramcvt.real" converter2="audio.paramcvt.real" min-values="0" max-values="1 1" def-values="0 0")",
       "Not enough minimum values defined 1 (should be 2)."},
      {R"(element-size="2" converter="audio.paramcvt.real" converter2="audio.paramcvt.real" min-values="0 0" max-values=" 1 " def-values="0 0")",
       "Not enough maximum values defined 1 (should be 2)."},
      {R"(element-size="2" converter="audio.paramcvt.freq" converter2="audio.paramcvt.real" min-values="20k 5 9" max-values="20 -5" def-values="1k 0,2k 1;500 -1")",
       "d size=2 type=0 flags=----- visual= registry= cvt=audio.paramcvt.freq,audio.paramcvt.real range=20000..20,5..-5 "
       "states= switches= defaults=1000 0,2000 1|500 -1"},
      // State names.
      {R"(element-size="1" converter="audio.paramcvt.enum" min-values="0" max-values="5" def-values="Lo-shelf" state-names="Off;Peaking;Lo-shelf|Lo-shlf;Hi-shelf|Hi-shlf;Lo-pass;Hi-pass")",
       "d size=1 type=0 flags=----- visual= registry= cvt=audio.paramcvt.enum range=0..5 "
       "states=Off/Off,Peaking/Peaking,Lo-shelf/Lo-shlf,Hi-shelf/Hi-shlf,Lo-pass/Lo-pass,Hi-pass/Hi-pass switches= "
       "defaults=2"},
      {R"(element-size="1" converter="audio.paramcvt.enum" min-values="0" max-values="3" def-values="0" state-names=" Crossover frequency ;;|;A| Alternative long |x")",
       "d size=1 type=0 flags=----- visual= registry= cvt=audio.paramcvt.enum range=0..3 "
       "states=Crossover frequency/Crossov,/,A/Alterna switches= defaults=0"},
      // Switches: one unparsable value drops them all; missing names are empty.
      {R"(element-size="1" )" + kReal + R"(def-values="1" switch-values="0,x,5" switch-names="Off,Low,High")",
       "d size=1 type=0 flags=----- visual= registry= cvt=audio.paramcvt.real range=0..10 states= switches= defaults=1"},
      {R"(element-size="1" )" + kReal + R"(def-values="1" switch-values=",0,,5," switch-names="Off")",
       "d size=1 type=0 flags=----- visual= registry= cvt=audio.paramcvt.real range=0..10 states= switches=0:Off,5: "
       "defaults=1"},
      // Default values through the converters, clamped into the range.
      // Without "def-values" the one token is empty: no number, but an
      // empty text.
      {R"(element-size="1" )" + kReal, "Default values parsing error."},
      {R"(element-size="1" data-type="string" converter="audio.paramcvt.text")",
       "d size=1 type=1 flags=----- visual= registry= cvt=audio.paramcvt.text range=0..8388608 states= switches= "
       "defaults=\"\""},
      {R"(element-size="1" )" + kReal + R"(def-values="loud")", "Default values parsing error."},
      {R"(element-size="1" )" + kReal + R"(def-values="12,-1")",
       "d size=1 type=0 flags=----- visual= registry= cvt=audio.paramcvt.real range=0..10 states= switches= "
       "defaults=10,0"},
  };
  for (const Case& c : cases) EXPECT_EQ(define(c.attributes), c.expected) << c.attributes;
}

} // namespace
} // namespace zel
