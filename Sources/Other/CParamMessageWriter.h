#pragma once
// Builds one parameter-interface message: the event name, then the fields in
// the order the caller writes them. A field whose writer fails (a string
// longer than a reader takes, an embedded record that cannot be written) is
// printed and the next field is written all the same: a message is always
// sent as built. A writer belongs to one thread at a time: every member runs
// on [any thread] for a writer that thread owns.
//
// The field operations take the same arguments as CParamMessageReader's, so
// that one field list per message serves both directions (see
// writeParamMessage); the storage arguments are the reader's and are ignored
// here.

#include <cstdint>

#include "Audio/CAudioParamInfo.h"
#include "Audio/CAudioParamValueBlock.h"
#include "Audio/CAudioPreset.h"
#include "Audio/CAudioPresetBank.h"
#include "Core/CByteBuffer.h"
#include "Core/COwned.h"
#include "Core/CString.h"
#include "Core/CStringArray.h"
#include "Core/CWriteSeqBuffer.h"

namespace zel {

class CParamMessageWriter {
public:
  // Starts the message with the event name.
  explicit CParamMessageWriter(const char* name);
  CParamMessageWriter(const CParamMessageWriter&) = delete;
  CParamMessageWriter& operator=(const CParamMessageWriter&) = delete;

  void u32(uint32_t value);
  void i32(int32_t value) { u32(uint32_t(value)); }
  void flag(bool value) { u32(value ? 1 : 0); }
  void f64(double value);
  void string(const CString& text);
  // A u32 count, then the strings.
  void strings(const CStringArray& texts);
  // A value block (CAudioParamValueBlock::save).
  void valueBlock(const CAudioParamValueBlock& block, const CAudioParamValueBlock::CBuffer&);
  // Flag 1 and the re-format block (group 9999) when present, else flag 0.
  void formatBlock(bool present, const CAudioParamValueBlock& block, const CAudioParamValueBlock::CBuffer&);
  // Flag 1 and the description when there is one, else flag 0.
  void description(const CAudioParamInfo* info, const COwned<CAudioParamInfo>&);
  // An embedded preset or bank; nothing for null.
  void preset(const CAudioPreset* preset, const CAudioPreset&);
  void bank(const CAudioPresetBank* bank, const CAudioPresetBank&);
  // The body of "registry-data": the preset for kind 1, the bank for kind 0,
  // nothing when that one is null (a request that could not be answered).
  void registryData(int32_t kind, const CAudioPreset* preset, const CAudioPreset& presetStore,
                    const CAudioPresetBank* bank, const CAudioPresetBank& bankStore);

  // The stream the fields go to, for a sender whose payload writer writes
  // straight into a stream; its error is the caller's to print.
  COutputStream& stream() { return out; }
  // Moves the message into message (its old content is dropped); the writer
  // is empty afterwards.
  void take(CByteBuffer& message) { out.takeData(message); }

private:
  // Prints and deletes a field's error.
  static void report(CError* error);

  CWriteSeqBuffer out;
};

// Writes the record's message: its name, then its fields.
template <class Record>
void writeParamMessage(const Record& record, CByteBuffer& message) {
  CParamMessageWriter writer(Record::kName);
  Record::fields(record, writer);
  writer.take(message);
}

} // namespace zel
