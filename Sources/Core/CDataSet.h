#pragma once
// Base of the self-contained serialised data sets (image sets, fonts): moves
// a data set between its stream form and an embedded resource or file, a
// block of memory, a file written anew and a byte buffer. The subclasses
// read and write their own form. A data set belongs to one thread at a time:
// every member runs on [any thread] for a data set that thread owns.

#include <cstdint>

#include "Core/CByteBuffer.h"
#include "Core/CCheckedObject.h"
#include "Core/CError.h"
#include "Core/CInputStream.h"
#include "Core/COutputStream.h"
#include "Core/CString.h"

namespace zel {

class CDataSet : public CCheckedObject {
public:
  virtual ~CDataSet() = default;

  // The kind of data set as four characters ("imgs", "font"), stored so that
  // its bytes in memory read as the characters.
  virtual uint32_t getTypeCode() const = 0;
  // Replaces the content with the data set read from the stream.
  [[nodiscard]] virtual CError* readData(CInputStream& stream) = 0;
  [[nodiscard]] virtual CError* writeData(COutputStream& stream) = 0;

  // Reads the embedded resource of that name or, when there is none, the file.
  [[nodiscard]] CError* loadFromResource(const CString& name);
  // Reads the data set from the buffer's bytes.
  [[nodiscard]] CError* loadFromMemory(const CByteBuffer& data);
  // Writes the data set to a temporary file beside the target and renames it
  // over the target once it is complete and on disk: a failure leaves an
  // existing file as it was and removes the temporary file.
  [[nodiscard]] CError* saveToFile(const CString& fileName);
  // The buffer receives exactly the serialised bytes; on failure it is left
  // unchanged.
  [[nodiscard]] CError* saveToMemory(CByteBuffer& target);
};

} // namespace zel
