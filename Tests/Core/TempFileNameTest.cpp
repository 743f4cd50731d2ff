// Writers replace only a regular file or nothing: whatever else is at the
// target (or at the end of a link there) is refused before anything is
// written and left exactly as it was, for every writer that renames a
// temporary file over its target.

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "Core/CAppData.h"
#include "Core/CDataSet.h"
#include "Core/CInputStream.h"
#include "Core/COutputStream.h"
#include "Core/TempFileName.h"
#include "Support/AppDataFolders.h"
#include "Support/ErrorLines.h"
#include "Support/TempDir.h"

namespace zel {
namespace {

namespace fs = std::filesystem;

// The smallest data set: one string.
class OneString : public CDataSet {
public:
  uint32_t getTypeCode() const override { return 0x74736574; }
  [[nodiscard]] CError* readData(CInputStream& stream) override { return stream.readString(text); }
  [[nodiscard]] CError* writeData(COutputStream& stream) override { return stream.writeString(text); }
  CString text{"content"};
};

CString str(const std::string& s) {
  CString out;
  out.fromUTF8(reinterpret_cast<const uint8_t*>(s.data()), uint32_t(s.size()));
  return out;
}

std::vector<std::string> entries(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// What is at the path, a link not followed: its type, inode and the link's
// text; "" when nothing.
std::string identity(const std::string& path) {
  struct stat info;
  if (::lstat(path.c_str(), &info) != 0) return "";
  std::string id = std::to_string(info.st_mode) + ":" + std::to_string(info.st_ino) + ":" +
                   std::to_string(info.st_rdev);
  if (S_ISLNK(info.st_mode)) id += ":" + fs::read_symlink(path).string();
  return id;
}

bool isRegular(const std::string& path) {
  struct stat info;
  return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// A unix socket bound at the path; the descriptor stays open for the test.
bool makeSocket(const std::string& path, int& fd) {
  fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (fd < 0 || path.size() >= sizeof address.sun_path) return false;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  return ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
}

TEST(TempFileName, WritersReplaceOnlyARegularFileOrNothing) {
  test::AppDataFolders folders;
  CAppData& store = folders.local();
  // The store's folder exists once it has stored an item.
  ASSERT_EQ(test::takeMessage(store.store(CString("first"), CByteBuffer(), nullptr, kAppDataOpaque)), "");
  const std::string storeFolder = folders.prefsLocal();
  // Short paths: a socket's name has room for about 100 bytes.
  test::TempDir scratch;
  const std::string other = scratch.makeFolder("o") + "/";
  scratch.writeFile("o/file", "old");
  scratch.makeFolder("o/folder");
  ASSERT_EQ(::mkfifo((other + "pipe").c_str(), 0600), 0);
  std::vector<int> sockets;

  const struct Writer {
    const char* name;
    std::function<CError*(const std::string&)> write;
    std::string folder;
  } writers[] = {
      {"compressed block (presets, banks, schemes)",
       [](const std::string& p) { return replaceWithCompressedBlock(str(p), CByteBuffer(), 0x74736574); }, other},
      {"data set", [](const std::string& p) { return OneString().saveToFile(str(p)); }, other},
      {"settings item",
       [&](const std::string& p) {
         return store.store(str(fs::path(p).filename().string()), CByteBuffer(), nullptr, kAppDataOpaque);
       },
       storeFolder},
  };
  const bool root = ::geteuid() == 0;
  const struct Kind {
    const char* name;
    // Makes the thing at the path; false when this machine cannot.
    std::function<bool(const std::string&)> make;
    const char* refusedAs; // null when it is replaced
  } kinds[] = {
      {"nothing", [](const std::string&) { return true; }, nullptr},
      {"a regular file", [](const std::string& p) { return bool(std::ofstream(p) << "old"); }, nullptr},
      {"a link to a file", [&](const std::string& p) { return ::symlink((other + "file").c_str(), p.c_str()) == 0; },
       nullptr},
      {"a dangling link", [&](const std::string& p) { return ::symlink((other + "none").c_str(), p.c_str()) == 0; },
       nullptr},
      {"a named pipe", [](const std::string& p) { return ::mkfifo(p.c_str(), 0600) == 0; }, "a named pipe"},
      {"a unix socket",
       [&](const std::string& p) {
         int fd = -1;
         const bool made = makeSocket(p, fd);
         if (fd >= 0) sockets.push_back(fd);
         return made;
       },
       "a socket"},
      {"a folder", [](const std::string& p) { return ::mkdir(p.c_str(), 0700) == 0; }, "a folder"},
      {"a link to a folder", [&](const std::string& p) { return ::symlink((other + "folder").c_str(), p.c_str()) == 0; },
       "a folder"},
      {"a link to a pipe", [&](const std::string& p) { return ::symlink((other + "pipe").c_str(), p.c_str()) == 0; },
       "a named pipe"},
      // mknod needs root; the null device's numbers, in the scratch folder only.
      {"a character device",
       [&](const std::string& p) { return root && ::mknod(p.c_str(), S_IFCHR | 0600, makedev(1, 3)) == 0; },
       "a device"},
  };
  int row = 0;
  for (const Kind& kind : kinds) {
    for (const Writer& writer : writers) {
      SCOPED_TRACE(std::string(kind.name) + " / " + writer.name);
      // The socket's path stays short: the store's folder is deep.
      const std::string path = writer.folder + "t" + std::to_string(row++);
      if (!kind.make(path)) {
        ASSERT_FALSE(root) << "could not make " << kind.name;
        std::printf("[  SKIPPED ] %s / %s: mknod needs root\n", kind.name, writer.name);
        continue;
      }
      const std::string before = identity(path);
      const std::vector<std::string> around = entries(writer.folder);
      const std::string message = test::takeMessage(writer.write(path));
      if (kind.refusedAs) {
        EXPECT_EQ(message, "'" + path + "' is " + kind.refusedAs + ", not a file: it was not replaced.");
        EXPECT_EQ(identity(path), before);
        // No temporary file was made.
        EXPECT_EQ(entries(writer.folder), around);
      } else {
        EXPECT_EQ(message, "");
        EXPECT_TRUE(isRegular(path));
      }
    }
  }
  EXPECT_EQ(test::readFile(other + "file"), "old");
  for (int fd : sockets) ::close(fd);
}

} // namespace
} // namespace zel
