#pragma once
// Writes beyond a byte limit per file fail as on a full disk (RLIMIT_FSIZE,
// with SIGXFSZ ignored), until the fixture goes.

#include <signal.h>
#include <sys/resource.h>

namespace zel::test {

class FileSizeLimit {
public:
  explicit FileSizeLimit(rlim_t limit) {
    getrlimit(RLIMIT_FSIZE, &m_old);
    m_oldHandler = signal(SIGXFSZ, SIG_IGN);
    rlimit small = m_old;
    small.rlim_cur = limit;
    setrlimit(RLIMIT_FSIZE, &small);
  }
  ~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &m_old);
    signal(SIGXFSZ, m_oldHandler);
  }

private:
  rlimit m_old{};
  sighandler_t m_oldHandler;
};

} // namespace zel::test
