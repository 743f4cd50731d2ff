#pragma once
// Stub programs for code that starts helper programs (file choosers, the
// browser opener): a fresh folder that stands alone on PATH while the
// fixture lives, holding shell scripts that record their arguments and print
// a canned answer.

#include <functional>
#include <string>
#include <vector>

#include "Support/ManualMainLoop.h"
#include "Support/ScopedEnv.h"
#include "Support/TempDir.h"

namespace zel::test {

class StubPrograms {
public:
  StubPrograms();

  // The script program: records its arguments, prints answer and exits
  // with code.
  void add(const char* program, const std::string& answer = {}, int code = 0);
  // Removes every stub and record.
  void clear();
  // The arguments of the program's last run (without its name); empty when
  // it never ran.
  std::vector<std::string> argsOf(const char* program) const;
  bool ran(const char* program) const;
  // Where files for the test may go.
  const TempDir& tmp() const { return m_tmp; }

private:
  TempDir m_tmp;
  ScopedEnv m_path;
};

// Moves the manual loop on until done() holds, waiting on the running
// children in between rather than on the clock; false when it still does not
// hold after 20 seconds.
bool runUntil(ManualMainLoop& loop, const std::function<bool()>& done);

} // namespace zel::test
