// The value converters: texts in the four modes, text parsing, the
// normalised and display mappings and the initialisation errors, each
// converter made from a data set through the audio creator table.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "Audio/CAudioParamData.h"
#include "Audio/CAudioParamInfo.h"
#include "Audio/Converters/CAudioParamConverter.h"
#include "Audio/Converters/CAudioParamConverterEnum.h"
#include "Audio/Converters/CAudioParamPlainMapping.h"
#include "Support/AudioDataSet.h"

namespace zel {
namespace {

using test::RootObject;
using test::text;

// A one-component description with the fields the converters read.
struct TestInfo : CAudioParamInfo {
  TestInfo(double m, double M) {
    elementSize = 1;
    minimums.add(m);
    maximums.add(M);
  }
  TestInfo& states(std::initializer_list<std::pair<const char*, const char*>> names) {
    for (const auto& [longName, shortName] : names) {
      stateNames.add(longName);
      shortStateNames.add(shortName);
    }
    return *this;
  }
  TestInfo& switchAt(double value, const char* switchName) {
    switchValues.add(value);
    switchNames.add(switchName);
    return *this;
  }
};

const char* const kConverters = R"(
  <paramcvt name="paramcvt">
    <audio:cvt-freq name="freq" label="Hz" is-discrete="true"/>
    <audio:cvt-freq name="freq-half" scale-threshold="0.5"/>
    <audio:cvt-freq name="freq-power" scale-power="2"/>
    <audio:cvt-gain name="gain" decimals="1" label="dB"/>
    <audio:cvt-gain name="gain0"/>
    <audio:cvt-enum name="modes" state-names="Def;Move;Mix;Mute;Bypass;Mon"/>
    <audio:cvt-enum name="enum"/>
    <audio:cvt-enum name="switch" is-boolean="true"/>
    <audio:cvt-enum name="pairs" state-names="Lo-shelf|Lo-shlf;Crossover frequency;|x|;Hi|"/>
    <audio:cvt-enum name="slopes" state-names="-6;-12;-24;-36;-48;-60;-72"/>
    <audio:cvt-enum name="channels" state-names="1;2;3;4;5;6;7;8"/>
    <audio:cvt-percent name="percent" label="%"/>
    <audio:cvt-real name="real" decimals="3"/>
    <audio:cvt-real name="real0"/>
    <audio:cvt-time name="ms" scale="0.001"/>
    <audio:cvt-time name="ms-exact" scale="0.001" is-exact="true" is-precise="true"/>
    <audio:cvt-time name="ms-log" scale="0.001" is-log="true"/>
    <audio:cvt-bw name="bw" label="Oct"/>
    <audio:cvt-text name="text"/>
  </paramcvt>)";

class CAudioParamConverterTest : public testing::Test {
protected:
  void SetUp() override {
    ASSERT_EQ(test::loadAudioElements(root, kConverters), "");
  }

  const CAudioParamConverter& cvt(const char* name) {
    auto* c = dynamic_cast<CAudioParamConverter*>(root->findObject(CString("paramcvt.") + name));
    EXPECT_NE(c, nullptr) << name;
    return *c;
  }

