#pragma once
// What the test host's process writes to standard error while one lives,
// the plug-in's lines included: fd 2 goes to a temporary file until take().

#include <string>

namespace host {

class CStderrCapture {
public:
  CStderrCapture();
  ~CStderrCapture() { take(); }
  CStderrCapture(const CStderrCapture&) = delete;
  CStderrCapture& operator=(const CStderrCapture&) = delete;

  // Puts standard error back (the first time) and returns what it received.
  std::string take();

private:
  char m_path[32] = "/tmp/zel-vst3host-err-XXXXXX";
  int m_saved = -1;
  int m_fd = -1;
  std::string m_text;
};

} // namespace host
