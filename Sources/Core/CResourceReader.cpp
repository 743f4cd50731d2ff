#include "Core/CResourceReader.h"

#include <climits>

#include "Core/CError.h"
#include "Core/CResource.h"

namespace zel {

bool CResourceReader::isAbsolutePath(const CString& name) {
  // '\' is read as '/' in paths.
  return name.getLength() > 0 && (name.charAt(0) == '/' || name.charAt(0) == '\\');
}

CError* CResourceReader::open(const CString& name) {
  inner = nullptr;
  memoryReader = CMemoryReaderStatic(nullptr, 0);
  if (CError* e = fileReader.close()) {
    // Nothing is lost: the file was only read.
    printError(e);
    delete e;
  }

  if (const CResource* resource = findResource(name)) {
    if (resource->size > uint32_t(INT32_MAX))
      return ZEL_ERROR(nullptr, g_emptyString, "@zelstr_CResourceReader_open_TooLarge Resource '%1' is too large to read.",
                       name);
    memoryReader = CMemoryReaderStatic(resource->content, int32_t(resource->size));
    inner = &memoryReader;
    return nullptr;
  }
  inner = &fileReader;
  // A relative name would be looked up in the process's working directory:
  // in a host, whatever folder it was started from.
  if (!isAbsolutePath(name))
    return ZEL_ERROR(nullptr, g_emptyString, "@zelstr_CResourceReader_open_NoResource No resource is named '%1'.",
                     name);
  if (CError* e = fileReader.open(name, false)) return ZEL_PASS_ERROR(e, g_emptyString);
  return nullptr;
}

CError* CResourceReader::notOpen() const {
  return ZEL_ERROR(nullptr, g_emptyString, "@zelstr_CResourceReader_NotOpen No resource or file has been opened.");
}

const uint8_t* CResourceReader::getDirectBuffer() { return inner ? inner->getDirectBuffer() : nullptr; }

// Each operation passes the inner reader's error on with this file's location.
#define ZEL_FORWARD_(call)                                                                        \
  do {                                                                                            \
    if (!inner) return notOpen();                                                                 \
    if (CError* e = (call)) return ZEL_PASS_ERROR(e, g_emptyString);                              \
    return nullptr;                                                                               \
  } while (0)

CError* CResourceReader::skip(int32_t count) { ZEL_FORWARD_(inner->skip(count)); }
CError* CResourceReader::read(uint8_t* buffer, int32_t count) { ZEL_FORWARD_(inner->read(buffer, count)); }
CError* CResourceReader::read(uint8_t* buffer, uint32_t& count) { ZEL_FORWARD_(inner->read(buffer, count)); }
CError* CResourceReader::getPosition(int64_t& position) { ZEL_FORWARD_(inner->getPosition(position)); }
CError* CResourceReader::setPosition(int64_t position) { ZEL_FORWARD_(inner->setPosition(position)); }
CError* CResourceReader::getSize(int64_t& size) { ZEL_FORWARD_(inner->getSize(size)); }

#undef ZEL_FORWARD_

} // namespace zel
