/*
 * Exercises the static helpers of CSystem together with the free functions that parse GUID text
 * and report errors. Results arrive as CString and are compared as std::string through two small
 * converters, so a failed check prints readable text. Tests that create files do so below a
 * TempDir of their own. Bundle paths, folder overrides and environment variables are state shared
 * by the whole process, so they are set through a fixture or scoped objects. Errors are handed
 * over by the address of their pointer, and the tests check that this pointer is null afterwards.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <barrier>
#include <filesystem>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "Core/CSystem.h"
#include "Support/ConsoleCapture.h"
#include "Support/FolderOverrides.h"
#include "Support/NoticeCapture.h"
#include "Support/ScopedEnv.h"
#include "Support/TempDir.h"

namespace zel {
namespace {

using Lines = std::vector<std::string>;
using test::TempDir;

CString fromUtf8(const std::string& text) {
  CString s;
  s.fromUTF8(reinterpret_cast<const uint8_t*>(text.data()), uint32_t(text.size()));
  return s;
}

// The std::string copies the bytes within the return expression, so no pointer into the converted
// buffer outlives it. The copy ends at the first zero byte.
std::string utf8Of(const CString& s) { return reinterpret_cast<const char*>(s.toUTF8().getData()); }

// Taking an initializer list lets a call write patterns({}) for "no patterns", a case with its own
// meaning in the pattern tests.
CStringArray patterns(std::initializer_list<const char*> texts) {
  CStringArray out;
  for (const char* t : texts) out.add(t);
  return out;
}

// Sets a file's modification time to a whole second.
void setModificationTime(const std::string& path, time_t seconds) {
  // The first entry is the access time and the second the modification time; both get the same
  // value. A failed ASSERT here leaves this helper alone, and the calling test goes on.
  const timespec times[2] = {{seconds, 0}, {seconds, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

// The bundle globals as start-up leaves them, restored afterwards.
class BundlePaths : public testing::Test {
protected:
  // Clearing before the test as well as after it keeps the result independent of what an earlier
  // test in the same process left in these globals.
  void SetUp() override {
    g_bundlePath = g_emptyString;
    g_bundleFolder = g_emptyString;
  }
  void TearDown() override { SetUp(); }
};

TEST_F(BundlePaths, FolderIsTheBundlePathUpToItsLastSlash) {
  {
    test::FolderOverrides folders(std::string("/Library/Audio/Plug-Ins/VST3/X.vst3"), std::nullopt);
    CSystem::initBundlePaths();
    EXPECT_EQ(utf8Of(g_bundlePath), "/Library/Audio/Plug-Ins/VST3/X.vst3");
    EXPECT_EQ(utf8Of(g_bundleFolder), "/Library/Audio/Plug-Ins/VST3/");

    // A folder set before start-up is kept.
    g_bundleFolder = "/elsewhere/";
    CSystem::initBundlePaths();
    EXPECT_EQ(utf8Of(g_bundleFolder), "/elsewhere/");
  }
  // No bundle: both stay empty.
  g_bundleFolder = g_emptyString;
  test::FolderOverrides none(std::string(), std::nullopt);
  CSystem::initBundlePaths();
  // The path still held X.vst3 before this last call, so an empty result shows that
  // initBundlePaths assigns the path anew. The folder had to be cleared by hand, because a
  // non-empty one is kept.
  EXPECT_TRUE(g_bundlePath.isEmpty());
  EXPECT_TRUE(g_bundleFolder.isEmpty());
}

TEST(CSystem, PreferencesFolders) {
  {
    test::FolderOverrides folders(std::nullopt, std::string("/home/u/.config/"));
    EXPECT_EQ(utf8Of(CSystem::getPreferencesFolder(true)), "/home/u/.config/");
  }
  // The first entry of the colon-separated list decides, and a slash is added if it lacks one. A
  // relative first entry does not pass the choice on: "relative:/x" gives "/etc/xdg/", not "/x/".
  // Empty and unset variables give the same default.
  struct Case {
    const char* configDirs;
    const char* expected;
  };
  for (const Case& c : {Case{"/opt/cfg:/etc/xdg", "/opt/cfg/"}, Case{"/opt/cfg/", "/opt/cfg/"},
                        Case{"relative:/x", "/etc/xdg/"}, Case{"", "/etc/xdg/"}, Case{nullptr, "/etc/xdg/"}}) {
    test::ScopedEnv env("XDG_CONFIG_DIRS", c.configDirs);
    // The unset case has a null pointer, which must not be streamed as text, hence the substitute
    // label.
    EXPECT_EQ(utf8Of(CSystem::getPreferencesFolder(false)), c.expected) << (c.configDirs ? c.configDirs : "(unset)");
  }
}

TEST(CSystem, CurrentFolderEndsInSlash) {
  char buffer[4096];
  ASSERT_NE(getcwd(buffer, sizeof buffer), nullptr);
  std::string expected = buffer;
  // getcwd returns no trailing slash except at the root, where the text is already "/" and a
  // second slash would spoil the expected value.
  if (expected.back() != '/') expected += '/';
  EXPECT_EQ(utf8Of(CSystem::getCurrentFolder()), expected);
}

TEST(CSystem, FileTestsAndChanges) {
  TempDir dir;
  const std::string file = dir.writeFile("f.txt", "x");
  const std::string other = dir.writeFile("g.txt", "y");
  const std::string folder = dir.makeFolder("sub");

  EXPECT_TRUE(CSystem::fileExists(fromUtf8(file)));
  // An empty path counts as existing, for files here and for folders below.
  EXPECT_TRUE(CSystem::fileExists(g_emptyString));
  EXPECT_FALSE(CSystem::fileExists(fromUtf8(dir / "missing")));
  EXPECT_TRUE(CSystem::folderExists(fromUtf8(folder)));
  EXPECT_TRUE(CSystem::folderExists(g_emptyString));
  EXPECT_FALSE(CSystem::folderExists(fromUtf8(file)));

  setModificationTime(file, 1000);
  setModificationTime(other, 2000);
  uint64_t seconds = 0;
  EXPECT_TRUE(CSystem::getModificationTime(fromUtf8(file), seconds));
  EXPECT_EQ(seconds, 1000u);
  EXPECT_FALSE(CSystem::getModificationTime(fromUtf8(dir / "missing"), seconds));
  EXPECT_TRUE(CSystem::isFileOlder(fromUtf8(file), fromUtf8(other)));
  EXPECT_FALSE(CSystem::isFileOlder(fromUtf8(other), fromUtf8(file)));
  // The comparison is strict: equal times are not older. A missing first file, tested next, does
  // count as older than an existing one.
  EXPECT_FALSE(CSystem::isFileOlder(fromUtf8(file), fromUtf8(file)));
  EXPECT_TRUE(CSystem::isFileOlder(fromUtf8(dir / "missing"), fromUtf8(file)));

  const CString renamed = fromUtf8(dir / "h.txt");
  EXPECT_TRUE(CSystem::renameFile(fromUtf8(file), renamed));
  // The first rename moved the source away, so repeating it fails even though the destination
  // exists.
  EXPECT_FALSE(CSystem::renameFile(fromUtf8(file), renamed));
  EXPECT_TRUE(CSystem::deleteFile(renamed));
  EXPECT_FALSE(CSystem::fileExists(renamed));
  dir.writeFile("sub/inside");
  // deleteFolder refuses a folder that still has contents, so the file inside has to go first.
  EXPECT_FALSE(CSystem::deleteFolder(fromUtf8(folder)));
  EXPECT_TRUE(CSystem::deleteFile(fromUtf8(dir / "sub/inside")));
  EXPECT_TRUE(CSystem::deleteFolder(fromUtf8(folder)));
}

TEST(CSystem, MakeFoldersCreatesEveryMissingStep) {
  TempDir dir;
  EXPECT_FALSE(CSystem::makeFolders(g_emptyString));
  EXPECT_TRUE(CSystem::makeFolders(fromUtf8(dir / "a/b/")));
  EXPECT_TRUE(std::filesystem::is_directory(dir.path() / "a/b"));
  // Backslashes separate too; existing steps are fine.
  EXPECT_TRUE(CSystem::makeFolders(fromUtf8(dir.path().string() + "\\a\\b\\c")));
  EXPECT_TRUE(std::filesystem::is_directory(dir.path() / "a/b/c"));
  // A file in the way stops it; the folders before it stay.
  dir.writeFile("a/file");
  EXPECT_FALSE(CSystem::makeFolders(fromUtf8(dir / "a/file/d")));
  EXPECT_TRUE(std::filesystem::is_directory(dir.path() / "a"));
}

// Names are lower-cased before matching but patterns are not: "*.txt" finds A.TXT, while "*.TXT"
// finds nothing. Folder d is listed without matching "*.txt", yet it appears only in the recursive
// run, even if folders are asked for. The file .hidden is left out even under "*".
TEST(CSystem, CollectFilesOrdersByPathAndAppliesPatternsToFilesOnly) {
  TempDir dir;
  for (const char* f : {"b.txt", "A.TXT", ".hidden", "x.bak", "d/c.txt", "d/e.md"}) dir.writeFile(f);
  const std::string base = dir.path().string() + "/";
  auto collect = [&](uint32_t recursive, uint32_t withFolders, std::initializer_list<const char*> include,
                     std::initializer_list<const char*> exclude) {
    CFileMap files;
    EXPECT_EQ(CSystem::collectFiles(fromUtf8(dir.path().string()), recursive, withFolders, files,
                                    patterns(include), patterns(exclude)),
              nullptr);
    std::vector<std::pair<std::string, int>> out;
    // The walk follows the map's own order, so the expected lists also check sorting: upper case
    // sorts before lower case, and a folder comes before its contents.
    for (auto* n = files.first(); n; n = files.next(n)) {
      EXPECT_TRUE(utf8Of(n->key).ends_with("/" + utf8Of(n->value.name))) << utf8Of(n->key);
      // Cutting off base turns the full-path key into a path relative to the temporary folder,
      // whose name differs between runs.
      out.emplace_back(utf8Of(n->key).substr(base.size()), n->value.isFolder);
    }
    return out;
  };
  using Found = std::vector<std::pair<std::string, int>>;
  EXPECT_EQ(collect(1, 1, {"*.txt"}, {}), (Found{{"A.TXT", 0}, {"b.txt", 0}, {"d", 1}, {"d/c.txt", 0}}));
  EXPECT_EQ(collect(0, 1, {"*.txt"}, {}), (Found{{"A.TXT", 0}, {"b.txt", 0}}));
  EXPECT_EQ(collect(1, 0, {"*"}, {"*.bak", "*.md"}), (Found{{"A.TXT", 0}, {"b.txt", 0}, {"d/c.txt", 0}}));
  EXPECT_EQ(collect(0, 0, {"*.TXT"}, {}), Found{});

  CFileMap files;
  const CString missing = fromUtf8(dir / "missing");
  CString text;
  EXPECT_TRUE(takeErrorText(CSystem::collectFiles(missing, 1, 1, files, patterns({}), patterns({})), text, false));
  // The caller passed the folder without a trailing slash; the message shows that collectFiles
  // reports it with one.
  EXPECT_EQ(utf8Of(text), "Folder '" + (dir / "missing") + "/' cannot be opened\n");
}

TEST(CSystem, MatchesFilePatterns) {
  struct Case {
    const char* name;
    // A Case refers to the arrays behind these lists and does not own them. They live as long as
    // cases because it is initialised directly with braces.
    std::initializer_list<const char*> include, exclude;
    bool matches;
  };
  // An empty include list accepts any name, one matching include pattern is enough, and an exclude
  // match overrides the includes: x.bak passes "*" but is rejected by "*.bak".
  const Case cases[] = {
      {"x.txt", {"*"}, {"*.bak"}, true},  {"x.bak", {"*"}, {"*.bak"}, false},
      {"X.BAK", {}, {"*.bak"}, false},    {"any", {}, {}, true},
      {"A.TXT", {"*.txt"}, {}, true},     {"a.txt", {"*.TXT"}, {}, false},
      {"ab.c", {"?b.*"}, {}, true},       {"ab.c", {"*.d", "a*"}, {}, true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(CSystem::matchesFilePatterns(c.name, patterns(c.include), patterns(c.exclude)), c.matches) << c.name;
}

TEST(CSystem, PathCleaning) {
  const std::string cwd = utf8Of(CSystem::getCurrentFolder());
  // An empty path stays empty and does not become the current folder. A ".." with nothing left to
  // remove is dropped: in "/a/../../b" the first one removes a, the second has no effect, and "/b"
  // remains. A relative path is appended to cwd, which already ends in a slash.
  const std::pair<std::string, std::string> fullPaths[] = {
      {"", ""},
      {"/a/./b/../c", "/a/c"},
      {"/a/b/../c", "/a/c"},
      {"/../x", "/x"},
      {"/a/../../b", "/b"},
      {"\\a\\.\\b", "/a/b"},
      {"/a/./././b", "/a/b"},
      {"x/./y", cwd + "x/y"},
  };
  for (const auto& [path, full] : fullPaths) EXPECT_EQ(utf8Of(CSystem::getFullPath(fromUtf8(path))), full) << path;

  struct Normal {
    const char* path;
    bool asFolder;
    const char* normal;
  };
  // Without a drive the result gets a leading slash; with one, a slash follows the colon. Repeated
  // separators collapse, and asFolder adds a final slash unless there is one. Spaces before the
  // first slash are removed but later ones stay, so "  a b/ c" becomes "/ab/ c".
  const Normal normals[] = {
      {"C:dir\\\\file", false, "C:/dir/file"},
      {"a//b", false, "/a/b"},
      {"", false, "/"},
      {"", true, "/"},
      {"  a b/ c", false, "/ab/ c"},
      {"C:", false, "C:/"},
      {"/x", true, "/x/"},
      {"///", true, "/"},
  };
  for (const Normal& n : normals) {
    // normalizePath edits its argument in place, so it works on a copy of the table's text.
    CString path = n.path;
    CSystem::normalizePath(path, n.asFolder);
    EXPECT_EQ(utf8Of(path), n.normal) << n.path;
  }

  // The extension is whatever follows the last dot, even across a slash: "a.b/c" gives "b/c".
  // Callers therefore need to pass a bare file name to get a real extension.
  for (const auto& [name, ext] : std::initializer_list<std::pair<const char*, const char*>>{
           {"Preset.ABNK", "abnk"}, {"README", ""}, {"a.b/c", "b/c"}, {"x.", ""}})
    EXPECT_EQ(utf8Of(CSystem::getFileExtLower(name)), ext) << name;
}

// "é€😀" in UTF-8 and as native UTF-16 units.
const std::string kWideUtf8 = "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80";
// Three characters take four units, as the last lies above 0xFFFF: 0x1F600 - 0x10000 = 0xF600,
// whose upper ten bits 0x3D give 0xD83D and lower ten bits 0x200 give 0xDE00.
const std::vector<uint16_t> kWideUnits = {0xE9, 0x20AC, 0xD83D, 0xDE00};

std::vector<uint8_t> unitBytes(const std::vector<uint16_t>& units) {
  std::vector<uint8_t> bytes(units.size() * 2);
  std::memcpy(bytes.data(), units.data(), bytes.size());
  return bytes;
}

TEST(CSystem, TextConversionsKeepCharactersAboveTheBmp) {
  const CString wide = fromUtf8("A\\" + kWideUtf8);
  // The backslash becomes a slash, and the buffer's size includes the closing zero byte.
  // stringToUTF16 below adds no such terminator: its size is just the 8 bytes of the four units.
  const CByteBuffer path = CSystem::toPathUTF8(wide);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(path.getData()), path.getSize()),
            "A/" + kWideUtf8 + std::string(1, '\0'));

  const CByteBuffer units = CSystem::stringToUTF16(fromUtf8(kWideUtf8));
  EXPECT_EQ(std::vector<uint8_t>(units.getData(), units.getData() + units.getSize()), unitBytes(kWideUnits));
  const std::vector<uint8_t> bytes = unitBytes(kWideUnits);
  const CString back = CSystem::stringFromUTF16(bytes.data(), uint32_t(bytes.size()));
  EXPECT_EQ(back.getLength(), 3);
  EXPECT_EQ(back.charAt(2), 0x1F600u);
  EXPECT_EQ(utf8Of(back), kWideUtf8);
}

TEST(CSystem, Utf16Decoding) {
  struct Case {
    std::vector<uint16_t> units;
    std::vector<uint32_t> chars;
    // Width follows the characters that are kept. In 'a', 0xD800, 'b' the lone surrogate is
    // dropped, so the result stays narrow.
    bool wide;
  };
  const Case cases[] = {
      {{'a', 0xE9}, {'a', 0xE9}, false},               // stays 8-bit
      {{'a', 0x20AC}, {'a', 0x20AC}, true},
      {{0xDBFF, 0xDFFF}, {0x10FFFF}, true},            // the last pair
      {{'a', 0xD800, 'b'}, {'a', 'b'}, false},          // unpaired high surrogate
      {{0xDC00, 'b', 0xD83D}, {'b'}, false},            // unpaired low, high cut off at the end
      {{'a', 0, 'b'}, {'a'}, false},                    // 0 ends the text
  };
  for (const Case& c : cases) {
    const std::vector<uint8_t> bytes = unitBytes(c.units);
    const CString s = CSystem::stringFromUTF16(bytes.data(), uint32_t(bytes.size()));
    std::vector<uint32_t> chars;
    for (int32_t i = 0; i < s.getLength(); ++i) chars.push_back(s.charAt(i));
    EXPECT_EQ(chars, c.chars);
    EXPECT_EQ(s.isWide(), c.wide);
  }
  // An odd last byte is no unit.
  const uint8_t odd[] = {'a', 0, 'b'};
  // These bytes are written by hand in little-endian order, unlike those of unitBytes, which
  // follow the machine.
  EXPECT_EQ(utf8Of(CSystem::stringFromUTF16(odd, 3)), "a");
  EXPECT_TRUE(CSystem::stringFromUTF16(nullptr, 0).isEmpty());
}

TEST(CSystem, ParseGuidText) {
  using Bytes = std::array<uint8_t, 16>;
  const Bytes expected = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77,
                          0x88, 0x99, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF};
  const Bytes zero{};
  struct Case {
    const char* text;
    bool ok;
  };
  // Digits are read at fixed positions of a 36-character text, and anything after that is ignored.
  // The bytes keep the order of the text, without swapping the leading groups.
  const Case cases[] = {
      {"00112233-4455-6677-8899-AABBCCDDEEFF", true},
      {"00112233-4455-6677-8899-aabbccddeeff", true},
      {"00112233x4455_6677 8899{AABBCCDDEEFF", true},    // separators not examined
      {"00112233-4455-6677-8899-AABBCCDDEEFF}trailing", true},
      {"00112233-4455-6677-8899-AABBCCDDEEF", false},    // 35 characters
      {"0011g233-4455-6677-8899-AABBCCDDEEFF", false},
      {"00112233-4455-6677-8899-AABBCCDDEEFG", false},
      {"", false},
  };
  for (const Case& c : cases) {
    Bytes bytes;
    // The fill value occurs in neither expected result, so bytes left unwritten would show up. A
    // failure must clear the whole output, even when the bad digit is the very last one.
    bytes.fill(0x5A);
    EXPECT_EQ(parseGuidText(c.text, bytes.data()), c.ok) << c.text;
    EXPECT_EQ(bytes, c.ok ? expected : zero) << c.text;
  }
}

// The "@zelstr_" key does not appear in the printed text, and "worker" replaces %1. The caller
// owns the error, so ignoring the result would leak it.
[[nodiscard]] CError* twoLineError() {
  return makeError(nullptr, "Sources/Core/CThread.cpp", 42, g_emptyString,
                   "@zelstr_CThread_run_Failed Thread '%1' failed", "worker");
}

// The log alone: in the plug-in it is standard error, where a notice of the
// same lines would repeat them.
TEST(CSystem, ShowAppErrorMessageGoesToTheLogOnly) {
  test::ConsoleCapture console;
  test::NoticeCapture notices;
  CError* error = twoLineError();
  showAppErrorMessage(&error);
  EXPECT_EQ(error, nullptr);
  const Lines lines = {"Thread 'worker' failed", "Sources/Core/CThread.cpp( 42 )"};
  EXPECT_EQ(console.lines(), lines);

  showAppErrorMessage(&error); // null: nothing
  error = new CError;
  showAppErrorMessage(&error);
  // The error without any text added nothing: the count is still the two lines of the first call.
  EXPECT_EQ(console.lines().size(), 2u);
  EXPECT_EQ(notices.lines(), Lines{});
}

TEST(CSystem, PrintAndDeleteErrorAndTakeErrorString) {
  CError* error = twoLineError();
  testing::internal::CaptureStdout();
  printAndDeleteError(&error);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "\nThread 'worker' failed\nSources/Core/CThread.cpp( 42 )\n");
  EXPECT_EQ(error, nullptr);

  // An empty first line prints nothing; the error is freed all the same.
  error = makeError(nullptr, "x.cpp", 1, g_emptyString, g_emptyString);
  testing::internal::CaptureStdout();
  printAndDeleteError(&error);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");

  // The old content must not appear in the returned string, and a later call with a null error
  // must return an empty string rather than the previous message.
  CString text = "old";
  error = twoLineError();
  EXPECT_EQ(utf8Of(takeErrorString(text, &error)), "Thread 'worker' failed\nSources/Core/CThread.cpp( 42 )\n");
  EXPECT_EQ(error, nullptr);
  EXPECT_TRUE(takeErrorString(text, &error).isEmpty());
}

TEST(CSystem, NoticesAndQuestionsGoToTheNoticeSink) {
  test::NoticeCapture notices;
  CSystem::showNotice("Title", fromUtf8("line 1\nline \xE2\x82\xAC"), 1);
  // With notices captured, the question is answered with false. The title and text are recorded,
  // the button labels are not.
  EXPECT_FALSE(CSystem::askUser("Delete?", "All presets", "Delete", "Keep"));
  EXPECT_EQ(notices.lines(), (Lines{"Title", "line 1", "line \xE2\x82\xAC", "Delete?", "All presets"}));
}

// Stores of several threads making their shared folders at once all succeed.
TEST(CSystemThreads, MakeFoldersRacingOnOnePath) {
  TempDir dir;
  constexpr int kThreads = 6, kRounds = 20;
  for (int round = 0; round < kRounds; ++round) {
    // A new top folder per round makes all four steps missing again, so the threads compete for
    // every one of them.
    const CString path = fromUtf8(dir / ("r" + std::to_string(round) + "/a/b/c/"));
    // The barrier holds the threads until all have started, which makes their calls overlap
    // instead of running one after another.
    std::barrier start(kThreads);
    // Elements are int because those of std::vector<bool> share bytes, and writes from several
    // threads would then race.
    std::vector<int> made(kThreads, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
      threads.emplace_back([&, t] {
        start.arrive_and_wait();
        made[t] = CSystem::makeFolders(path);
      });
    for (std::thread& th : threads) th.join();
    for (int t = 0; t < kThreads; ++t) EXPECT_EQ(made[t], 1) << "round " << round << " thread " << t;
  }
}

} // namespace
} // namespace zel
