#include "Audio/CAudioParamInfo.h"

#include <cmath>

#include "Audio/CAudioParamDataItem.h"
#include "Audio/CAudioPresetBank.h"
#include "Audio/Converters/CAudioParamConverter.h"
#include "Audio/StreamFields.h"
#include "Core/CAppData.h"
#include "Core/CInputStream.h"
#include "Core/CMemoryReader.h"
#include "Core/CObject.h"
#include "Core/COutputStream.h"
#include "Core/CWriteSeqBuffer.h"

namespace zel {

bool CAudioParamInfo::getSwitchValue(const CString& switchName, double* value) const {
  if (switchValues.count == 0 || switchNames.count == 0 || !switchNames[0]) return false;
  if (switchNames[0]->compare(switchName) != 0) return false;
  *value = switchValues[0];
  return true;
}

bool CAudioParamInfo::getSwitchName(CString* switchName, double value) const {
  if (switchValues.count == 0 || switchNames.count == 0 || !switchNames[0]) return false;
  const double s = switchValues[0];
  const double distance = std::fabs(value - s);
  if (!(distance < s * 0.005 || distance < 0.005)) return false;
  *switchName = *switchNames[0];
  return true;
}

CError* CAudioParamInfo::parseConverterNames() {
  converters.count = 0;
  for (int32_t i = 0; i < converterPaths.count; ++i) {
    const CString& path = *converterPaths[i];
    CObject* found = path.isEmpty() || !g_sharedRoot ? nullptr : g_sharedRoot->findObject(path);
    auto* converter = dynamic_cast<CAudioParamConverter*>(found);
    if (!converter)
      return ZEL_ERROR(nullptr, g_emptyString,
                       "@zelstr_CAudioParamInfo_parseConverterNames_ConverterNotFound Audio parameter converter '%1' not found.",
                       path);
    converters.add(converter);
  }
  if (converters.count < elementSize)
    return ZEL_ERROR(nullptr, g_emptyString,
                     "@zelstr_CAudioParamInfo_parseConverterNames_NotEnoughConverters Not enough converters defined %1 (should be %2).",
                     CString::fromInt(converters.count), CString::fromInt(elementSize));
  return nullptr;
}

CError* CAudioParamInfo::parseMinMaxValues(const CString& minText, const CString& maxText) {
  minimums.count = 0;
  maximums.count = 0;
  if (getFormat().holdsItems()) {
    for (int32_t k = 0; k < elementSize; ++k) {
      minimums.add(0.0);
      maximums.add(kItemIdLimit);
    }
    return nullptr;
  }
  struct {
    const CString& text;
    CArray<double>& values;
    const char* error;
  } const bounds[] = {
      {minText, minimums,
       "@zelstr_CAudioParamInfo_parseMinMaxValues_NotEnoughMin Not enough minimum values defined %1 (should be %2)."},
      {maxText, maximums,
       "@zelstr_CAudioParamInfo_parseMinMaxValues_NotEnoughMax Not enough maximum values defined %1 (should be %2)."},
  };
  CStringArray parts;
  for (const auto& bound : bounds) {
    bound.text.split(parts, ' ', true, true);
    if (parts.count < elementSize)
      return ZEL_ERROR(nullptr, g_emptyString, bound.error, CString::fromInt(parts.count), CString::fromInt(elementSize));
    for (int32_t k = 0; k < elementSize; ++k) {
      const CAudioParamConverter* converter = getConverter(k);
      bound.values.add(converter ? converter->textToLimit(*this, k, *parts[k], nullptr) : 0.0);
    }
  }
  for (int32_t k = 0; k < elementSize; ++k) {
    if (maximums[k] == minimums[k])
      return ZEL_ERROR(nullptr, g_emptyString,
                       "@zelstr_CAudioParamInfo_parseMinMaxValues_Zero Zero default min-max values difference detected in element %1.",
                       CString::fromInt(k));
  }
  return nullptr;
}

bool CAudioParamInfo::parseDefValue(int32_t component, const CString& text, double& value) const {
  const CAudioParamConverter* converter = getConverter(component);
  if (!converter) return false;
  bool ok = false;
  value = converter->textToDefValue(*this, component, text, &ok);
  return ok;
}

void CAudioParamInfo::addState(const CStringArray& pieces) {
  CString* longName = stateNames.add(pieces.count > 0 ? pieces[0]->trim() : CString());
  if (pieces.count == 0)
    shortStateNames.addEmpty();
  else
    shortStateNames.add((pieces.count > 1 ? pieces[1]->trim() : *longName).mid(0, kShortNameLength));
}

CError* CAudioParamInfo::parseStateNames(const CString& text) {
  stateNames.clear();
  shortStateNames.clear();
  if (text.isEmpty()) return nullptr;
  if (text.charAt(0) == '@') {
    if (CError* e = readBankStates(text)) return ZEL_PASS_ERROR(e, g_emptyString);
    return nullptr;
  }
  CStringArray parts, pieces;
  text.split(parts, ';', true, true);
  for (const CString* part : parts) {
    part->split(pieces, '|', true, true);
    addState(pieces);
  }
  return nullptr;
}

CString CAudioParamInfo::formatElementValue(const CAudioParamInfo* info, const CAudioParamStorage* values,
                                            int32_t index) {
  const CAudioParamConverter* converter = info ? info->getConverter(0) : nullptr;
  if (!converter) return CString::fromInt64(int64_t(index) + 1);
  // Stored values first, then the defaults of the values, then those of the
  // description.
  const CAudioParamStorage* source = &info->defaults;
  double value = 0.0;
  if (values && values->formatted && values->getGroupCount() > 0 && index >= 0 && index < values->getElementCount(0)) {
    source = values;
    value = values->getValue(0, index, 0);
  } else {
    if (values && values->defaults.count > 0) source = values;
    const int32_t size = source->format.elementSize > 0 ? source->format.elementSize : 1;
    const int32_t defaultElements = source->defaults.count / size;
    if (index >= 0 && index < defaultElements)
      value = source->defaults[index * size];
    else if (source->defaults.count > 0)
      value = source->defaults[0];
  }
  return converter->valueToText(*info, 0, &source->data, 0, value);
}

CError* CAudioParamInfo::readBankStates(const CString& text) {
  const bool inGlobal = text.charAt(1) == '/';
  CAppData* store = inGlobal ? g_appDataGlobal : g_appDataLocal;
  CByteBuffer content;
  if (store) store->get(text.mid(inGlobal ? 2 : 1), content, kAppDataList, 0, CAudioPresetBank::kMaxRawSize);
  if (content.getSize() == 0)
    return ZEL_ERROR(nullptr, g_emptyString, "@zelstr_CAudioParamInfo_parseStateNames_NoData No state names data available in '%1'.",
                     text);
  CMemoryReaderStatic in(content.getData(), int32_t(content.getSize()));
  CArray<CAudioPresetBank*> banks;
  CError* e = CAudioPresetBank::loadList(in, banks, 1);
  if (!e && banks.count > 0) {
    // One state per preset: the stored name after the registry id and ':'.
    CStringArray pieces;
    for (const CAudioPreset* preset : banks[0]->presets) {
      const int32_t colon = preset->name.find(CString(":"));
      preset->name.mid(colon + 1).split(pieces, ';', true, true);
      addState(pieces);
    }
  }
  for (CAudioPresetBank* bank : banks) delete bank;
  return e ? ZEL_PASS_ERROR(e, g_emptyString) : nullptr;
}

// --- the description stream ------------------------------------------------------

namespace {

[[nodiscard]] CError* writeFlag(COutputStream& out, uint8_t flag) { return writeU32(out, flag ? 1 : 0); }

[[nodiscard]] CError* readFlag(CInputStream& in, uint8_t& flag) {
  uint32_t v = 0;
  if (CError* e = readU32(in, v)) return e;
  flag = v != 0 ? 1 : 0;
  return nullptr;
}

// Refuses count records of at least minBytes each when the stream cannot
// hold them, before anything is sized for them.
[[nodiscard]] CError* checkRecords(CInputStream& in, uint32_t count, uint32_t minBytes) {
  const uint64_t need = uint64_t(count) * minBytes;
  if (need > uint64_t(INT32_MAX))
    return ZEL_ERROR(nullptr, g_emptyString, "@zelstr_CAudioParamInfo_load_DataTooLong Data length %1 too long in a description.",
                     CString::fromInt64(int64_t(need)));
  return in.checkStoredCount(uint32_t(need), "@zelstr_CAudioParamInfo_load_DataTooLong Data length %1 too long in a description.");
}

// Smallest records: a stream string and two f64; two stream strings; an f64
// and a stream string.
constexpr uint32_t kComponentBytes = 4 + 8 + 8;
constexpr uint32_t kStateBytes = 4 + 4;
constexpr uint32_t kSwitchBytes = 8 + 4;

} // namespace

CError* CAudioParamInfo::save(COutputStream& out) const {
  CError* e = writeU32(out, kStreamVersion);
  if (!e) e = writeFlag(out, global);
  if (!e) e = writeFlag(out, storable);
  if (!e) e = writeFlag(out, persistent);
  if (!e) e = out.writeString(visualName);
  if (!e) e = out.writeString(name);
  if (!e) e = out.writeString(registryPath);
  if (!e) e = writeU32(out, uint32_t(elementSize));
  if (!e) e = writeU32(out, dataType);
  if (!e) e = writeFlag(out, singleGroup);
  if (!e) e = writeFlag(out, singleElement);
  for (int32_t k = 0; !e && k < elementSize; ++k) {
    e = out.writeString(k < converterPaths.count ? *converterPaths[k] : g_emptyString);
    const double range[2] = {getMinimum(k), getMaximum(k)};
    if (!e) e = writeF64s(out, range, 2);
  }
  if (!e) e = writeU32(out, uint32_t(stateNames.count));
  for (int32_t i = 0; !e && i < stateNames.count; ++i) {
    e = out.writeString(*stateNames[i]);
    if (!e) e = out.writeString(i < shortStateNames.count ? *shortStateNames[i] : g_emptyString);
  }
  const int32_t switches = switchValues.count < switchNames.count ? switchValues.count : switchNames.count;
  if (!e) e = writeU32(out, uint32_t(switches));
  for (int32_t i = 0; !e && i < switches; ++i) {
    e = writeF64s(out, &switchValues[i], 1);
    if (!e) e = out.writeString(*switchNames[i]);
  }
  if (!e) e = defaults.save(out, -1);
  return e ? ZEL_PASS_ERROR(e, g_emptyString) : nullptr;
}

CError* CAudioParamInfo::load(CInputStream& in) {
  uint32_t version = 0;
  if (CError* e = readU32(in, version)) return ZEL_PASS_ERROR(e, g_emptyString);
  if (version != kStreamVersion)
    return ZEL_ERROR(nullptr, g_emptyString, "@zelstr_CAudioParamInfo_load_VersionError Unsupported data set version %1.",
                     CString::fromInt64(version));
  uint32_t size = 0;
  CError* e = readFlag(in, global);
  if (!e) e = readFlag(in, storable);
  if (!e) e = readFlag(in, persistent);
  if (!e) e = in.readString(visualName);
  if (!e) e = in.readString(name);
  if (!e) e = in.readString(registryPath);
  if (!e) e = readU32(in, size);
  if (!e) e = readU32(in, dataType);
  if (!e) e = readFlag(in, singleGroup);
  if (!e) e = readFlag(in, singleElement);
  if (e) return ZEL_PASS_ERROR(e, g_emptyString);
  // What a definition refuses is refused here too, before it sizes anything.
  elementSize = int32_t(size);
  if (elementSize < 1 || dataType > CAudioParamDataItem::kTypeRaw ||
      (dataType != CAudioParamDataItem::kTypeFloat && elementSize > 1))
    return ZEL_ERROR(nullptr, g_emptyString,
                     "@zelstr_CAudioParamInfo_load_FormatError Unsupported description format (esize=%1, dtype=%2).",
                     CString::fromInt64(size), CString::fromInt64(dataType));
  converterPaths.clear();
  minimums.count = 0;
  maximums.count = 0;
  if ((e = checkRecords(in, size, kComponentBytes))) return ZEL_PASS_ERROR(e, g_emptyString);
  for (int32_t k = 0; k < elementSize; ++k) {
    double range[2];
    e = in.readString(*converterPaths.addEmpty());
    if (!e) e = readF64s(in, range, 2);
    if (e) return ZEL_PASS_ERROR(e, g_emptyString);
    minimums.add(range[0]);
    maximums.add(range[1]);
  }
  if ((e = parseConverterNames())) return ZEL_PASS_ERROR(e, g_emptyString);
  stateNames.clear();
  shortStateNames.clear();
  uint32_t count = 0;
  if (!e) e = readU32(in, count);
  if (!e) e = checkRecords(in, count, kStateBytes);
  for (uint32_t i = 0; !e && i < count; ++i) {
    e = in.readString(*stateNames.addEmpty());
    if (!e) e = in.readString(*shortStateNames.addEmpty());
  }
  switchValues.count = 0;
  switchNames.clear();
  if (!e) e = readU32(in, count);
  if (!e) e = checkRecords(in, count, kSwitchBytes);
  for (uint32_t i = 0; !e && i < count; ++i) {
    double value = 0;
    e = readF64s(in, &value, 1);
    if (!e) e = in.readString(*switchNames.addEmpty());
    switchValues.add(value);
  }
  if (e) return ZEL_PASS_ERROR(e, g_emptyString);
  defaults.setFormat(getFormat());
  if ((e = defaults.load(in))) return ZEL_PASS_ERROR(e, g_emptyString);
  defaults.takeGroupAsDefaults();
  return nullptr;
}

CError* CAudioParamInfo::loadInto(COwned<CAudioParamInfo>& owner, CInputStream& in) {
  if (!owner) owner.reset(new CAudioParamInfo());
  if (CError* e = owner->load(in)) {
    owner.reset(nullptr);
    return ZEL_PASS_ERROR(e, g_emptyString);
  }
  return nullptr;
}

CError* CAudioParamInfo::copyInto(COwned<CAudioParamInfo>& owner, const CAudioParamInfo& info) {
  CWriteSeqBuffer out;
  if (CError* e = info.save(out)) {
    owner.reset(nullptr);
    return ZEL_PASS_ERROR(e, g_emptyString);
  }
  CByteBuffer bytes;
  out.takeData(bytes);
  CMemoryReader in(bytes.getData(), int32_t(bytes.getSize()));
  if (CError* e = loadInto(owner, in)) return ZEL_PASS_ERROR(e, g_emptyString);
  return nullptr;
}

} // namespace zel
