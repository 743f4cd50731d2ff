#include "Core/CZipStream.h"

#include <cstring>

#include "Core/CMemPool.h"

namespace zel {

CZipStream::CZipStream() { resetState(); }

void CZipStream::resetState() {
  std::memset(&zip, 0, sizeof zip);
  zip.zalloc = zlibPoolAlloc;
  zip.zfree = zlibPoolFree;
  zip.opaque = nullptr;
}

CString CZipStream::zlibMessage() const { return CString(zip.msg ? zip.msg : ""); }

} // namespace zel
