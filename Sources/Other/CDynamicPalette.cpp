#include "Other/CDynamicPalette.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "Audio/StreamFields.h"
#include "Core/CAppData.h"
#include "Core/CConsole.h"
#include "Core/CMemPool.h"
#include "Core/CMemoryReader.h"
#include "Core/CWriteSeqBuffer.h"
#include "Core/ProcessStart.h"
#include "Other/CDynamicColor.h"
#include "Other/CDynamicColorData.h"
#include "Platform/MonotonicClock.h"
#include "UI/CUIParam.h"
#include "UI/CValueList.h"

namespace zel {

namespace {

// The smallest cache entry: an empty name, a record without ramps or hover.
constexpr uint32_t kMinEntryBytes = 4 + 48 + 1;

using CRecordMap = CTreeMap<CString, CDynamicColorData*>;

void deleteRecords(CRecordMap& records) {
  for (auto* node = records.first(); node; node = records.next(node)) delete node->value;
  records.clear();
}

// The entries of a version-2 cache after its version, into records.
[[nodiscard]] CError* readEntries(CMemoryReader& in, CRecordMap& records) {
  uint32_t count = 0;
  if (CError* e = readU32(in, count)) return ZEL_PASS_ERROR(e, g_emptyString);
  if (count > CDynamicPalette::kMaxCacheRecords)
    return ZEL_ERROR(nullptr, g_emptyString, "@zelstr_CDynamicPalette_readCache_TooManyRecords %1 entries, at most %2.",
                     CString::fromInt64(count), CString::fromInt64(CDynamicPalette::kMaxCacheRecords));
  int64_t left = 0;
  if (in.bytesLeft(left) && uint64_t(count) * kMinEntryBytes > uint64_t(left))
    return ZEL_ERROR(nullptr, g_emptyString,
                     "@zelstr_CDynamicPalette_readCache_TooManyEntries %1 entries announced in %2 bytes.",
                     CString::fromInt64(count), CString::fromInt64(left));
  for (uint32_t i = 0; i < count; ++i) {
    CString name;
    if (CError* e = in.readString(name)) return ZEL_PASS_ERROR(e, g_emptyString);
    CDynamicColorData*& record = records.findOrInsert(name)->value;
    // Of two entries of one name the later counts.
    delete record;
    record = new CDynamicColorData(0, false);
    if (CError* e = record->read(in)) return ZEL_PASS_ERROR(e, g_emptyString);
  }
  return nullptr;
}

} // namespace

const char* const CDynamicPalette::kCacheItem = "ui-palette-cache";

CObject* CDynamicPalette::create() { return createObject<CDynamicPalette>(); }

void CDynamicPalette::registerHandlers(CClassTable& table) { CObject::registerHandlers(table); }

CDynamicPalette::~CDynamicPalette() {
  deleteRecords(colorRecords);
  for (CDynamicColorData* record : retiredRecords) delete record;
}

void CDynamicPalette::dropRecord(CDynamicColorData* record) {
  if (!record) return;
  // A colour (and the views through it) may still point into a record it
  // was given: that one lives on until the palette goes.
  if (handedOut.find(record))
    retiredRecords.add(record);
  else
    delete record;
}

void CDynamicPalette::writeTimingLine(const char* format, uint64_t startNs) {
  const uint64_t nowNs = monotonicRawNs();
  consoleWriteFormat(getFullName(), format, double(nowNs - startNs) * 1e-9, double(nowNs - g_processStartNs) * 1e-9);
}

CError* CDynamicPalette::init() {
  if (CError* e = CObject::init()) return ZEL_PASS_ERROR(e, getFullName());
  const uint64_t startNs = monotonicRawNs();
  cacheDirty = false;
  applying = false;
  if (CError* e = readCache()) return ZEL_PASS_ERROR(e, getFullName());
  paramIndex = registerUIParam(CString(".ui-param-palette"), true);
  writeTimingLine("Dynamic palette init time 1: %.4f s @ %.4f s", startNs);
  defaultRamp.build(69, 69, 69, 0.5, 1.0, 0.0);
  return nullptr;
}

CError* CDynamicPalette::initChilds() {
  if (CError* e = CObject::initChilds()) return ZEL_PASS_ERROR(e, getFullName());
  const uint64_t startNs = monotonicRawNs();
  if (CError* e = applyParam()) return ZEL_PASS_ERROR(e, getFullName());
  if (CError* e = buildColorList()) return ZEL_PASS_ERROR(e, getFullName());
  writeTimingLine("Dynamic palette init time 2: %.4f s @ %.4f s", startNs);
  return nullptr;
}

void CDynamicPalette::detachFromParent() {
  saveCache();
  CObject::detachFromParent();
}

CDynamicColorData* CDynamicPalette::getColorData(const CString& name, int32_t gradientSize, bool hoverable) {
  CDynamicColorData*& record = colorRecords.findOrInsert(name)->value;
  if (!record || record->getRampCount() != gradientSize || (record->getHoverRamp() != nullptr) != hoverable) {
    CDynamicColorData* old = record;
    record = new CDynamicColorData(gradientSize, hoverable);
    dropRecord(old);
  }
  handedOut.insert(record);
  return record;
}

void CDynamicPalette::registerColor(CDynamicColor* color, const CString& name, const CString& hoverName) {
  colors.findOrInsert(name)->value = color;
  if (!hoverName.isEmpty()) hoverColors.findOrInsert(hoverName)->value = color;
}

CDynamicColorData* CDynamicPalette::recordOf(CDynamicColor* color) {
  while (color && color->copiesParent()) color = dynamic_cast<CDynamicColor*>(color->getParent());
  return color ? color->getData() : nullptr;
}

CShadeRamp* CDynamicPalette::rampAt(CDynamicColorData* record, double position) {
  const int32_t n = record->getRampCount();
  const double k = std::round((n - 1) * position);
  return record->getRamp(k >= 0 && k < n ? int32_t(k) : 0);
}

CShadeRamp* CDynamicPalette::drawable(CShadeRamp* ramp) {
  if (!ramp->shades) {
    constexpr int32_t kBytes = CShadeRamp::kShadeCount * 4;
    ramp->shades = static_cast<uint8_t*>(poolAlloc(kBytes));
    if (ramp->shades) {
      for (int32_t i = 0; i < kBytes; i += 4) {
        std::memset(ramp->shades + i, CShadeRamp::kUnbuiltShade, 3);
        ramp->shades[i + 3] = 255;
      }
    }
  }
  return ramp;
}

CShadeRamp* CDynamicPalette::findColor(const CString& name, double position) {
  if (auto* node = colors.find(name)) {
    CDynamicColorData* record = recordOf(node->value);
    if (record && record->getRampCount() > 0) return drawable(rampAt(record, position));
  } else if (auto* hover = hoverColors.find(name)) {
    CDynamicColorData* record = recordOf(hover->value);
    if (record && record->getHoverRamp()) return drawable(record->getHoverRamp());
    if (record && record->getRampCount() > 0) return drawable(rampAt(record, position));
  }
  consoleWriteFormat(getFullName(), "Color not found: '%s'", name.narrowCopy().getText());
  return &defaultRamp;
}

CError* CDynamicPalette::colorChanged() {
  cacheDirty = true;
  if (applying || getState() != kStateComplete) return nullptr;
  if (CError* e = publishToParam()) return ZEL_PASS_ERROR(e, getFullName());
  if (CError* e = sendEvent(CString("dynamic-palette-updated"))) return ZEL_PASS_ERROR(e, getFullName());
  return nullptr;
}

CString CDynamicPalette::toneToText(uint32_t tone) {
  if (tone == kNoTone) return CString();
  char text[8];
  std::snprintf(text, sizeof text, "%02x%02x%02x", (tone >> 16) & 0xFF, (tone >> 8) & 0xFF, tone & 0xFF);
  return CString(text);
}

CUIParam* CDynamicPalette::paramOf() {
  if (!isUIParamActive() || !hasUIParamRegistrations()) return nullptr;
  return getRegisteredUIParam(paramIndex);
}

CError* CDynamicPalette::writeParamData(CByteBuffer& out) {
  CWriteSeqBuffer stream;
  CError* e = writeU32(stream, kParamVersion);
  for (auto* node = colors.first(); node && !e; node = colors.next(node)) {
    CDynamicColor* color = node->value;
    if (!color || !color->isEditable()) continue;
    const double values[3] = {color->getAttrDouble("brightness"), color->getAttrDouble("contrast"),
                              color->getAttrDouble("opacity")};
    e = stream.writeString(node->key);
    if (!e) e = writeF64s(stream, values, 3);
    if (!e) e = writeU32(stream, uint32_t(hexTextToInt(color->getAttrString("tone"))));
    if (!e) e = writeU32(stream, uint32_t(hexTextToInt(color->getAttrString("tone2"))));
    if (!e) e = writeU32(stream, uint32_t(hexTextToInt(color->getAttrString("tone3"))));
  }
  if (!e) e = stream.writeString(CString());
  if (e) return ZEL_PASS_ERROR(e, getFullName());
  stream.takeData(out);
  return nullptr;
}

CError* CDynamicPalette::publishToParam() {
  CUIParam* param = paramOf();
  if (!param) return nullptr;
  CByteBuffer bytes;
  if (CError* e = writeParamData(bytes)) return ZEL_PASS_ERROR(e, getFullName());
  param->beginEdit(true, -1, nullptr, false);
  param->setDataComponent(0, 0, bytes);
  param->endEdit(false);
  return nullptr;
}

CError* CDynamicPalette::applyParam() {
  CUIParam* param = paramOf();
  if (!param) return nullptr;
  const CByteBuffer* bytes = param->getDataComponent(0, 0);
  if (!bytes || bytes->getSize() == 0) return nullptr;
  // The item belongs to the bridge: a copy stays sound whatever the
  // assignments below make the bridge do.
  CByteBuffer record;
  record.assign(*bytes);
  if (CError* e = applyParamData(record)) return ZEL_PASS_ERROR(e, getFullName());
  return nullptr;
}

namespace {

constexpr const char* kValueNames[3] = {"brightness", "contrast", "opacity"};

// The value within lo..hi; one that was not is logged.
double clampLogged(CObject* palette, double value, double lo, double hi, const char* what, const CString& colour) {
  const double clamped = value < lo ? lo : value > hi ? hi : value;
  if (clamped != value)
    consoleWriteFormat(palette->getFullName(), "The %s %g of colour '%s' is out of range; clamped to %g.", what, value,
                       colour.narrowCopy().getText(), clamped);
  return clamped;
}

} // namespace

CError* CDynamicPalette::readParamEntry(CMemoryReader& in, CString& name, double values[3], uint32_t tones[3]) {
  if (CError* e = in.readString(name)) return e;
  if (name.isEmpty()) return nullptr;
  if (CError* e = readF64s(in, values, 3)) return e;
  for (int i = 0; i < 3; ++i)
    if (CError* e = readU32(in, tones[i])) return e;
  return nullptr;
}

CError* CDynamicPalette::checkParamData(const CByteBuffer& bytes) {
  CMemoryReader in(bytes.getData(), int32_t(bytes.getSize()));
  uint32_t version = 0;
  if (CError* e = readU32(in, version)) {
    delete e;
    return nullptr;
  }
  int64_t left = 0;
  while (version == kParamVersion && in.bytesLeft(left) && left > 0) {
    CString name;
    double values[3] = {0.0, 0.0, 0.0};
    uint32_t tones[3] = {0, 0, 0};
    if (CError* e = readParamEntry(in, name, values, tones)) {
      delete e;
      return nullptr;
    }
    if (name.isEmpty()) break;
    // No writer stores these, and no clamp can mend them.
    for (int i = 0; i < 3; ++i)
      if (std::isnan(values[i]))
        return ZEL_ERROR(nullptr, getFullName(),
                         "@zelstr_CDynamicPalette_applyParamData_NotANumber The %1 of colour '%2' is not a number.",
                         CString(kValueNames[i]), name);
    for (int i = 0; i < 3; ++i)
      if (tones[i] > 0xFFFFFF && tones[i] != kNoTone) {
        char hex[12];
        std::snprintf(hex, sizeof hex, "%08x", tones[i]);
        return ZEL_ERROR(nullptr, getFullName(),
                         "@zelstr_CDynamicPalette_applyParamData_BadTone Tone %1 of colour '%2' is not a colour.",
                         CString(hex), name);
      }
  }
  return nullptr;
}

CError* CDynamicPalette::applyParamData(const CByteBuffer& bytes) {
  CError* refused = checkParamData(bytes);
  if (refused) {
    bool applied = true;
    for (auto* node = colors.first(); node && applied; node = colors.next(node))
      if (node->value && !node->value->isReady()) applied = false;
    // What was applied stays; a palette never applied takes its defaults.
    if (applied) return ZEL_PASS_ERROR(refused, getFullName());
  }
  applying = true;
  for (auto* node = colors.first(); node; node = colors.next(node)) {
    if (!node->value) continue;
    node->value->setReady(false);
    node->value->setLoadedFromParam(false);
  }
  CMemoryReader in(bytes.getData(), int32_t(bytes.getSize()));
  uint32_t version = 0;
  CError* readError = refused;
  if (!refused) readError = readU32(in, version);
  if (!readError && version == kParamVersion) readError = readParamEntries(in);
  // A damaged record must not leave the palette half-applied or applying:
  // what was not read takes its defaults, and the error is still returned.
  CError* e = finishApply();
  if (readError) {
    delete e;
    return ZEL_PASS_ERROR(readError, getFullName());
  }
  if (e) return ZEL_PASS_ERROR(e, getFullName());
  return nullptr;
}

CError* CDynamicPalette::readParamEntries(CMemoryReader& in) {
  int64_t left = 0;
  while (in.bytesLeft(left) && left > 0) {
    CString name;
    double values[3] = {0.0, 0.0, 0.0};
    uint32_t tones[3] = {0, 0, 0};
    if (CError* e = readParamEntry(in, name, values, tones)) return ZEL_PASS_ERROR(e, getFullName());
    if (name.isEmpty()) break;
    auto* node = colors.find(name);
    CDynamicColor* color = node ? node->value : nullptr;
    if (!color) continue;
    color->setLoadedFromParam(true);
    CError* e = nullptr;
    const double lo = std::min(color->getEditableBrightnessMin(), color->getEditableBrightnessMax());
    const double hi = std::max(color->getEditableBrightnessMin(), color->getEditableBrightnessMax());
    if (color->isBrightnessEditable())
      e = color->setAttrDouble("brightness", clampLogged(this, values[0], lo, hi, kValueNames[0], name), 1);
    if (!e && color->isContrastEditable())
      e = color->setAttrDouble("contrast", clampLogged(this, values[1], 0.0, 1.0, kValueNames[1], name), 1);
    if (!e && color->isOpacityEditable())
      e = color->setAttrDouble("opacity", clampLogged(this, values[2], 0.0, 1.0, kValueNames[2], name), 1);
    if (!e && color->isToneEditable()) e = color->setAttrString("tone", toneToText(tones[0]), 1);
    if (e) return ZEL_PASS_ERROR(e, getFullName());
  }
  return nullptr;
}

CError* CDynamicPalette::finishApply() {
  CError* first = nullptr;
  auto keep = [&first](CError* e) {
    if (!first)
      first = e;
    else
      delete e;
  };
  for (auto* node = colors.first(); node; node = colors.next(node)) {
    CDynamicColor* color = node->value;
    if (!color || !color->isEditable() || color->isLoadedFromParam()) continue;
    CDynamicColor* source = nullptr;
    if (!color->getCopyDefaultFrom().isEmpty())
      if (auto* from = colors.find(color->getCopyDefaultFrom())) source = from->value;
    const double brightness = source ? source->getAttrDouble("brightness") : color->getDefaultBrightness();
    const double contrast = source ? source->getAttrDouble("contrast") : color->getDefaultContrast();
    const double opacity = source ? source->getAttrDouble("opacity") : color->getDefaultOpacity();
    if (color->isBrightnessEditable()) keep(color->setAttrDouble("brightness", brightness, 1));
    if (color->isContrastEditable()) keep(color->setAttrDouble("contrast", contrast, 1));
    if (color->isOpacityEditable()) keep(color->setAttrDouble("opacity", opacity, 1));
    const CString tone = source ? CString(source->getAttrString("tone")) : toneToText(color->getDefaultTone());
    if (color->isToneEditable()) keep(color->setAttrString("tone", tone, 1));
  }
  for (auto* node = colors.first(); node; node = colors.next(node)) {
    if (!node->value) continue;
    node->value->setReady(true);
    keep(node->value->update());
  }
  applying = false;
  keep(sendEvent(CString("dynamic-palette-updated")));
  return first;
}

CError* CDynamicPalette::onUIParamUpdate(const CUIParamUpdate& update) {
  if (getState() != kStateComplete) return nullptr;
  // Listeners learn of every change of the parameter, applied first.
  if (update.index == paramIndex)
    if (CError* e = applyParam()) return ZEL_PASS_ERROR(e, getFullName());
  if (CError* e = sendEvent(CString("palette-updated-from-param"))) return ZEL_PASS_ERROR(e, getFullName());
  return nullptr;
}

void CDynamicPalette::collectListItems(CStringArray& items) {
  for (CObject* child : getChildren()) {
    if (auto* color = dynamic_cast<CDynamicColor*>(child)) {
      if (color->isEditable())
        items.add(CString("[IMG=is.button#Color:") + color->getName() + "] " + child->getAttrString("title") + ";" +
                  color->getName());
    } else if (child->getTag().equals("core:object") && !child->getAttrString("title").isEmpty()) {
      items.add(setItemTextAvailable(CString("[IMG=is.button#Color:Invisible] [B]") + child->getAttrString("title") +
                                         "[/B][IMG=is.button#IconCMD:Invisible]",
                                     false));
    }
  }
}

CError* CDynamicPalette::buildColorList() {
  CValueList* list = nullptr;
  // A palette without a colour editor names no list.
  if (CError* e = findObjectByAttr(&list, CString("color-list"), false)) return ZEL_PASS_ERROR(e, getFullName());
  if (!list) return nullptr;
  CStringArray items;
  collectListItems(items);
  if (CError* e = list->setValues(items)) return ZEL_PASS_ERROR(e, getFullName());
  return nullptr;
}

CError* CDynamicPalette::readCache() {
  if (!g_appDataLocal) return nullptr;
  CByteBuffer bytes;
  g_appDataLocal->get(CString(kCacheItem), bytes, kAppDataOpaque, 0, kCacheRawLimit);
  if (bytes.getSize() == 0) return nullptr;
  if (CError* e = readCacheData(bytes)) return ZEL_PASS_ERROR(e, getFullName());
  if (!cacheDirty) return nullptr;
  // A refused item falls back to the default a missing one gets; the next
  // release still replaces the refused file.
  CByteBuffer fallback;
  g_appDataLocal->getDefault(CString(kCacheItem), fallback, kAppDataOpaque, kCacheRawLimit);
  const bool same = fallback.getSize() == bytes.getSize() &&
                    std::memcmp(fallback.getData(), bytes.getData(), bytes.getSize()) == 0;
  if (fallback.getSize() == 0 || same) return nullptr;
  CError* e = readCacheData(fallback);
  cacheDirty = true;
  return e ? ZEL_PASS_ERROR(e, getFullName()) : nullptr;
}

CError* CDynamicPalette::readCacheData(const CByteBuffer& bytes) {
  CMemoryReader in(bytes.getData(), int32_t(bytes.getSize()));
  uint32_t version = 0;
  CError* e = readU32(in, version);
  if (!e && version != kCacheVersion) {
    cacheDirty = false;
    return nullptr;
  }
  CRecordMap read;
  if (!e) e = readEntries(in, read);
  if (e) {
    // One damaged file must not keep the editor from opening: nothing of it
    // is used, and the next release replaces it.
    deleteRecords(read);
    const CString message = e->lines.count > 0 ? e->lines[0]->narrowCopy() : CString();
    delete e;
    consoleWriteFormat(getFullName(), "Damaged palette cache ignored: %s", message.getText());
    cacheDirty = true;
    return nullptr;
  }
  while (auto* node = read.first()) {
    CDynamicColorData*& record = colorRecords.findOrInsert(node->key)->value;
    CDynamicColorData* old = record;
    record = node->value;
    dropRecord(old);
    read.erase(node);
  }
  cacheDirty = false;
  return nullptr;
}

void CDynamicPalette::writeCacheData(CByteBuffer& out) {
  CWriteSeqBuffer stream;
  // Writes to memory fail only for a key too long to store.
  dropError(writeU32(stream, kCacheVersion));
  dropError(writeU32(stream, uint32_t(colorRecords.count)));
  for (auto* node = colorRecords.first(); node; node = colorRecords.next(node)) {
    CError* e = stream.writeString(node->key);
    if (!e) e = node->value->write(stream);
    if (e) {
      printError(e);
      delete e;
    }
  }
  stream.takeData(out);
}

void CDynamicPalette::saveCache() {
  if (!cacheDirty) return;
  cacheDirty = false;
  if (!g_appDataLocal) return;
  CByteBuffer bytes;
  writeCacheData(bytes);
  // A cache that cannot be written costs the next start a rebuild, no more.
  delete g_appDataLocal->store(CString(kCacheItem), bytes, this, kAppDataOpaque);
}

} // namespace zel
