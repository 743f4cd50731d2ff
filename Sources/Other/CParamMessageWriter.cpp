#include "Other/CParamMessageWriter.h"

#include "Audio/StreamFields.h"

namespace zel {

CParamMessageWriter::CParamMessageWriter(const char* name) { string(CString(name)); }

void CParamMessageWriter::report(CError* error) {
  if (!error) return;
  printError(error);
  delete error;
}

void CParamMessageWriter::u32(uint32_t value) { report(writeU32(out, value)); }

void CParamMessageWriter::f64(double value) { report(writeF64s(out, &value, 1)); }

void CParamMessageWriter::string(const CString& text) {
  if (CError* e = out.writeString(text)) {
    report(e);
    // The field still takes its place: an empty string.
    u32(0);
  }
}

void CParamMessageWriter::strings(const CStringArray& texts) {
  u32(uint32_t(texts.count));
  for (const CString* text : texts) string(text ? *text : g_emptyString);
}

void CParamMessageWriter::valueBlock(const CAudioParamValueBlock& block, const CAudioParamValueBlock::CBuffer&) {
  report(block.save(out));
}

void CParamMessageWriter::formatBlock(bool present, const CAudioParamValueBlock& block,
                                      const CAudioParamValueBlock::CBuffer& buffer) {
  flag(present);
  if (present) valueBlock(block, buffer);
}

void CParamMessageWriter::description(const CAudioParamInfo* info, const COwned<CAudioParamInfo>&) {
  flag(info != nullptr);
  if (info) report(info->save(out));
}

void CParamMessageWriter::preset(const CAudioPreset* preset, const CAudioPreset&) {
  if (preset) report(preset->save(out));
}

void CParamMessageWriter::bank(const CAudioPresetBank* bank, const CAudioPresetBank&) {
  if (bank) report(bank->save(out));
}

void CParamMessageWriter::registryData(int32_t kind, const CAudioPreset* preset, const CAudioPreset& presetStore,
                                       const CAudioPresetBank* bank, const CAudioPresetBank& bankStore) {
  if (kind == 1) this->preset(preset, presetStore);
  else if (kind == 0) this->bank(bank, bankStore);
}

} // namespace zel
