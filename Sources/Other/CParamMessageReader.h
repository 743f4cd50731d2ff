#pragma once
// Reads the fields of one parameter-interface message after its name, in the
// order the caller asks for them, into the caller's record. Messages come
// from the other end of the interface and are not trusted: every count is
// checked against the bytes left before memory is taken for it, and strings
// and embedded records are read by their own checked readers. The first
// failing field ends the reading; the later fields are left as they were and
// takeError hands the error over. A handler reads its whole record first and
// changes nothing before the reading succeeded (see readParamFields).
// A reader belongs to one thread at a time: every member runs on
// [any thread] for a reader that thread owns.

#include <cstdint>

#include "Audio/CAudioParamInfo.h"
#include "Audio/CAudioParamValueBlock.h"
#include "Audio/CAudioPreset.h"
#include "Audio/CAudioPresetBank.h"
#include "Core/CError.h"
#include "Core/CInputStream.h"
#include "Core/COwned.h"
#include "Core/CString.h"
#include "Core/CStringArray.h"

namespace zel {

class CParamMessageReader {
public:
  explicit CParamMessageReader(CInputStream& in) : in(in) {}
  ~CParamMessageReader() { delete error; }
  CParamMessageReader(const CParamMessageReader&) = delete;
  CParamMessageReader& operator=(const CParamMessageReader&) = delete;

  void u32(uint32_t& value);
  void i32(int32_t& value);
  // Any value other than 0 reads as set.
  void flag(bool& value);
  void f64(double& value);
  void string(CString& text);
  // A u32 count, then that many strings; the list is replaced.
  void strings(CStringArray& texts);
  // A value block; it points into buffer, which must live as long as it.
  void valueBlock(CAudioParamValueBlock& block, CAudioParamValueBlock::CBuffer& buffer);
  // A presence flag, then, when set, a re-format block: one of another group
  // is refused.
  void formatBlock(bool& present, CAudioParamValueBlock& block, CAudioParamValueBlock::CBuffer& buffer);
  // A presence flag, then, when set, a description read into loaded; info
  // points at it, or is null without one.
  void description(const CAudioParamInfo*& info, COwned<CAudioParamInfo>& loaded);
  // An embedded preset or bank read into loaded; the pointer is set to it.
  void preset(const CAudioPreset*& preset, CAudioPreset& loaded);
  void bank(const CAudioPresetBank*& bank, CAudioPresetBank& loaded);
  // The body of "registry-data": kind 1 a preset, kind 0 a bank, another
  // kind is refused. No byte left is no body: both pointers stay null (the
  // base could not answer the request).
  void registryData(int32_t kind, const CAudioPreset*& preset, CAudioPreset& presetStore,
                    const CAudioPresetBank*& bank, CAudioPresetBank& bankStore);

  // True when a positioned stream has no byte left.
  bool atEnd();
  // True while no field has failed.
  bool ok() const { return error == nullptr; }
  // The first field's error (null when every field was read); the caller owns it.
  [[nodiscard]] CError* takeError() {
    CError* e = error;
    error = nullptr;
    return e;
  }

private:
  // Keeps the first error; true when e was one.
  bool fail(CError* e);

  CInputStream& in;
  CError* error = nullptr;
};

// Reads the record's fields (its message's name already read).
template <class Record>
[[nodiscard]] CError* readParamFields(CInputStream& in, Record& record) {
  CParamMessageReader reader(in);
  Record::fields(record, reader);
  return reader.takeError();
}

} // namespace zel
