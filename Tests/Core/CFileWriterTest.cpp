#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "Core/CFileReader.h"
#include "Core/CFileWriter.h"
#include "Support/StreamFakes.h"
#include "Support/TempDir.h"

namespace zel {
namespace {

[[nodiscard]] CError* writeText(CFileWriter& writer, const std::string& text) {
  return writer.write(reinterpret_cast<const uint8_t*>(text.data()), int32_t(text.size()));
}

TEST(CFileWriter, AppendOrRewrite) {
  test::TempDir dir;
  const std::string path = dir.writeFile("log.txt", "old");
  {
    CFileWriter writer;
    ASSERT_EQ(writer.open(path.c_str(), true), nullptr);
    ASSERT_EQ(writeText(writer, "+new"), nullptr);
    ASSERT_EQ(writer.flush(), nullptr);
  }
  EXPECT_EQ(test::readFile(path), "old+new");
  {
    CFileWriter writer;
    ASSERT_EQ(writer.open(path.c_str(), false), nullptr);
    EXPECT_EQ(test::readFile(path), ""); // emptied at open
    ASSERT_EQ(writeText(writer, "fresh"), nullptr);
  }
  EXPECT_EQ(test::readFile(path), "fresh");
  // A new file is created with either mode.
  CFileWriter writer;
  ASSERT_EQ(writer.open((dir / "new.txt").c_str(), true), nullptr);
  EXPECT_TRUE(std::filesystem::exists(dir / "new.txt"));
}

TEST(CFileWriter, OpenErrorsNameTheMode) {
  test::TempDir dir;
  const std::string path = dir / "no/such/folder.txt";
  for (bool append : {true, false}) {
    CFileWriter writer;
    EXPECT_EQ(test::takeMessage(writer.open(path.c_str(), append)),
              "Unable to open file '" + path + "' for " + (append ? "appending" : "rewriting") + " (error " +
                  std::to_string(ENOENT) + ").");
  }
}

TEST(CFileWriter, AWriteThatCannotCompleteIsAnError) {
  CFileWriter writer;
  ASSERT_EQ(writer.open("/dev/full", false), nullptr);
  EXPECT_EQ(writeText(writer, ""), nullptr);
  EXPECT_EQ(test::takeMessage(writeText(writer, "x")),
            "Unable to write to file '/dev/full' (error " + std::to_string(ENOSPC) + ").");
}

TEST(CFileWriter, FlushOfAClosedWriterFails) {
  CFileWriter writer;
  EXPECT_EQ(test::takeMessage(writer.flush()), "Unable to flush data to file '' (error " + std::to_string(EBADF) + ").");
}

TEST(CFileWriter, StandardStreamsAreBorrowed) {
  struct Case {
    const char* path;
    const char* name;
    int fd;
  } const cases[] = {{"*", "stdout", STDOUT_FILENO}, {"*e", "stderr", STDERR_FILENO}};
  for (const Case& c : cases) {
    {
      CFileWriter writer;
      ASSERT_EQ(writer.open(c.path, true), nullptr);
      EXPECT_STREQ(writer.getPath().getText(), c.name);
      ASSERT_EQ(writer.close(), nullptr);
      EXPECT_EQ(writer.getPath().getLength(), 0);
      ASSERT_EQ(writer.open(c.path, false), nullptr);
    } // the destructor closes too
    EXPECT_NE(fcntl(c.fd, F_GETFD), -1) << c.name << " was closed";
  }
}

// A large write into a pipe that is drained slowly, with signals landing
// while it waits, arrives whole.
TEST(CFileWriter, WriteLoopsOverShortAndInterruptedWrites) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  struct sigaction action = {}, previous;
  action.sa_handler = [](int) {};
  sigaction(SIGUSR1, &action, &previous); // no SA_RESTART

  CFileWriter writer;
  ASSERT_EQ(writer.open(("/proc/self/fd/" + std::to_string(fds[1])).c_str(), true), nullptr);
  std::string data(1 << 20, ' ');
  for (size_t i = 0; i < data.size(); ++i) data[i] = char('a' + i % 26);
  CError* error = nullptr;
  std::thread thread([&] { error = writeText(writer, data); });
  std::string received;
  char chunk[4096];
  while (received.size() < data.size()) {
    pthread_kill(thread.native_handle(), SIGUSR1);
    const ssize_t n = read(fds[0], chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    ASSERT_GT(n, 0);
    received.append(chunk, size_t(n));
  }
  thread.join();
  sigaction(SIGUSR1, &previous, nullptr);
  EXPECT_EQ(test::takeMessage(error), "");
  EXPECT_TRUE(received == data);
  close(fds[0]);
  close(fds[1]);
}

} // namespace
} // namespace zel
