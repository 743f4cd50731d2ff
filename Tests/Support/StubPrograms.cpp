#include "Support/StubPrograms.h"

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>

#include "Platform/CChildProcess.h"

namespace zel::test {

StubPrograms::StubPrograms() : m_path("PATH", (m_tmp / "bin").c_str()) { m_tmp.makeFolder("bin"); }

void StubPrograms::add(const char* program, const std::string& answer, int code) {
  const std::string script = "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\0' \"$a\"; done > '" + m_tmp / program +
                             ".args'\nprintf '%s' '" + answer + "'\nexit " + std::to_string(code) + "\n";
  const std::string path = m_tmp.writeFile(std::string("bin/") + program, script);
  chmod(path.c_str(), 0755);
}

void StubPrograms::clear() {
  std::filesystem::remove_all(m_tmp.path());
  m_tmp.makeFolder("bin");
}

std::vector<std::string> StubPrograms::argsOf(const char* program) const {
  const std::string text = readFile(m_tmp / program + ".args");
  std::vector<std::string> args;
  for (size_t start = 0; start < text.size();) {
    const size_t end = text.find('\0', start);
    args.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return args;
}

bool StubPrograms::ran(const char* program) const { return access((m_tmp / program + ".args").c_str(), F_OK) == 0; }

bool runUntil(ManualMainLoop& loop, const std::function<bool()>& done) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    loop.advance(CChildProcess::kPollInterval);
    CChildProcess::waitForChildren(std::chrono::milliseconds(200));
  }
  return true;
}

} // namespace zel::test
