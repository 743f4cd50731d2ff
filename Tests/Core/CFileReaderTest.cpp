#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <filesystem>
#include <string>
#include <thread>

#include "Core/CFileReader.h"
#include "Support/StreamFakes.h"
#include "Support/TempDir.h"

namespace zel {
namespace {

using test::Bytes;

TEST(CFileReader, OpenMissingFile) {
  test::TempDir dir;
  const std::string path = dir / "missing.bin";
  CFileReader reader;
  EXPECT_EQ(test::takeMessage(reader.open(path.c_str(), false)),
            "Unable to open file '" + path + "' for reading (error " + std::to_string(ENOENT) + ").");
  EXPECT_FALSE(reader.isOpen());
  EXPECT_STREQ(reader.getPath().getText(), path.c_str()); // kept for messages

  ASSERT_EQ(reader.open(path.c_str(), true), nullptr);
  EXPECT_TRUE(std::filesystem::exists(path));
  EXPECT_EQ(std::filesystem::file_size(path), 0u);
}

TEST(CFileReader, BackslashesAreSlashes) {
  test::TempDir dir;
  const std::string path = dir.writeFile("a/b/c.txt", "abc");
  std::string given = path;
  for (char& c : given)
    if (c == '/') c = '\\';
  CFileReader reader;
  ASSERT_EQ(reader.open(given.c_str(), false), nullptr);
  EXPECT_STREQ(reader.getPath().getText(), path.c_str());
  CString text;
  ASSERT_EQ(reader.readFixedString(3, text), nullptr);
  EXPECT_STREQ(text.getText(), "abc");

  CFileReader missing;
  given += "x";
  EXPECT_EQ(test::takeMessage(missing.open(given.c_str(), false)),
            "Unable to open file '" + path + "x' for reading (error " + std::to_string(ENOENT) + ").");
}

TEST(CFileReader, ReadNearTheEnd) {
  test::TempDir dir;
  const std::string path = dir.writeFile("ten.bin", "0123456789");
  CFileReader reader;
  ASSERT_EQ(reader.open(path.c_str(), false), nullptr);
  ASSERT_EQ(reader.setPosition(6), nullptr);
  uint8_t buffer[10] = {};
  EXPECT_EQ(test::takeMessage(reader.read(buffer, 10)),
            "Unable to read from file '" + path + "' (required 10 bytes, read 4 bytes).");
  EXPECT_EQ(std::string(buffer, buffer + 4), "6789"); // what came is in the buffer

  ASSERT_EQ(reader.setPosition(6), nullptr);
  uint32_t count = 10;
  ASSERT_EQ(reader.read(buffer, count), nullptr);
  EXPECT_EQ(count, 4u);
  count = 10;
  ASSERT_EQ(reader.read(buffer, count), nullptr);
  EXPECT_EQ(count, 0u);
  EXPECT_EQ(reader.read(buffer, 0), nullptr);
}

TEST(CFileReader, SizeSkipAndPosition) {
  test::TempDir dir;
  const std::string path = dir.writeFile("ten.bin", "0123456789");
  CFileReader reader;
  ASSERT_EQ(reader.open(path.c_str(), false), nullptr);
  ASSERT_EQ(reader.skip(7), nullptr);
  ASSERT_EQ(reader.skip(-4), nullptr);
  int64_t size = 0, position = 0;
  ASSERT_EQ(reader.getSize(size), nullptr);
  EXPECT_EQ(size, 10);
  ASSERT_EQ(reader.getPosition(position), nullptr);
  EXPECT_EQ(position, 3); // getSize left it where it was
  EXPECT_EQ(test::takeMessage(reader.skip(-4)),
            "Unable to increment file's '" + path + "' position by -4 (error " + std::to_string(EINVAL) + ").");
  EXPECT_EQ(test::takeMessage(reader.setPosition(-1)),
            "Unable to set file's '" + path + "' position to -1 (error " + std::to_string(EINVAL) + ").");
}

TEST(CFileReader, ClosedReaderReportsErrors) {
  CFileReader reader;
  int64_t position = 5;
  EXPECT_EQ(test::takeMessage(reader.getPosition(position)),
            "Unable to get file's '' position (error " + std::to_string(EBADF) + ").");
  EXPECT_EQ(position, -1);
  uint8_t b;
  EXPECT_EQ(test::takeMessage(reader.read(&b, 1)),
            "Error reading from file '', required 1 bytes (error " + std::to_string(EBADF) + ").");
  int64_t size;
  EXPECT_EQ(test::takeMessage(reader.getSize(size)), "Unable to get file's '' size (error " + std::to_string(EBADF) + ").");
}

TEST(CFileReader, HostileBlockCountInAFileIsRefused) {
  test::TempDir dir;
  const Bytes bytes = test::join(test::le32(0x7FFFFFF0), Bytes(8, 1));
  const std::string path = dir.writeFile("block.bin", std::string(bytes.begin(), bytes.end()));
  CFileReader reader;
  ASSERT_EQ(reader.open(path.c_str(), false), nullptr);
  CByteBuffer b;
  EXPECT_EQ(test::takeMessage(reader.readBlock(b)), "Block length 2147483632 too long in readBlock().");
  EXPECT_EQ(b.getSize(), 0u);
}

TEST(CFileReader, StandardInputIsBorrowed) {
  CFileReader reader;
  ASSERT_EQ(reader.open("*", false), nullptr);
  EXPECT_STREQ(reader.getPath().getText(), "stdin");
  ASSERT_EQ(reader.close(), nullptr);
  EXPECT_NE(fcntl(STDIN_FILENO, F_GETFD), -1) << "standard input was closed";
}

// A read gathers what arrives in pieces and rides over interrupted calls.
TEST(CFileReader, ReadLoopsOverShortAndInterruptedReads) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  struct sigaction action = {}, previous;
  action.sa_handler = [](int) {};
  sigaction(SIGUSR1, &action, &previous); // no SA_RESTART: a blocked read returns EINTR

  // Readers open regular files only: the pipe takes the place of one.
  struct PipeReader : CFileReader {
    void readFrom(int fd) { ASSERT_GE(dup2(fd, descriptor), 0); }
  } reader;
  test::TempDir dir;
  ASSERT_EQ(reader.open(dir.writeFile("stand-in").c_str(), false), nullptr);
  reader.readFrom(fds[0]);
  std::atomic<bool> done{false};
  CError* error = nullptr;
  uint8_t buffer[6] = {};
  std::thread thread([&] {
    error = reader.read(buffer, 6);
    done = true;
  });
  ASSERT_EQ(write(fds[1], "abc", 3), 3);
  // Wait until the first piece was taken, so that the second arrives in a
  // later read call; interrupt that call while it waits.
  for (int pending = 1; pending > 0;) {
    ASSERT_EQ(ioctl(fds[0], FIONREAD, &pending), 0);
    std::this_thread::yield();
  }
  for (int i = 0; i < 20; ++i) {
    pthread_kill(thread.native_handle(), SIGUSR1);
    std::this_thread::yield();
  }
  ASSERT_EQ(write(fds[1], "def", 3), 3);
  thread.join();
  sigaction(SIGUSR1, &previous, nullptr);
  EXPECT_EQ(test::takeMessage(error), "");
  EXPECT_EQ(std::string(buffer, buffer + 6), "abcdef");
  close(fds[0]);
  close(fds[1]);
}

} // namespace
} // namespace zel