  RootObject root;
};

TEST_F(CAudioParamConverterTest, ValueTexts) {
  const TestInfo hz(10, 20000), db(0.001, 10), modes(-1, 4), plain(0, 10), fraction(0, 1), seconds(0, 20),
      octaves(0.01, 7);
  TestInfo filterTypes(0, 5);
  filterTypes.states({{"Off", "Off"}, {"Peaking", "Peaking"}, {"Lo-shelf", "Lo-shlf"}});
  struct Case {
    const char* converter;
    const CAudioParamInfo& info;
    uint32_t mode;
    double value;
    const char* text;
  } const cases[] = {
      {"freq", hz, 0, 20, "20.0"},
      {"freq", hz, 0, 99.94, "99.9"},
      {"freq", hz, 0, 99.96, "100"},
      {"freq", hz, 0, 999.4, "999"},
      {"freq", hz, 0, 999.6, "1.00k"},
      {"freq", hz, 0, 9994, "9.99k"},
      {"freq", hz, 0, 9996, "10.0k"},
      {"freq", hz, 0, 21000, "21.0k"},
      {"freq", hz, 2, 21000, "21.0k"},
      {"freq", hz, 1, 5, "5.0"},
      {"freq", hz, 1, 20, "20"},
      {"freq", hz, 1, 1500, "1.5k"},
      {"freq", hz, 1, 12000, "12k"},
      {"freq", hz, 3, 100, "100.00"},
      {"gain", db, 0, std::pow(10.0, -10.0 / 20), "-10.0"},
      {"gain", db, 1, std::pow(10.0, -10.0 / 20), "-10"},
      {"gain", db, 3, std::pow(10.0, -10.0 / 20), "-10.00"},
      {"gain", db, 0, 1, "0.0"},
      {"gain", db, 1, 1, "0"},
      {"gain", db, 1, std::pow(10.0, -3.5 / 20), "-3.5"},
      {"gain", db, 1, std::pow(10.0, 9.96 / 20), "10"},
      {"gain0", db, 0, std::pow(10.0, -10.0 / 20), "-10"},
      {"modes", modes, 0, -1, "Def"},
      {"modes", modes, 0, 4, "Mon"},
      {"modes", modes, 0, 3.6, "Mon"},
      {"modes", modes, 0, 5, "Reserve"},
      {"modes", modes, 1, 5, "Rsv"},
      {"modes", modes, 0, -2, "Reserve"},
      {"modes", modes, 1, -2, "Rsv"},
      {"enum", plain, 0, 2, "2"},
      {"enum", filterTypes, 1, 2, "Lo-"},
      {"enum", filterTypes, 2, 2, "Lo-shlf"},
      {"enum", filterTypes, 0, 2, "Lo-shelf"},
      {"enum", filterTypes, 0, 3, "Reserve"},
      {"pairs", plain, 0, 0, "Lo-shelf"},
      {"pairs", plain, 2, 1, "Crossov"},
      {"percent", fraction, 0, 0.5, "50.0"},
      {"percent", fraction, 1, 0.5, "50"},
      {"real", plain, 0, 1.2346, "1.235"},
      {"real", plain, 1, 1.25, "1.3"},
      {"real", plain, 1, 12.5, "13"},
      {"real0", plain, 0, -2.5, "-3"},
      {"ms", seconds, 0, 0.002, "2.00"},
      {"ms", seconds, 0, 0.05, "50.0"},
      {"ms", seconds, 0, 0.75, "750"},
      {"ms", seconds, 1, 1.5, "1.5*"},
      {"ms", seconds, 1, 12, "12*"},
      {"ms", seconds, 1, 0.00001, "0"},
      {"ms", seconds, 1, 0.003, "3.0"},
      {"ms-exact", seconds, 0, 0.75, "750.000"},
      {"ms-exact", seconds, 0, 0.002, "2.000"},
      {"bw", octaves, 0, 1, "1.00"},
      {"bw", octaves, 3, 1, "1.000"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(text(cvt(c.converter).valueToText(c.info, 0, nullptr, c.mode, c.value)), c.text)
        << c.converter << " mode " << c.mode << " value " << c.value;
  }
}

TEST_F(CAudioParamConverterTest, SwitchesAreShownAndParsedByName) {
  TestInfo hz(0, 20000), fraction(0, 1);
  hz.switchAt(20000, "Off").switchAt(10, "Low");
  fraction.switchAt(0, "Auto");
  // Within 0.5 % or 0.005 of the first switch value; the second pair is
  // never consulted.
  EXPECT_EQ(text(cvt("freq").valueToText(hz, 0, nullptr, 0, 19950)), "Off");
  EXPECT_EQ(text(cvt("freq").valueToText(hz, 0, nullptr, 0, 19890)), "19.9k");
  EXPECT_EQ(text(cvt("freq").valueToText(hz, 0, nullptr, 0, 10)), "10.0");
  EXPECT_EQ(text(cvt("percent").valueToText(fraction, 0, nullptr, 0, 0.004)), "Auto");
  EXPECT_EQ(text(cvt("percent").valueToText(fraction, 0, nullptr, 1, 0.006)), "1");
  bool ok = false;
  EXPECT_EQ(cvt("freq").textToValue(hz, 0, CString("Off"), &ok), 20000);
  EXPECT_TRUE(ok);
  EXPECT_EQ(cvt("freq").textToLimit(hz, 0, CString("Off"), &ok), 20000);
  EXPECT_EQ(cvt("freq").textToValue(hz, 0, CString("Low"), &ok), 0);
  EXPECT_FALSE(ok);
  EXPECT_EQ(cvt("percent").textToValue(fraction, 0, CString("Auto"), &ok), 0);
  EXPECT_TRUE(ok);
}

TEST_F(CAudioParamConverterTest, TextParsing) {
  TestInfo hz(10, 20000), db(std::pow(10.0, -24.0 / 20), std::pow(10.0, 24.0 / 20)), modes(-1, 4), fraction(0, 1),
      seconds(0.001, 2), octaves(0.01, 7), bits(0, 1), slopes(0, 6), channels(0, 7);
  bits.states({{"Off", "Off"}, {"On", "On"}});
  struct Case {
    const char* converter;
    const CAudioParamInfo& info;
    bool limit; // textToLimit rather than textToValue
    const char* text;
    double value;
    bool ok;
  } const cases[] = {
      {"freq", hz, false, "1.5k", 1500, true},
      {"freq", hz, false, "2K", 2000, true},
      {"freq", hz, false, "30k", 20000, true},
      {"freq", hz, false, "5", 10, true},
      {"freq", hz, false, "loud", 10, false},
      {"freq", hz, false, "k", 10000, false},
      {"freq", hz, true, "5", 5, true},
      {"freq", hz, true, "2k", 2000, true},
      {"freq", hz, true, "x", 0, false},
      {"gain", db, true, "-24", std::exp(-24 / 8.685889638065037), true},
      {"gain", db, true, "24", std::exp(24 / 8.685889638065037), true},
      {"gain", db, true, "loud", 1, false},
      {"gain", db, false, "-30", std::pow(10.0, -24.0 / 20), true},
      {"gain", db, false, "loud", std::pow(10.0, -24.0 / 20), false},
      {"modes", modes, false, "mute", 2, true},
      {"modes", modes, false, " BYPASS ", 3, true},
      {"modes", modes, false, "0x2", 2, true},
      {"modes", modes, false, "9", 4, true},
      {"modes", modes, false, "nothing", -1, false},
      {"modes", modes, true, "Move", 1, true},
      // States named by numbers: the name wins; a number that names no
      // state is read as a state number. Range texts are numbers first.
      {"slopes", slopes, false, "-12", 1, true},
      {"slopes", slopes, false, " -72 ", 6, true},
      {"slopes", slopes, false, "3", 3, true},
      {"slopes", slopes, false, "-3", 0, true},
      {"slopes", slopes, true, "-24", -24, true},
      {"channels", channels, false, "4", 3, true},
      {"channels", channels, false, "1", 0, true},
      {"channels", channels, false, "0", 0, true},
      {"channels", channels, false, "0x8", 7, true},
      {"channels", channels, false, "9", 7, true},
      {"switch", bits, false, " TRUE ", 1, true},
      {"switch", bits, false, "false", 0, true},
      {"switch", bits, false, "Off", 0, true},
      {"switch", bits, false, "on", 1, true},
      {"switch", bits, true, "5", 5, true},
      {"enum", bits, false, "true", 0, false},
      {"pairs", bits, true, "lo-shlf", 0, true},
      {"pairs", bits, true, "Crossover", 1, true},
      {"percent", fraction, false, "50", 0.5, true},
      {"percent", fraction, false, "250", 1, true},
      {"percent", fraction, false, "?", 0, false},
      {"percent", fraction, true, "250", 2.5, true},
      {"real", fraction, false, "0,25", 0.25, true},
      {"real", fraction, false, "-", 0, false},
      {"ms", seconds, false, "20", 0.02, true},
      {"ms", seconds, false, "0", 0.001, true},
      {"ms", seconds, true, "?", 0, false},
      {"bw", octaves, false, "0", 0.01, true},
      {"bw", octaves, true, "?", 0.001, false},
  };
  for (const Case& c : cases) {
    bool ok = !c.ok;
    const CAudioParamConverter& converter = cvt(c.converter);
    const double v = c.limit ? converter.textToLimit(c.info, 0, CString(c.text), &ok)
                             : converter.textToValue(c.info, 0, CString(c.text), &ok);
    EXPECT_NEAR(v, c.value, std::fabs(c.value) * 1e-12) << c.converter << " '" << c.text << "'";
    EXPECT_EQ(ok, c.ok) << c.converter << " '" << c.text << "'";
  }
  // The flag may be left out.
  EXPECT_EQ(cvt("freq").textToValue(hz, 0, CString("100"), nullptr), 100);
  // A definition's default is a state number, whatever the states' names.
  bool ok = false;
  EXPECT_EQ(cvt("channels").textToDefValue(channels, 0, CString("3"), &ok), 3);
  EXPECT_TRUE(ok);
  EXPECT_EQ(cvt("channels").textToValue(channels, 0, CString("3"), nullptr), 2);
  EXPECT_EQ(cvt("modes").textToDefValue(modes, 0, CString("mix"), &ok), 1);
  EXPECT_EQ(cvt("freq").textToDefValue(hz, 0, CString("1k"), &ok), 1000);
}

// Typed text: blanks around it and the converter's label after it (any
// case, with or without a blank) are not part of the value; another word is.
TEST_F(CAudioParamConverterTest, TypedTextTakesTheUnit) {
  TestInfo hz(10, 20000), db(std::pow(10.0, -24.0 / 20), std::pow(10.0, 24.0 / 20)), fraction(0, 1);
  struct Case {
    const char* converter;
    const CAudioParamInfo& info;
    const char* text;
    double value;
    bool ok;
  } const cases[] = {
      {"freq", hz, "120", 120, true},
      {"freq", hz, " 120 Hz ", 120, true},
      {"freq", hz, "120hz", 120, true},
      {"freq", hz, "1.5kHz", 1500, true},
      {"freq", hz, "Hz", 10, false},
      {"freq", hz, "120 dB", 10, false},
      {"gain", db, "-6 dB", std::pow(10.0, -6.0 / 20), true},
      {"gain", db, "-6DB", std::pow(10.0, -6.0 / 20), true},
      {"gain", db, "-6 d B", std::pow(10.0, -24.0 / 20), false},
      {"percent", fraction, "50 %", 0.5, true},
      {"real", fraction, "0.5 Hz", 0, false}, // no label: nothing is taken off
  };
  for (const Case& c : cases) {
    bool ok = !c.ok;
    const double v = cvt(c.converter).typedToValue(c.info, 0, CString(c.text), &ok);
    EXPECT_NEAR(v, c.value, std::fabs(c.value) * 1e-12) << c.converter << " '" << c.text << "'";
    EXPECT_EQ(ok, c.ok) << c.converter << " '" << c.text << "'";
  }
}

TEST_F(CAudioParamConverterTest, NormalisedAndDisplayMappings) {
  const TestInfo hz(20, 20000), db(0.1, 10), fraction(0, 2), seconds(0.001, 1), octaves(0.01, 7), modes(-1, 4),
      reversed(10, 0);
  struct Case {
    const char* converter;
    const CAudioParamInfo& info;
    double n;
    double plain;
    double display;
  } const cases[] = {
      {"freq", hz, 0, 20, 20},
      {"freq", hz, 0.5, std::sqrt(20.0 * 20000), std::sqrt(20.0 * 20000)},
      {"freq", hz, 1, 20000, 20000},
      {"freq-power", hz, 0.25, 20 * std::pow(1000.0, 0.5), 20 * std::pow(1000.0, 0.5)},
      // A threshold puts the plain value 1 at the normalised threshold.
      {"freq-half", db, 0, 0.1, 0.1},
      {"freq-half", db, 0.25, std::sqrt(0.1), std::sqrt(0.1)},
      {"freq-half", db, 0.5, 1, 1},
      {"freq-half", db, 1, 10, 10},
      {"gain", db, 0.5, 1, 0},
      {"gain", db, 1, 10, 20},
      {"modes", modes, 0.3, 1, 1},
      {"modes", modes, 0.5, 2, 2},
      {"percent", fraction, 0.25, 0.5, 50},
      {"real", reversed, 0.25, 7.5, 7.5},
      {"ms", seconds, 0.5, 0.001 + 0.999 * 0.25, (0.001 + 0.999 * 0.25) / 0.001},
      {"ms-exact", seconds, 0.5, 0.5005, 500.5},
      {"ms-log", seconds, 0.5, std::sqrt(0.001), std::sqrt(0.001) / 0.001},
      {"bw", octaves, 0.5, 0.01 + 6.99 * 0.25, 0.01 + 6.99 * 0.25},
  };
  for (const Case& c : cases) {
    const CAudioParamConverter& converter = cvt(c.converter);
    const std::string where = std::string(c.converter) + " n " + std::to_string(c.n);
    const double tolerance = 1e-12 * (1 + std::fabs(c.display));
    EXPECT_NEAR(converter.normalizedToPlain(c.info, 0, c.n), c.plain, 1e-12 * (1 + std::fabs(c.plain))) << where;
    EXPECT_NEAR(converter.normalizedToDisplay(c.info, 0, c.n), c.display, tolerance) << where;
    // Back again, except where rounding lost the position.
    if (std::string(c.converter) != "modes") {
      EXPECT_NEAR(converter.plainToNormalized(c.info, 0, c.plain), c.n, 1e-12) << where;
      EXPECT_NEAR(converter.displayToNormalized(c.info, 0, c.display), c.n, 1e-12) << where;
    }
  }
  // Display values are clamped into the range before they are normalised.
  EXPECT_EQ(cvt("percent").displayToNormalized(fraction, 0, 500), 1);
  EXPECT_EQ(cvt("gain").displayToNormalized(db, 0, -80), 0);
  EXPECT_EQ(cvt("real").displayToNormalized(reversed, 0, -3), 1);
  EXPECT_EQ(cvt("modes").plainToNormalized(modes, 0, 1.5), 0.5);
}

// A converter's prepared mapping gives bit for bit its normalizedToPlain,
// inside 0..1, at the ends, at a threshold, outside and for NaN and
// infinities, over ranges of either order and ranges the logarithms
// cannot take (a bound 0 or below).
TEST_F(CAudioParamConverterTest, PreparedMappingIsTheConversionBitForBit) {
  const TestInfo ranges[] = {{20, 20000}, {0.1, 10}, {0.001, 4}, {-1, 4}, {10, 0}, {0, 1}, {-5, -0.5}};
  const char* const names[] = {"freq", "freq-half", "freq-power", "gain", "gain0", "modes", "enum",
                               "switch", "percent", "real", "ms", "ms-exact", "ms-log", "bw", "text"};
  const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
  const double ns[] = {0.0, -0.0, 1.0, 0.5, std::nextafter(0.5, 0.0), 0.25, 0.3, 0.7, 1e-300, std::nextafter(1.0, 0.0),
                       -0.5, 1.5, 1e300, nan, inf, -inf};
  const auto bits = [](double v) {
    uint64_t b;
    std::memcpy(&b, &v, sizeof b);
    return b;
  };
  for (const char* name : names)
    for (const TestInfo& info : ranges) {
      const CAudioParamConverter& converter = cvt(name);
      const CAudioParamPlainMapping mapping = converter.plainMapping(info, 0);
      for (double n : ns) {
        const double want = converter.normalizedToPlain(info, 0, n), got = mapping.toPlain(n);
        EXPECT_TRUE(bits(got) == bits(want) || (std::isnan(got) && std::isnan(want)))
            << name << " [" << info.getMinimum(0) << ", " << info.getMaximum(0) << "] n " << n << ": " << got
            << " for " << want;
      }
    }
}

// Values the formulas cannot represent give saturated or zero texts, never
// undefined conversions (the sanitizer build checks).
TEST_F(CAudioParamConverterTest, ExtremeValuesSaturateAndNaNCountsAsZero) {
  const TestInfo range(0.001, 10);
  const char* const names[] = {"freq", "gain", "gain0", "modes", "enum", "pairs", "percent",
                               "real", "real0", "ms", "ms-exact", "ms-log", "bw", "text"};
  const double extremes[] = {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                             -std::numeric_limits<double>::infinity(), 1e300, -1e300, 0.0};
  for (const char* name : names) {
    const CAudioParamConverter& converter = cvt(name);
    // NaN reads as the value whose text rounds from 0: the factor 1 for gains.
    const double zero = std::string(name).rfind("gain", 0) == 0 ? 1.0 : 0.0;
    for (uint32_t mode = 0; mode < 4; ++mode) {
      for (double v : extremes) {
        const std::string t = text(converter.valueToText(range, 0, nullptr, mode, v));
        // Only the text converter, without items, has nothing to show.
        EXPECT_EQ(t.empty(), std::string(name) == "text") << name << " " << v;
        EXPECT_EQ(t.find("nan"), std::string::npos) << name << " " << v << ": " << t;
        EXPECT_EQ(t.find("inf"), std::string::npos) << name << " " << v << ": " << t;
      }
      EXPECT_EQ(text(converter.valueToText(range, 0, nullptr, mode, std::numeric_limits<double>::quiet_NaN())),
                text(converter.valueToText(range, 0, nullptr, mode, zero)))
          << name << " mode " << mode;
    }
  }
  // A factor 0 is minus infinity decibels: the lowest number the text holds.
  EXPECT_EQ(text(cvt("gain").valueToText(range, 0, nullptr, 0, 0.0)), "-922337203685477580.8");
  EXPECT_EQ(text(cvt("gain").valueToText(range, 0, nullptr, 1, 0.0)), "-9223372036854775808");
  EXPECT_EQ(text(cvt("freq").valueToText(range, 0, nullptr, 1, 1e300)), "9223372036854775807k");
  EXPECT_EQ(text(cvt("modes").valueToText(range, 0, nullptr, 0, 1e300)), "Reserve");
  EXPECT_EQ(text(cvt("enum").valueToText(range, 0, nullptr, 0, -1e300)), "-2147483648");
}

// String parameters: values are item ids, texts are stored, not converted.
TEST_F(CAudioParamConverterTest, TextConverterNamesItems) {
  const TestInfo ids(0, CAudioParamInfo::kItemIdLimit);
  CAudioParamData data;
  ASSERT_EQ(data.addString(CString("Main")), 1);
  ASSERT_EQ(data.addString(CString("Aux 1")), 2);
  const CAudioParamConverter& converter = cvt("text");
  EXPECT_EQ(text(converter.valueToText(ids, 0, &data, 0, 2.4)), "Aux 1");
  EXPECT_EQ(text(converter.valueToText(ids, 0, &data, 1, 1)), "Main");
  EXPECT_EQ(text(converter.valueToText(ids, 0, &data, 0, 3)), "");
  EXPECT_EQ(text(converter.valueToText(ids, 0, nullptr, 0, 1)), "");
  for (bool limit : {false, true}) {
    bool ok = false;
    EXPECT_EQ(limit ? converter.textToLimit(ids, 0, CString("Side"), &ok) : converter.textToValue(ids, 0, CString("Side"), &ok), 0);
    EXPECT_TRUE(ok);
  }
}

TEST_F(CAudioParamConverterTest, AttributesOfTheConverters) {
  EXPECT_EQ(text(cvt("freq").getLabel()), "Hz");
  EXPECT_TRUE(cvt("freq").isDiscrete());
  EXPECT_EQ(text(cvt("gain0").getLabel()), "");
  EXPECT_FALSE(cvt("gain0").isDiscrete());
  const auto& pairs = dynamic_cast<const CAudioParamConverterEnum&>(cvt("pairs"));
  std::vector<std::string> longNames, shortNames;
  for (int32_t i = 0; i < pairs.getStateNames().count; ++i) {
    longNames.push_back(text(*pairs.getStateNames()[i]));
    shortNames.push_back(text(*pairs.getShortStateNames()[i]));
  }
  // Parts are not trimmed; a part with fewer than two pieces keeps itself.
  EXPECT_EQ(longNames, (std::vector<std::string>{"Lo-shelf", "Crossover frequency", "|x|", "Hi|"}));
  EXPECT_EQ(shortNames, (std::vector<std::string>{"Lo-shlf", "Crossov", "|x|", "Hi|"}));
}

TEST(CAudioParamConverterInit, ErrorsNameTheAttribute) {
  struct Case {
    const char* element;
    const char* message; // first line; null: loads
  } const cases[] = {
      {R"(<audio:cvt-freq name="d" scale-power="0"/>)", "Invalid 'scale-power' attribute value 0 specified."},
      {R"(<audio:cvt-freq name="d" scale-power="-1.5"/>)", "Invalid 'scale-power' attribute value -1.5 specified."},
      {R"(<audio:cvt-freq name="d" scale-power="steep"/>)", nullptr},
      {R"(<audio:cvt-gain name="d" scale-threshold="2"/>)", "Invalid 'scale-threshold' attribute value 2 specified."},
      {R"(<audio:cvt-gain name="d" scale-threshold="1"/>)", nullptr},
      {R"(<audio:cvt-gain name="d" decimals="11"/>)", "Invalid 'decimals' attribute value 11 specified."},
      {R"(<audio:cvt-gain name="d" decimals="10"/>)", nullptr},
      {R"(<audio:cvt-real name="d" decimals="-1"/>)", "Invalid decimals -1 specified."},
      {R"(<audio:cvt-time name="d"/>)", "Invalid scale 0.0000 specified."},
      {R"(<audio:cvt-time name="d" scale="-0.5"/>)", "Invalid scale -0.5000 specified."},
      {R"(<audio:cvt-time name="d" scale="1"/>)", nullptr},
  };
  for (const Case& c : cases) {
    RootObject root;
    EXPECT_EQ(test::loadDefinition(root, c.element), c.message ? c.message : "") << c.element;
  }
}

} // namespace
} // namespace zel
