#include "UI/CValueListAudio.h"

#include <algorithm>
#include <cstdio>

#include "Core/AttrArgs.h"
#include "Core/CConsole.h"
#include "Core/RoundSaturated.h"
#include "Core/TypedLookup.h"
#include "UI/CDynListColorSwatch.h"
#include "UI/CParamBridge.h"
#include "UI/CUIParam.h"

namespace zel {

namespace {

const char* const kModeNames[] = {"manual",     "audio-groups",         "audio-curgroup",   "audio-channels",
                                  "audio-ins",  "audio-min-max",        "audio-outs",       "audio-routing-labels",
                                  "audio-enum-value", "audio-param-values"};

const char* const kRoutingLabelModeNames[] = {"full",
                                              "active-channels",
                                              "active-channel-names",
                                              "active-in-channel-labels",
                                              "active-groups",
                                              "active-groups-with-channels",
                                              "active-group-per-channel"};

// The index of text in names, -1 when it is none of them.
template <size_t N>
int32_t indexOf(const CString& text, const char* const (&names)[N]) {
  for (size_t i = 0; i < N; ++i)
    if (text.equals(names[i])) return int32_t(i);
  return -1;
}

// The client event that announces the counts a mode reads; null for modes
// that read none.
const char* clientEventOf(int32_t mode) {
  switch (mode) {
    case CValueListAudio::kGroups: return "update-group-count";
    case CValueListAudio::kChannels: return "update-internal-channel-count";
    case CValueListAudio::kIns:
    case CValueListAudio::kOuts:
    case CValueListAudio::kRoutingLabels: return "update-io-channel-counts";
    default: return nullptr;
  }
}

bool isOneOf(char c, const char* set) {
  for (; *set; ++set)
    if (c == *set) return true;
  return false;
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Component 0 of an element, as an integer.
int32_t intValue(CUIParam* param, int32_t element) { return roundSaturated<int32_t>(param->getValue(element)[0]); }

// Marks a rebuild as filling while it lives.
class CFillScope {
public:
  explicit CFillScope(bool& flag) : flag(flag) { flag = true; }
  ~CFillScope() { flag = false; }
  CFillScope(const CFillScope&) = delete;
  CFillScope& operator=(const CFillScope&) = delete;

private:
  bool& flag;
};

} // namespace

CObject* CValueListAudio::create() { return createObject<CValueListAudio>(); }

void CValueListAudio::registerHandlers(CClassTable& table) {
  CValueList::registerHandlers(table);
  ZEL_ATTR_HANDLER(table, "routing-label-show-all-groups", CValueListAudio, attrRoutingLabelShowAllGroups);
  ZEL_ATTR_HANDLER(table, "value-count", CValueListAudio, attrValueCount);
  ZEL_EVENT_HANDLER_ARGS(table, "group-change", CValueListAudio, onGroupChange);
}

bool CValueListAudio::isValidValueFormat(const CString& text) {
  const CString narrow = text.narrowCopy();
  const char* s = narrow.getText();
  const int32_t n = narrow.getLength();
  int32_t conversions = 0;
  for (int32_t i = 0; i < n;) {
    if (s[i] != '%') {
      ++i;
      continue;
    }
    if (i + 1 < n && s[i + 1] == '%') {
      i += 2;
      continue;
    }
    ++i;
    while (i < n && isOneOf(s[i], "-+ #0")) ++i;
    while (i < n && isDigit(s[i])) ++i;
    if (i < n && s[i] == '.') {
      ++i;
      if (i >= n || !isDigit(s[i])) return false;
      while (i < n && isDigit(s[i])) ++i;
    }
    if (i >= n || !isOneOf(s[i], "aAeEfFgG")) return false;
    ++i;
    if (++conversions > 1) return false;
  }
  return true;
}

CError* CValueListAudio::createSlotParam(const char* name, const CString& bridge, const CString* selector) {
  CAttrMap attributes;
  attributes.findOrInsert("bridge")->value.setFromText(bridge);
  if (selector) attributes.findOrInsert("group-selector")->value.setFromText(*selector);
  CObject* child = nullptr;
  // Given as pending attributes, so that they win over the template's.
  if (CError* e = createChild(&child, getAttrString("ui-param-tag"), CString(name), true, &attributes))
    return ZEL_PASS_ERROR(e, getFullName());
  return nullptr;
}

CError* CValueListAudio::init() {
  if (CError* e = CValueList::init()) return ZEL_PASS_ERROR(e, getFullName());
  const CString& modeText = getAttrString("mode");
  const int32_t found = indexOf(modeText, kModeNames);
  if (found < 0)
    return ZEL_ERROR(nullptr, getFullName(), "@zelstr_CValueListAudio_init_InvalidMode Invalid value list mode specified: %1",
                     modeText);
  mode = found;
  isHideReserve = getAttrBool("is-hide-reserve");

  if (const char* clientEvent = clientEventOf(mode)) {
    interfaceClient.init(this, CString("ui.interface-client"));
    interfaceClient.required = true;
    if (!interfaceClient.resolve())
      return ZEL_ERROR(nullptr, getFullName(),
                       "@zelstr_CValueListAudio_updateValues_NoInterfaceClient Unable to locate interface client.");
    if (mode == kGroups) requiredSlots.add(kGroupNames);
    if (mode == kRoutingLabels) {
      for (int32_t slot : {kInRouting, kGroupNames, kInChannelNames, kGrouping}) requiredSlots.add(slot);
      const CString& labelText = getAttrString("routing-label-mode");
      const int32_t labelMode = indexOf(labelText, kRoutingLabelModeNames);
      if (labelMode < 0)
        return ZEL_ERROR(nullptr, getFullName(),
                         "@zelstr_CValueListAudio_init_InvalidRoutingLabelMode Invalid routing label mode specified: %1",
                         labelText);
      routingLabelMode = labelMode;
      if (routingLabelMode != kActiveGroups && routingLabelMode != kActiveGroupsWithChannels)
        if (CError* e = bindGroupSelector()) return ZEL_PASS_ERROR(e, getFullName());
    }
    interfaceClient.listen(CString(clientEvent), CString("update-values"));
  }
  if (mode == kCurrentGroup) {
    requiredSlots.add(kGroupNames);
    if (CError* e = bindGroupSelector()) return ZEL_PASS_ERROR(e, getFullName());
  }
  if (mode == kMinMax) {
    format = getAttrString("format");
    // It goes to printf with one double: nothing but that one conversion may
    // read an argument.
    if (!isValidValueFormat(format))
      return ZEL_ERROR(nullptr, getFullName(), "@zelstr_CValueListAudio_init_InvalidFormat Invalid value format specified: %1",
                       format);
    maxValue = getAttrDouble("max-value");
    minValue = getAttrDouble("min-value");
    const CString& id = getAttrString("format-id");
    formatId = id.equals("knob-circle") ? 1 : id.equals("automation-string") || id.equals("normal") ? 2 : -1;
  }
  if (mode == kEnumValue || mode == kParamValues) requiredSlots.add(kValue);

  const CString bridge = getAttrString("bridge");
  CError* e = nullptr;
  switch (mode) {
    case kGroups:
    case kCurrentGroup: e = createSlotParam("ui-param-group-names", CString("ui.group-names-bridge")); break;
    case kIns: e = createSlotParam("ui-param-in-channel-names", CString("ui.in-channel-names-bridge")); break;
    case kRoutingLabels: {
      const struct {
        const char* name;
        const char* bridge;
        bool optional;
      } children[] = {
          {"ui-param-in-channel-names", "ui.in-channel-names-bridge", false},
          {"ui-param-group-names", "ui.group-names-bridge", false},
          {"ui-param-grouping", "ui.grouping-bridge", false},
          {"ui-param-in-routing", "ui.in-routing-bridge", false},
          {"ui-param-ms-pairs", "ui.ms-pairs-bridge", true},
          {"ui-param-sidechain", "ui.sidechain-bridge", true},
          {"ui-param-channel-mute", "ui.sidechain-mute-bridge", true},
      };
      for (const auto& c : children) {
        if (c.optional && !findObject(CString(c.bridge))) continue;
        if ((e = createSlotParam(c.name, CString(c.bridge)))) break;
      }
      break;
    }
    case kMinMax:
    case kEnumValue:
    case kParamValues:
      if (!bridge.isEmpty()) {
        const CString selector = getAttrString("group-selector");
        e = createSlotParam("ui-param-value", bridge, &selector);
      }
      break;
    default: break;
  }
  if (e) return ZEL_PASS_ERROR(e, getFullName());
  return nullptr;
}

CError* CValueListAudio::bindGroupSelector() {
  groupSelector.init(this, g_emptyString, g_emptyString, nullptr, CString("group-selector"));
  groupSelector.required = true;
  // The reference keeps its listens across a re-binding.
  if (!selectorListened) {
    groupSelector.listen(CString("group-change"), CString("group-change"));
    selectorListened = true;
  }
  if (CParamGroupSelector* selector = groupSelector.resolve()) currentGroup = selector->getSelectedGroup();
  return nullptr;
}

// --- slots and readiness

CUIParam* CValueListAudio::getSlotParam(int32_t slot) const {
  auto* node = uiParamSlots.find(slot);
  return node ? node->value.param : nullptr;
}

CUIParam* CValueListAudio::activeSlot(int32_t slot) const {
  auto* node = uiParamSlots.find(slot);
  return node && node->value.active ? node->value.param : nullptr;
}

void CValueListAudio::attachUIParam(CUIParam* param) {
  static const struct {
    const char* name;
    int32_t slot;
  } kSlots[] = {
      {"ui-param-grouping", kGrouping},       {"ui-param-group-names", kGroupNames},
      {"ui-param-in-channel-names", kInChannelNames}, {"ui-param-in-routing", kInRouting},
      {"ui-param-ms-pairs", kMidSidePairs},   {"ui-param-sidechain", kSideChain},
      {"ui-param-channel-mute", kChannelMute}, {"ui-param-value", kValue},
      {"ui-param-group-color", kGroupColor},
  };
  const CString name = param->getShortName();
  for (const auto& s : kSlots) {
    if (!name.equals(s.name)) continue;
    CSlot& slot = uiParamSlots.findOrInsert(s.slot)->value;
    slot.param = param;
    slot.active = false;
    // May tell a change through onUIParamActivated/onUIParamDeactivated
    // before it is recorded here.
    slot.active = param->updateActive();
    return;
  }
}

void CValueListAudio::onUIParamActivated(CUIParam* param) { dropError(setUIParamActive(param, true)); }

void CValueListAudio::onUIParamDeactivated(CUIParam* param) { dropError(setUIParamActive(param, false)); }

CError* CValueListAudio::setUIParamActive(CUIParam* param, bool active) {
  for (int32_t slot : requiredSlots)
    if (!uiParamSlots.find(slot)) {
      isReady = false;
      return nullptr;
    }
  auto allActive = [this] {
    for (auto* node = uiParamSlots.first(); node; node = uiParamSlots.next(node))
      if (!node->value.active) return false;
    return true;
  };
  const bool before = allActive();
  for (auto* node = uiParamSlots.first(); node; node = uiParamSlots.next(node))
    if (node->value.param == param) node->value.active = active;
  isReady = allActive();
  // A fill under way reads the new state itself.
  if (isReady == before || filling) return nullptr;
  if (CError* e = updateValues()) return ZEL_PASS_ERROR(e, getFullName());
  return nullptr;
}

CError* CValueListAudio::updateFromUIParam(CUIParam*, int32_t, int32_t) {
  if (CError* e = updateValues()) return ZEL_PASS_ERROR(e, getFullName());
  return nullptr;
}

// --- handlers

CError* CValueListAudio::attrRoutingLabelShowAllGroups(CAttrValue& value) {
  const bool show = value.getBool();
  if (show == isShowAllGroups) return nullptr;
  isShowAllGroups = show;
  if (CError* e = updateValues()) return ZEL_PASS_ERROR(e, getFullName());
  return nullptr;
}

CError* CValueListAudio::attrValueCount(CAttrValue& value) {
  const int32_t count = value.getInt();
  if (count == valueCount) return nullptr;
  valueCount = count;
  if (CError* e = updateValues()) return ZEL_PASS_ERROR(e, getFullName());
  return nullptr;
}

CError* CValueListAudio::onGroupChange(CAttrMap& args) {
  bool ok = false;
  int32_t index = argText(args, "index").toInt(-1, &ok);
  if (!ok) index = -1;
  if (index == currentGroup) return nullptr;
  currentGroup = index;
  if (CError* e = updateValues()) return ZEL_PASS_ERROR(e, getFullName());
  return nullptr;
}

// --- items

CString CValueListAudio::elementName(CUIParam* param, int32_t e) {
  CString text;
  if (param) param->getValueText(e, text, 0);
  return text.isEmpty() ? CString("?") : text;
}

void CValueListAudio::fillMinMax(CStringArray& items) {
  if (valueCount <= 0) return;
  CUIParam* param = getSlotParam(kValue);
  CParamBridge* bridge = param ? param->getBridge() : nullptr;
  const CString narrow = format.narrowCopy();
  for (int32_t i = 0; i < valueCount; ++i) {
    const double x = valueCount == 1 ? 0.5 : double(i) / double(valueCount - 1);
    CString text;
    if (param && formatId == -1) {
      param->getValueText(i, text, 0);
    } else if (param) {
      if (bridge) text = bridge->formatNormalizedValue(0, formatId, x);
    } else {
      char buffer[128];
      buffer[0] = 0;
      // The format was checked in init: one floating-point conversion at most.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
      if (std::snprintf(buffer, sizeof buffer, narrow.getText(), minValue + (maxValue - minValue) * x) < 0) buffer[0] = 0;
#pragma GCC diagnostic pop
      text = CString(buffer);
    }
    items.add(text);
  }
}

void CValueListAudio::fillEnumValues(CUIParam* param, CStringArray& items) {
  const bool indexMode = getAttrBool("is-enum-index-mode");
  int64_t lo = 0;
  int64_t hi = 0;
  if (indexMode) {
    lo = getAttrInt("enum-min-index");
    hi = getAttrInt("enum-max-index");
  } else {
    lo = roundSaturated<int32_t>(param->getMinValue(0));
    hi = roundSaturated<int32_t>(param->getMaxValue(0));
  }
  if (hi == 8388608 || hi <= lo) return;
  if (hi - lo + 1 > kMaxEnumItems) {
    consoleWriteFormat(getFullName(), "Enumeration range %lld to %lld holds more than %lld values: no items.",
                       static_cast<long long>(lo), static_cast<long long>(hi), static_cast<long long>(kMaxEnumItems));
    return;
  }
  CParamBridge* bridge = param->getBridge();
  bool numeric = false;
  for (int64_t i = lo; i <= hi; ++i) {
    CString text;
    if (indexMode) {
      param->getValueText(int32_t(i), text, 0);
      items.add(text);
      continue;
    }
    if (numeric) {
      if (i == 0 && addsEmptyValue()) continue; // the empty item stands for it
      text = CString::fromInt64(i);
      if (addsEmptyValue() && !getSeparator().isEmpty()) {
        text += getSeparator();
        text += CString::fromInt64(i);
      }
      items.add(text);
      continue;
    }
    if (bridge) text = bridge->formatPlainValue(0, 0, double(i));
    if (text.equals("Reserve")) {
      // A first reserved name: the values have no names, list the numbers.
      if (i == lo) {
        numeric = true;
        i = lo - 1;
        continue;
      }
      if (isHideReserve) break;
    }
    items.add(text);
  }
}

CError* CValueListAudio::fillValues(CStringArray& items) {
  CFillScope scope(filling);
  // Activity as of now: the reads below would otherwise tell changes in the
  // middle of the fill.
  for (auto* node = uiParamSlots.first(); node; node = uiParamSlots.next(node))
    if (node->value.param) node->value.param->updateActive();
  if (!isReady) {
    items.clear();
    return nullptr;
  }
  CAudioInterfaceClient* client = nullptr;
  if (clientEventOf(mode)) {
    client = interfaceClient.resolve();
    if (!client)
      return ZEL_ERROR(nullptr, getFullName(),
                       "@zelstr_CValueListAudio_updateValues_NoInterfaceClient Unable to locate interface client.");
  }
  switch (mode) {
    case kManual:
      if (CError* e = CValueList::fillValues(items)) return ZEL_PASS_ERROR(e, getFullName());
      break;
    case kGroups: {
      CUIParam* names = getSlotParam(kGroupNames);
      for (int32_t g = 0; g < client->getGroupCount(); ++g) items.add(elementName(names, g));
      break;
    }
    case kCurrentGroup:
      items.add(currentGroup == -1 ? CString("?") : elementName(getSlotParam(kGroupNames), currentGroup));
      break;
    case kChannels:
      for (int32_t k = 1; k <= client->getIntChannelCount(); ++k) items.add(CString::fromInt(k));
      break;
    case kIns: {
      CUIParam* names = getSlotParam(kInChannelNames);
      const int32_t n = client->getInChannelCount();
      const int64_t firstSideChain = int64_t(n) - client->getSideChainChannelCount();
      for (int32_t i = 0; i < n; ++i) {
        CString name = elementName(names, i);
        if (i >= firstSideChain) name = CString("(") + name + ")";
        items.add(name);
      }
      break;
    }
    case kMinMax: fillMinMax(items); break;
    case kOuts:
      for (int32_t k = 1; k <= client->getOutChannelCount(); ++k) items.add(CString("OUT") + CString::fromInt(k));
      break;
    case kRoutingLabels:
      if (CError* e = fillRoutingLabels(items)) return ZEL_PASS_ERROR(e, getFullName());
      break;
    case kEnumValue:
      if (CUIParam* param = getSlotParam(kValue)) fillEnumValues(param, items);
      break;
    case kParamValues:
      if (CUIParam* param = getSlotParam(kValue)) {
        const int32_t n = param->getElementCount();
        for (int32_t e = 0; e < n; ++e) {
          CString text;
          param->getValueText(e, text, 1);
          items.add(text);
        }
      }
      break;
    default: break;
  }
  return nullptr;
}

// --- routing labels

CError* CValueListAudio::fillRoutingLabels(CStringArray& items) {
  CUIParam* grouping = getSlotParam(kGrouping);
  CUIParam* groupNames = getSlotParam(kGroupNames);
  CUIParam* inNames = getSlotParam(kInChannelNames);
  CUIParam* inRouting = getSlotParam(kInRouting);
  CAudioInterfaceClient* client = interfaceClient.resolve();
  if (!grouping || !groupNames || !inNames || !inRouting || !client) return nullptr;

  CTreeMap<int32_t> muted;
  if (CUIParam* mute = activeSlot(kChannelMute))
    for (int32_t c = 0; c < mute->getElementCount(); ++c)
      if (mute->getValue(c)[0] >= 0.5) muted.insert(c);

  CStringArray names;
  for (int32_t i = 0; i < client->getInChannelCount(); ++i) names.add(elementName(inNames, i));

  CTreeMap<int32_t, CArray<int32_t>> inputsOf;
  const int32_t routed = std::min(inRouting->getElementCount(), names.count);
  for (int32_t k = 0; k < routed; ++k) {
    const int32_t r = intValue(inRouting, k);
    if (r >= 1) inputsOf.findOrInsert(r - 1)->value.add(k);
  }
  auto hasInputs = [&inputsOf](int32_t c) { return inputsOf.find(c) != nullptr; };
  auto inputs = [&inputsOf, &names](int32_t c) {
    CString text;
    if (auto* node = inputsOf.find(c))
      for (int32_t k : node->value) {
        if (!text.isEmpty()) text += "+";
        text += *names[k];
      }
    return text;
  };

  // Pair index -> its channels; channel -> pair index (mid) or pair index +
  // 1000 (side), for pairs of exactly two channels.
  CTreeMap<int32_t, CArray<int32_t>> pairs;
  CTreeMap<int32_t, int32_t> pairRole;
  if (CUIParam* midSide = activeSlot(kMidSidePairs)) {
    for (int32_t c = 0; c < midSide->getElementCount(); ++c) {
      const int32_t p = intValue(midSide, c);
      // From 1000 on a role would read as the side of another pair.
      if (p >= 1 && p < 1000 && hasInputs(c)) pairs.findOrInsert(p - 1)->value.add(c);
    }
    for (auto* node = pairs.first(); node; node = pairs.next(node)) {
      if (node->value.count != 2) continue;
      pairRole.findOrInsert(node->value[0])->value = node->key;
      pairRole.findOrInsert(node->value[1])->value = node->key + 1000;
    }
  }

  CTreeMap<int32_t, int32_t> sideChainOf;
  if (CUIParam* sideChain = activeSlot(kSideChain))
    for (int32_t c = 0; c < sideChain->getElementCount(); ++c) {
      const int32_t s = intValue(sideChain, c);
      if (s >= 0 && s != c && hasInputs(c)) sideChainOf.findOrInsert(c)->value = s;
    }

  const int32_t channelCount = grouping->getElementCount();
  if (routingLabelMode == kActiveGroupPerChannel) {
    for (int32_t c = 0; c < channelCount; ++c) {
      int32_t g = -1;
      if (!muted.find(c)) {
        g = intValue(grouping, c);
        if ((g != currentGroup && !isShowAllGroups) || !hasInputs(c)) g = -1;
      }
      items.add(CString::fromInt(g));
    }
    return nullptr;
  }

  const bool byGroup = routingLabelMode == kActiveGroups || routingLabelMode == kActiveGroupsWithChannels;
  CTreeMap<int32_t, int32_t> groupCounts;
  for (int32_t c = 0; c < channelCount; ++c) {
    if (muted.find(c)) continue;
    const int32_t g = intValue(grouping, c);
    if (byGroup) groupCounts.findOrInsert(g);
    else if (g != currentGroup && !isShowAllGroups) continue;

    const CString number = CString::fromInt(c + 1);
    CString label;
    bool multiple = false;
    if (auto* role = pairRole.find(c)) {
      const bool side = role->value >= 1000;
      const CArray<int32_t>& pair = pairs.find(side ? role->value - 1000 : role->value)->value;
      label = side ? "s(" : "m(";
      label += inputs(pair[0]);
      label += " & ";
      label += inputs(pair[1]);
      label += ")";
    } else if (auto* in = inputsOf.find(c)) {
      label = inputs(c);
      multiple = in->value.count > 1;
    }
    if (routingLabelMode == kActiveChannelNames || routingLabelMode == kActiveInChannelLabels) {
      if (auto* in = inputsOf.find(c)) {
        CString item = *names[in->value[0]];
        if (routingLabelMode == kActiveInChannelLabels) item += CString(";") + number;
        items.add(item);
      }
      continue;
    }
    if (label.isEmpty()) continue;
    switch (routingLabelMode) {
      case kFull: {
        if (multiple) label = CString("(") + label + ")";
        if (auto* s = sideChainOf.find(c))
          if (hasInputs(s->value)) label += CString("/") + inputs(s->value);
        label += CString("[SUP]") + number + "[/SUP]";
        items.add(label);
        break;
      }
      case kActiveChannels: items.add(number); break;
      case kActiveGroupsWithChannels: ++groupCounts.findOrInsert(g)->value; break;
      default: break;
    }
  }
  if (!byGroup) return nullptr;

  if (getAttrBool("routing-label-disable-current") && !groupSelector.resolve())
    if (CError* e = bindGroupSelector()) return ZEL_PASS_ERROR(e, getFullName());
  CStringArray colours;
  CUIParam* colour = activeSlot(kGroupColor);
  if (colour) {
    CDynListColorSwatch* swatch = nullptr;
    if (CError* e = findObjectByAttr(&swatch, CString("group-color-swatch"), true))
      return ZEL_PASS_ERROR(e, getFullName());
    swatch->hint = 0;
    swatch->refillItems(0, colours);
  }
  for (auto* node = groupCounts.first(); node; node = groupCounts.next(node)) {
    if (routingLabelMode == kActiveGroupsWithChannels && node->value <= 0) continue;
    const int32_t g = node->key;
    CString text = elementName(groupNames, g);
    if (colours.count) {
      const int32_t index = roundSaturated<int32_t>(colour->getValue(0, g)[0]);
      // An index outside the colour texts gives no colour.
      if (index >= 0 && index < colours.count) text = *colours[index] + " " + text;
    }
    text += CString(";") + CString::fromInt64(int64_t(g) + 1);
    if (g == currentGroup) text = setItemTextAvailable(text, false);
    items.add(text);
  }
  return nullptr;
}

} // namespace zel
