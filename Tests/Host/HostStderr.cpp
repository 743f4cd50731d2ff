/*
 * Swaps descriptor 2 itself with dup2, so text written straight to it is caught as well as
 * stdio's.
 */
#include "HostStderr.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iterator>

namespace host {

CStderrCapture::CStderrCapture() {
  std::fflush(stderr);
  m_saved = dup(STDERR_FILENO);
  m_fd = mkstemp(m_path);
  if (m_fd >= 0) dup2(m_fd, STDERR_FILENO);
}

std::string CStderrCapture::take() {
  if (m_saved < 0) return m_text;
  // Pending text must reach the file before descriptor 2 is switched back.
  std::fflush(stderr);
  dup2(m_saved, STDERR_FILENO);
  close(m_saved);
  m_saved = -1;
  if (m_fd >= 0) close(m_fd);
  std::ifstream in(m_path);
  m_text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  std::remove(m_path);
  return m_text;
}

} // namespace host
