#pragma once
// Whole-file locks belong to processes, so the other holder in a lock test is
// a child process. It takes the lock on the file (creating a missing one),
// reports, and holds it until released; it may first put a new file with
// other contents under the name, as a save by temporary file and rename does.

#include <sys/types.h>

#include <string>

namespace zel::test {

class LockPeer {
public:
  explicit LockPeer(const std::string& path);
  ~LockPeer();
  LockPeer(const LockPeer&) = delete;
  LockPeer& operator=(const LockPeer&) = delete;

  // Lets go of the lock; returns once the child is gone.
  void release();
  // Renames a new file holding contents over the path, then lets go of the
  // lock on the old file; returns once the child is gone.
  void replaceAndRelease(const std::string& contents);

private:
  void finish(char command);

  std::string m_path;
  std::string m_contents;
  pid_t m_pid = -1;
  int m_command[2] = {-1, -1};
};

} // namespace zel::test
