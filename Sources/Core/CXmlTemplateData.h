#pragma once
// The stored body of a run-time template, owned by its holder object: the
// creator tag of its instances, the body bytes (the u32 tag id and the
// template root's record) and a counted reference to the strings its ids use.
// A body from an embedded resource is read where it lies at every
// instantiation; one read from a stream is copied here.
//
// Used on the thread that owns the holder's tree.

#include <cstdint>

#include "Core/CByteBuffer.h"
#include "Core/CCheckedObject.h"
#include "Core/CString.h"
#include "Core/CXmlCursor.h"

namespace zel {

class CXmlStringTable;

class CXmlTemplateData : public CCheckedObject {
public:
  // Takes a reference to the table; copies the body unless the table's data
  // stays in place.
  CXmlTemplateData(CXmlStringTable* table, const CString& creatorTag, const uint8_t* body, uint32_t length);
  // Releases the reference to the table.
  ~CXmlTemplateData();
  CXmlTemplateData(const CXmlTemplateData&) = delete;
  CXmlTemplateData& operator=(const CXmlTemplateData&) = delete;

  const CString& getCreatorTag() const { return creatorTag; }
  CXmlStringTable* getStringTable() const { return stringTable; }
  uint8_t isInPlace() const { return inPlace; }
  uint32_t getBodyLength() const { return bodyLength; }
  const uint8_t* getBody() const { return body; }
  // A cursor over the whole body, at its start.
  CXmlCursor cursor() const { return CXmlCursor(body, body + bodyLength); }

private:
  uint32_t bodyLength;
  CByteBuffer bodyCopy; // up to 64 bytes inside; unused in place
  uint8_t inPlace;
  const uint8_t* body;
  CString creatorTag;
  CXmlStringTable* stringTable;
};

} // namespace zel
