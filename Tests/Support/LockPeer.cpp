/*
 * Forks a child that holds a whole-file lock while the test's process carries on. One pipe reports
 * that the child has the lock; a second carries a command byte back, followed by the new contents
 * when the file is to be replaced. The constructor waits for the report, and finish sends the
 * command and reaps the child.
 */
#include "Support/LockPeer.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

namespace zel::test {

LockPeer::LockPeer(const std::string& path) : m_path(path) {
  int ready[2];
  EXPECT_EQ(pipe(ready), 0);
  EXPECT_EQ(pipe(m_command), 0);
  m_pid = fork();
  if (m_pid == 0) {
    // Only the parent writes commands: the end of the pipe ends the contents.
    close(m_command[1]);
    const int fd = open(path.c_str(), O_RDWR | O_CREAT, 0644);
    const char state = fd >= 0 && lockf(fd, F_LOCK, 0) == 0 ? 'L' : 'E';
    (void)!write(ready[1], &state, 1);
    char command = 0;
    (void)!read(m_command[0], &command, 1);
    if (command == 'r') {
      // The new contents follow the command, up to the end of the pipe.
      const std::string temporary = path + ".peer";
      FILE* out = std::fopen(temporary.c_str(), "wb");
      char buffer[256];
      for (ssize_t n; (n = read(m_command[0], buffer, sizeof buffer)) > 0;) std::fwrite(buffer, 1, size_t(n), out);
      std::fclose(out);
      // The child's lock stays on the old file it opened, which the path no longer names.
      std::rename(temporary.c_str(), path.c_str());
    }
    // Exiting drops the lock; _exit also skips the exit handlers and stream buffers inherited from
    // the parent.
    _exit(0);
  }
  char state = 0;
  EXPECT_EQ(read(ready[0], &state, 1), 1);
  EXPECT_EQ(state, 'L');
  close(ready[0]);
  close(ready[1]);
  close(m_command[0]);
  m_command[0] = -1;
}

LockPeer::~LockPeer() {
  release();
  if (m_command[1] >= 0) close(m_command[1]);
}

void LockPeer::release() { finish('x'); }

void LockPeer::replaceAndRelease(const std::string& contents) {
  m_contents = contents;
  finish('r');
}

void LockPeer::finish(char command) {
  if (m_pid <= 0) return;
  (void)!write(m_command[1], &command, 1);
  if (command == 'r') (void)!write(m_command[1], m_contents.data(), m_contents.size());
  // Must precede waitpid: the child copies contents until the pipe ends, so both sides would
  // otherwise wait forever.
  close(m_command[1]);
  m_command[1] = -1;
  waitpid(m_pid, nullptr, 0);
  m_pid = -1;
}

} // namespace zel::test
