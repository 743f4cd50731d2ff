#include "Core/CXmlTemplateData.h"

#include <cstring>

#include "Core/CXmlStringTable.h"

namespace zel {

CXmlTemplateData::CXmlTemplateData(CXmlStringTable* table, const CString& creator, const uint8_t* bytes,
                                   uint32_t length)
    : bodyLength(length), inPlace(table->isInPlace()), body(bytes), creatorTag(creator), stringTable(table) {
  table->retain();
  if (!inPlace) {
    bodyCopy.allocate(length);
    if (length) std::memcpy(bodyCopy.getData(), bytes, length);
    body = bodyCopy.getData();
  }
}

CXmlTemplateData::~CXmlTemplateData() { stringTable->release(); }

} // namespace zel
