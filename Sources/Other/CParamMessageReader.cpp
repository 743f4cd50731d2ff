#include "Other/CParamMessageReader.h"

#include "Audio/StreamFields.h"
#include "Core/CPosStream.h"

namespace zel {

bool CParamMessageReader::fail(CError* e) {
  if (!e) return false;
  if (!error) error = ZEL_PASS_ERROR(e, g_emptyString);
  else delete e;
  return true;
}

void CParamMessageReader::u32(uint32_t& value) {
  if (!ok()) return;
  uint32_t read = 0;
  if (!fail(readU32(in, read))) value = read;
}

void CParamMessageReader::i32(int32_t& value) {
  uint32_t word = uint32_t(value);
  u32(word);
  value = int32_t(word);
}

void CParamMessageReader::flag(bool& value) {
  uint32_t word = value ? 1 : 0;
  u32(word);
  value = word != 0;
}

void CParamMessageReader::f64(double& value) {
  if (!ok()) return;
  double read = 0.0;
  if (!fail(readF64s(in, &read, 1))) value = read;
}

void CParamMessageReader::string(CString& text) {
  if (!ok()) return;
  CString read;
  if (!fail(in.readString(read))) text = read;
}

void CParamMessageReader::strings(CStringArray& texts) {
  if (!ok()) return;
  uint32_t n = 0;
  if (fail(readU32(in, n))) return;
  // Each string takes at least its 4 length bytes. The list grows as strings
  // arrive, so a stream without a size cannot make it take more either.
  int64_t left = 0;
  if (bytesLeft(left) && int64_t(n) * 4 > left) {
    fail(ZEL_ERROR(nullptr, g_emptyString, "@zelstr_CParamMessageReader_strings_CountTooLarge The message is too short for %1 strings.",
                   CString::fromInt64(n)));
    return;
  }
  CStringArray read;
  for (uint32_t i = 0; i < n; ++i) {
    CString* text = read.addEmpty();
    if (fail(in.readString(*text))) return;
  }
  texts.assign(read);
}

void CParamMessageReader::valueBlock(CAudioParamValueBlock& block, CAudioParamValueBlock::CBuffer& buffer) {
  if (!ok()) return;
  fail(CAudioParamValueBlock::load(buffer, in, block, nullptr));
}

void CParamMessageReader::formatBlock(bool& present, CAudioParamValueBlock& block,
                                      CAudioParamValueBlock::CBuffer& buffer) {
  bool set = false;
  flag(set);
  if (!ok() || !set) {
    if (ok()) present = false;
    return;
  }
  CAudioParamValueBlock read;
  valueBlock(read, buffer);
  if (!ok()) return;
  if (read.group != CAudioParamValueBlock::kAllGroups) {
    fail(ZEL_ERROR(nullptr, g_emptyString, "@zelstr_CParamMessageReader_formatBlock_NotFormat A format block must be of group 9999, not %1.",
                   CString::fromInt64(read.group)));
    return;
  }
  block = read;
  present = true;
}

void CParamMessageReader::description(const CAudioParamInfo*& info, COwned<CAudioParamInfo>& loaded) {
  bool present = false;
  flag(present);
  if (!ok()) return;
  if (!present) {
    loaded.reset(nullptr);
    info = nullptr;
    return;
  }
  if (fail(CAudioParamInfo::loadInto(loaded, in))) return;
  info = loaded.get();
}

void CParamMessageReader::preset(const CAudioPreset*& preset, CAudioPreset& loaded) {
  if (!ok() || fail(loaded.load(in))) return;
  preset = &loaded;
}

void CParamMessageReader::bank(const CAudioPresetBank*& bank, CAudioPresetBank& loaded) {
  if (!ok() || fail(loaded.load(in))) return;
  bank = &loaded;
}

void CParamMessageReader::registryData(int32_t kind, const CAudioPreset*& preset, CAudioPreset& presetStore,
                                       const CAudioPresetBank*& bank, CAudioPresetBank& bankStore) {
  if (!ok()) return;
  if (kind != 0 && kind != 1) {
    fail(ZEL_ERROR(nullptr, g_emptyString, "@zelstr_CParamMessageReader_registryData_UnknownKind Unknown registry data kind %1.",
                   CString::fromInt64(kind)));
    return;
  }
  preset = nullptr;
  bank = nullptr;
  if (atEnd()) return;
  if (kind == 1) this->preset(preset, presetStore);
  else this->bank(bank, bankStore);
}

bool CParamMessageReader::bytesLeft(int64_t& left) {
  auto* positioned = dynamic_cast<CPosStream*>(&in);
  if (!positioned) return false;
  int64_t position = 0, size = 0;
  CError* e = positioned->getPosition(position);
  if (!e) e = positioned->getSize(size);
  if (e) {
    delete e;
    return false;
  }
  left = size - position;
  return true;
}

bool CParamMessageReader::atEnd() {
  int64_t left = 0;
  return bytesLeft(left) && left <= 0;
}

} // namespace zel
