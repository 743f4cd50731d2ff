#include "Core/CFileBase.h"

#include <errno.h>
#include <fcntl.h>
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

#include "Core/CError.h"
#include "Platform/MonotonicClock.h"

namespace zel {

namespace {

int64_t systemNowNs() { return int64_t(monotonicRawNs()); }

void systemSleepUs(uint32_t microseconds) { usleep(microseconds); }

void systemYield() { sched_yield(); }

const CFileBase::LockWaitClock kSystemClock{systemNowNs, systemSleepUs, systemYield};
CFileBase::LockWaitClock g_lockWaitClock = kSystemClock;

} // namespace

void CFileBase::setLockWaitClock(const LockWaitClock* clock) {
  const LockWaitClock& c = clock ? *clock : kSystemClock;
  g_lockWaitClock.nowNs = c.nowNs ? c.nowNs : systemNowNs;
  g_lockWaitClock.sleepUs = c.sleepUs ? c.sleepUs : systemSleepUs;
  g_lockWaitClock.yield = c.yield ? c.yield : systemYield;
}

CFileBase::~CFileBase() {
  if (CError* e = close()) {
    printError(e);
    delete e;
  }
}

void CFileBase::setPath(const CString& given) {
  path = given;
  path.replaceAll("\\", "/");
}

bool CFileBase::takeStandard(const char* name, int fd, const char* stdName) {
  if (!path.equals(name)) return false;
  descriptor = fd;
  borrowed = true;
  path = stdName;
  return true;
}

int CFileBase::openPath(int flags, bool regularOnly) {
  const CByteBuffer utf8 = path.toUTF8();
  int fd;
  do {
    fd = ::open(reinterpret_cast<const char*>(utf8.getData()), flags | O_CLOEXEC | (regularOnly ? O_NONBLOCK : 0), 0644);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return errno == EISDIR && regularOnly ? kNotRegular : errno;
  if (regularOnly) {
    struct stat info;
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) {
      ::close(fd);
      return kNotRegular;
    }
  }
  descriptor = fd;
  borrowed = false;
  return 0;
}

CError* CFileBase::getPosition(int64_t& position) {
  position = ::lseek(descriptor, 0, SEEK_CUR);
  if (position < 0)
    return ZEL_ERROR(nullptr, g_emptyString, "@zelstr_CFileBase_getPosition_PosError Unable to get file's '%1' position (error %2).", path,
                     CString::fromInt64(errno));
  return nullptr;
}

CError* CFileBase::setPosition(int64_t position) {
  if (::lseek(descriptor, position, SEEK_SET) < 0)
    return ZEL_ERROR(nullptr, g_emptyString, "@zelstr_CFileBase_setPosition_PosError Unable to set file's '%1' position to %2 (error %3).",
                     path, CString::fromInt64(position), CString::fromInt64(errno));
  return nullptr;
}

CError* CFileBase::getSize(int64_t& size) {
  const off_t here = ::lseek(descriptor, 0, SEEK_CUR);
  const off_t end = here < 0 ? -1 : ::lseek(descriptor, 0, SEEK_END);
  if (end < 0 || ::lseek(descriptor, here, SEEK_SET) < 0)
    return ZEL_ERROR(nullptr, g_emptyString, "@zelstr_CFileBase_getSize_FileSizeError Unable to get file's '%1' size (error %2).", path,
                     CString::fromInt64(errno));
  size = end;
  return nullptr;
}

CError* CFileBase::tryLock(bool& out) {
  int64_t p = 0;
  if (CError* e = getPosition(p)) return ZEL_PASS_ERROR(e, g_emptyString);
  // lockf locks from the current offset; from 0 with length 0 is the whole file.
  if (p > 0)
    if (CError* e = setPosition(0)) return ZEL_PASS_ERROR(e, g_emptyString);
  if (::lockf(descriptor, F_TLOCK, 0) == 0) {
    locked = out = true;
  } else {
    const int error = errno;
    out = false;
    // Either errno means that another process holds the lock.
    if (error != EAGAIN && error != EACCES) {
      if (p > 0)
        if (CError* e = setPosition(p)) return ZEL_PASS_ERROR(e, g_emptyString);
      return ZEL_ERROR(nullptr, g_emptyString, "@zelstr_CFileBase_lock_LockError Unable to lock file '%1' (error %2).", path, CString::fromInt64(error));
    }
  }
  if (p > 0)
    if (CError* e = setPosition(p)) return ZEL_PASS_ERROR(e, g_emptyString);
  return nullptr;
}

CError* CFileBase::lock(bool& out, int32_t timeout, uint32_t pause) {
  const LockWaitClock clock = g_lockWaitClock;
  const int64_t start = timeout > 0 ? clock.nowNs() : 0;
  for (;;) {
    if (CError* e = tryLock(out)) return ZEL_PASS_ERROR(e, g_emptyString);
    if (out || timeout == 0) return nullptr;
    if (timeout > 0 && clock.nowNs() - start >= int64_t(timeout) * 1000000)
      return ZEL_ERROR(nullptr, g_emptyString, "@zelstr_CFileBase_lock Lock wait timeout after %1 seconds.",
                       CString::fromFixedPoint(timeout, 3));
    if (pause > 0)
      clock.sleepUs(pause * 1000);
    else
      clock.yield();
  }
}

CError* CFileBase::truncate() {
  if (!writable)
    return ZEL_ERROR(nullptr, g_emptyString, "@zelstr_CFileBase_truncate_NotWritableError Unable to truncate file '%1' - file is not writable.",
                     path);
  int64_t p = 0;
  if (CError* e = getPosition(p)) return ZEL_PASS_ERROR(e, g_emptyString);
  int result;
  do {
    result = ::ftruncate(descriptor, p);
  } while (result != 0 && errno == EINTR);
  if (result != 0)
    return ZEL_ERROR(nullptr, g_emptyString, "@zelstr_CFileBase_truncate_TruncateError Unable to truncate file '%1' (error %2).", path,
                     CString::fromInt64(errno));
  return nullptr;
}

CError* CFileBase::inherit(CFileBase& other) {
  if (other.descriptor < 0)
    return ZEL_ERROR(nullptr, g_emptyString, "@zelstr_CFileBase_inherit_InheritNotOpenError Unable to inherit file - file not open.");
  if (!other.writable)
    return ZEL_ERROR(nullptr, g_emptyString, "@zelstr_CFileBase_inherit_InheritNotWritableError Unable to inherit file '%1' - file is not writable.",
                     other.path);
  if (&other != this) {
    // A descriptor this object still held would be lost.
    if (CError* e = close()) return ZEL_PASS_ERROR(e, g_emptyString);
    descriptor = other.descriptor;
    path = other.path;
    writable = true;
    locked = other.locked;
    borrowed = other.borrowed;
    other.descriptor = -1;
    other.path = "";
  }
  if (CError* e = setPosition(0)) return ZEL_PASS_ERROR(e, g_emptyString);
  return nullptr;
}

CError* CFileBase::close() {
  if (descriptor < 0) {
    path = "";
    return nullptr;
  }
  if (locked) {
    locked = false;
    if (CError* e = setPosition(0)) return ZEL_PASS_ERROR(e, g_emptyString);
    if (::lockf(descriptor, F_ULOCK, 0) != 0)
      return ZEL_ERROR(nullptr, g_emptyString, "@zelstr_CFileBase_close_UnlockError Unable to unlock file '%1' (error %2).", path,
                       CString::fromInt64(errno));
  }
  const int fd = descriptor;
  descriptor = -1;
  // The process's standard streams stay open for everyone else.
  if (!borrowed && ::close(fd) != 0 && errno != EINTR)
    return ZEL_ERROR(nullptr, g_emptyString, "@zelstr_CFileBase_open_CloseError Unable to close file '%1' (error %2).", path, CString::fromInt64(errno));
  borrowed = false;
  path = "";
  return nullptr;
}

} // namespace zel
