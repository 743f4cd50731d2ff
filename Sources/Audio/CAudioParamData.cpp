#include "Audio/CAudioParamData.h"

#include <utility>

#include "Audio/CAudioParamDataItemRaw.h"
#include "Audio/CAudioParamDataItemString.h"
#include "Audio/StreamFields.h"

namespace zel {

namespace {

const CByteBuffer g_emptyBytes{};

} // namespace

int32_t CAudioParamData::addItem(CAudioParamDataItem* item) {
  const int32_t id = int32_t(++idCounter);
  items.findOrInsert(id)->value.reset(item);
  return id;
}

int32_t CAudioParamData::addString(const CString& text) { return addItem(new CAudioParamDataItemString(text)); }

int32_t CAudioParamData::addRaw(CByteBuffer& bytes) {
  return addItem(new CAudioParamDataItemRaw(std::move(bytes)));
}

int32_t CAudioParamData::addRawCopy(const CByteBuffer& bytes) {
  auto* item = new CAudioParamDataItemRaw();
  item->bytes.assign(bytes);
  return addItem(item);
}

int32_t CAudioParamData::addEmptyRaw() { return addItem(new CAudioParamDataItemRaw()); }

int32_t CAudioParamData::copyItem(int32_t id, const CAudioParamData& source) {
  const CAudioParamDataItem* item = source.findItem(id);
  return item ? addItem(item->clone()) : 0;
}

void CAudioParamData::removeItem(int32_t id) {
  if (CItemMap::CNode* node = items.find(id)) items.erase(node);
}

void CAudioParamData::clear() {
  items.clear();
  idCounter = 0;
}

CAudioParamDataItem* CAudioParamData::findItem(int32_t id) const {
  const CItemMap::CNode* node = items.find(id);
  return node ? node->value.get() : nullptr;
}

const CString& CAudioParamData::getString(int32_t id) const {
  const CAudioParamDataItem* item = findItem(id);
  if (!item || item->getType() != CAudioParamDataItem::kTypeString) return g_emptyString;
  return static_cast<const CAudioParamDataItemString*>(item)->text;
}

const CByteBuffer& CAudioParamData::getRaw(int32_t id) const {
  const CAudioParamDataItem* item = findItem(id);
  if (!item || item->getType() != CAudioParamDataItem::kTypeRaw) return g_emptyBytes;
  return static_cast<const CAudioParamDataItemRaw*>(item)->bytes;
}

void CAudioParamData::assign(const CAudioParamData& other) {
  if (&other == this) return;
  items.clear();
  idCounter = other.idCounter;
  for (CItemMap::CNode* n = other.items.first(); n; n = CItemMap::next(n))
    if (n->value) items.findOrInsert(n->key)->value.reset(n->value->clone());
}

void CAudioParamData::swap(CAudioParamData& other) {
  std::swap(idCounter, other.idCounter);
  std::swap(items.root, other.items.root);
  std::swap(items.count, other.items.count);
}

CError* CAudioParamData::save(COutputStream& out) const {
  uint32_t n = 0;
  for (CItemMap::CNode* node = items.first(); node; node = CItemMap::next(node)) n += node->value ? 1 : 0;
  if (CError* e = writeU32(out, n)) return ZEL_PASS_ERROR(e, g_emptyString);
  for (CItemMap::CNode* node = items.first(); node; node = CItemMap::next(node)) {
    if (!node->value) continue;
    CError* e = writeU32(out, uint32_t(node->key));
    if (!e) e = writeU32(out, node->value->getType());
    if (!e) e = node->value->save(out);
    if (e) return ZEL_PASS_ERROR(e, g_emptyString);
  }
  return nullptr;
}

CError* CAudioParamData::load(CInputStream& in) {
  uint32_t n = 0;
  if (CError* e = readU32(in, n)) return ZEL_PASS_ERROR(e, g_emptyString);
  // Nothing is sized from the count: items are added as they arrive.
  CAudioParamData fresh;
  for (uint32_t i = 0; i < n; ++i) {
    uint32_t id = 0, type = 0;
    CError* e = readU32(in, id);
    if (!e) e = readU32(in, type);
    if (e) return ZEL_PASS_ERROR(e, g_emptyString);
    CAudioParamDataItem* item = nullptr;
    if (type == CAudioParamDataItem::kTypeString)
      item = new CAudioParamDataItemString();
    else if (type == CAudioParamDataItem::kTypeRaw)
      item = new CAudioParamDataItemRaw();
    else
      return ZEL_ERROR(nullptr, g_emptyString, "@zelstr_CAudioParamData_load_TypeError Unknown data type %1 encountered",
                       CString::fromInt64(int32_t(type)));
    fresh.items.findOrInsert(int32_t(id))->value.reset(item);
    if (CError* e = item->load(in)) return ZEL_PASS_ERROR(e, g_emptyString);
    if (id > fresh.idCounter) fresh.idCounter = id;
  }
  swap(fresh);
  return nullptr;
}

} // namespace zel
