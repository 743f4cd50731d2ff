// File dialogs through the external chooser: stub choosers alone on PATH,
// the editor's owner view and a listener of its result event.

#include <gtest/gtest.h>
#include <signal.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "Core/CProcessRecords.h"
#include "Platform/CFileChooser.h"
#include "Support/AppDataFolders.h"
#include "Support/ConsoleCapture.h"
#include "Support/EventFixtures.h"
#include "Support/HeadlessEditor.h"
#include "Support/ProcessRecordsScope.h"
#include "Support/ScopedEnv.h"
#include "Support/StubPrograms.h"
#include "UI/CFileDialog.h"

namespace zel {
namespace {

using test::takeAllLines;
using Args = std::vector<std::string>;
using Result = std::map<std::string, std::string>;

// The headless window system with the desktop's file dialog: the external
// chooser.
class ChooserWindowSystem : public CHeadlessWindowSystem {
public:
  void runFileDialog(const CFileChooserRequest& request, CFileDialogDone done) override {
    CFileChooser::run(request, std::move(done));
  }
};

class CFileDialogTest : public ::testing::Test {
protected:
  CFileDialogTest() {
    test::registerEventFixtures();
    previousWindows = CWindowSystem::install(&windows);
    owner = editor.addView("main", nullptr, 0, 0, 100, 100);
    editor.addWindow(owner);
    test::setText(owner, "win-error-message-tag", "ui:error-message");
    CObject* child = nullptr;
    EXPECT_EQ(takeAllLines(editor.root()->addChild(&child, CString("test:listener"), CString("listener"), 0)), "");
    listener = static_cast<test::CEventListener*>(child);
    listener->listenObject(owner->getFullName(), CString("file-chosen"), CString("hit"));
    listener->action = [this](CAttrMap& args) -> CError* {
      Result& r = results.emplace_back();
      for (auto* node = args.first(); node; node = args.next(node))
        r[test::text(node->key)] = test::text(node->value.getString());
      return nullptr;
    };
  }
  ~CFileDialogTest() override { CWindowSystem::install(previousWindows); }

  // Opens the dialog and runs the main loop until the request has closed.
  void run(const CFileDialogParams& params) {
    ASSERT_EQ(takeAllLines(CFileDialog::open(owner, params)), "");
    ASSERT_TRUE(test::runUntil(editor.loop(), [this] { return registryEmpty(); })) << "the request was never closed";
    editor.loop().runPending(); // bridged result calls
  }
  bool registryEmpty() {
    std::lock_guard lock(CFileDialog::registry()->mutex);
    return CFileDialog::registry()->requests.count == 0;
  }

  static CFileDialogParams params(uint32_t mode, std::initializer_list<const char*> filters = {"cpf", "txt"}) {
    CFileDialogParams p;
    p.mode = mode;
    for (const char* ext : filters) p.filters.findOrInsert(CString(ext))->value = CString("Files");
    p.resultEvent = CString("file-chosen");
    p.resultArgs.findOrInsert(CString("slot"))->value.setFromText("3");
    return p;
  }

  test::ProcessRecordsScope records;
  test::HeadlessEditor editor;
  ChooserWindowSystem windows;
  CWindowSystem* previousWindows = nullptr;
  test::StubPrograms stubs;
  test::ScopedEnv home{"HOME", "/home/tester"};
  test::EditorView* owner = nullptr;
  test::CEventListener* listener = nullptr;
  std::vector<Result> results;
};

TEST_F(CFileDialogTest, OpenDeliversNameAndFolder) {
  stubs.add("zenity", "/x/y/name\n");
  run(params(CFileDialogParams::kModeOpen));
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(results[0]["filename"], "name.cpf"); // the first filter's extension
  EXPECT_EQ(results[0]["path"], "/x/y/");
  EXPECT_EQ(results[0]["slot"], "3");
  EXPECT_EQ(stubs.argsOf("zenity"), (Args{"--file-selection", "--title=Open", "--filename=/home/tester/",
                                    "--file-filter=Files | *.cpf", "--file-filter=Files | *.txt"}));
}

TEST_F(CFileDialogTest, MultipleChoiceCountsTheFiles) {
  stubs.add("zenity", "/x/a.cpf\n/x/b\n");
  CFileDialogParams p = params(CFileDialogParams::kModeOpen);
  p.multiSelect = 1;
  run(p);
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(results[0]["count"], "2");
  EXPECT_EQ(results[0]["0"], "a.cpf");
  EXPECT_EQ(results[0]["1"], "b.cpf");
  EXPECT_EQ(results[0]["path"], "/x/");
  EXPECT_EQ(results[0]["slot"], "3");
  const Args args = stubs.argsOf("zenity");
  EXPECT_EQ(Args(args.begin() + 2, args.begin() + 4), (Args{"--multiple", "--separator=\n"}));
}

TEST_F(CFileDialogTest, FolderHasNoTrailingSlash) {
  stubs.add("zenity", "/x/y\n");
  run(params(CFileDialogParams::kModeChooseFolder, {}));
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(results[0]["path"], "/x/y");
  EXPECT_EQ(results[0]["filename"], "");
  EXPECT_EQ(stubs.argsOf("zenity"), (Args{"--file-selection", "--title=Choose a Folder", "--directory",
                                    "--filename=/home/tester/"}));
}

// Both choosers ask before replacing a file: zenity when told, kdialog's save
// dialog always. The proposed name loses the characters a name cannot hold.
TEST_F(CFileDialogTest, SaveAsksBeforeOverwriting) {
  struct Case {
    const char* chooser;
    Args args;
  };
  const Case cases[] = {
      {"zenity", {"--file-selection", "--title=Save", "--save", "--confirm-overwrite",
                  "--filename=/home/tester/a b c.cpf", "--file-filter=Files | *.cpf"}},
      {"kdialog", {"--title", "Save", "--getsavefilename", "/home/tester/a b c.cpf", "*.cpf|Files"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.chooser);
    stubs.clear();
    stubs.add(c.chooser, "/x/y/out\n");
    results.clear();
    CFileDialogParams p = params(CFileDialogParams::kModeSave, {"cpf"});
    p.defaultName = CString("a/b?c");
    run(p);
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0]["filename"], "out.cpf");
    EXPECT_EQ(results[0]["path"], "/x/y/");
    EXPECT_EQ(stubs.argsOf(c.chooser), c.args);
  }
}

// A saved file is named with the extension unless it ends in it: a dot
// elsewhere is no extension. The proposed name drops control characters
// and keeps no separator, so no name leads out of the chosen folder.
TEST_F(CFileDialogTest, SavedNamesEndInTheExtension) {
  const struct {
    const char* proposed;
    const char* shown;   // in the chooser, after the folder
    const char* chosen;  // the chooser's answer, in /x/
    const char* saved;
  } cases[] = {
      {"Mix v1.2", "Mix v1.2.cpf", "Mix v1.2", "Mix v1.2.cpf"},
      {"Mix.CPF", "Mix.CPF", "Mix.cpf", "Mix.cpf"},
      {"a.txt", "a.txt.cpf", "a.txt", "a.txt.cpf"},
      {"[\x1F" "B]x\ty\x7F", "[B]xy.cpf", "b.cpf.cpf", "b.cpf.cpf"},
      {"../../etc/passwd", ".. .. etc passwd.cpf", "p", "p.cpf"},
      {"", "", "out", "out.cpf"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.proposed);
    stubs.clear();
    stubs.add("zenity", std::string("/x/") + c.chosen + "\n");
    results.clear();
    CFileDialogParams p = params(CFileDialogParams::kModeSave, {"cpf"});
    p.defaultName.fromUTF8(reinterpret_cast<const uint8_t*>(c.proposed), uint32_t(std::strlen(c.proposed)));
    run(p);
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0]["filename"], c.saved);
    EXPECT_EQ(results[0]["path"], "/x/");
    EXPECT_EQ(stubs.argsOf("zenity")[4], std::string("--filename=/home/tester/") + c.shown);
  }
}

// Some hosts let the kernel reap their children: the answer still counts.
TEST_F(CFileDialogTest, AHostIgnoringSigchldStillGetsTheAnswer) {
  struct sigaction ignore {}, previous{};
  ignore.sa_handler = SIG_IGN;
  ASSERT_EQ(sigaction(SIGCHLD, &ignore, &previous), 0);
  stubs.add("zenity", "/x/y/name.txt\n");
  run(params(CFileDialogParams::kModeOpen));
  sigaction(SIGCHLD, &previous, nullptr);
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(results[0]["filename"], "name.txt");
}

TEST_F(CFileDialogTest, CancelRaisesNothingButCloses) {
  stubs.add("zenity", "", 1);
  run(params(CFileDialogParams::kModeOpen));
  EXPECT_TRUE(results.empty());
  EXPECT_TRUE(editor.find<test::EditorOpener>("ui.window-shared-data.window-opener")->requests.empty());
}

TEST_F(CFileDialogTest, FailuresShowAnErrorAndClose) {
  auto* opener = editor.find<test::EditorOpener>("ui.window-shared-data.window-opener");
  struct Case {
    const char* stub; // null: no chooser at all
    int code;
    const char* message;
  };
  const Case cases[] = {
      {nullptr, 0, "The file dialog could not be shown: no file chooser is installed: install zenity or kdialog.\n"},
      {"zenity", 5, "The file dialog could not be shown: the file chooser zenity failed (exit status 5).\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    if (c.stub) stubs.add(c.stub, "", c.code);
    opener->requests.clear();
    run(params(CFileDialogParams::kModeOpen));
    EXPECT_TRUE(results.empty());
    ASSERT_EQ(opener->requests.size(), 1u);
    EXPECT_EQ(opener->requests[0].substr(0, 25), "ui.main ui:error-message ");
    EXPECT_EQ(opener->attributes.back()["title-message"], c.message);
  }
}

TEST_F(CFileDialogTest, InvalidModeIsAnErrorAndCloses) {
  test::ConsoleCapture console;
  CFileDialogParams p = params(7);
  ASSERT_EQ(takeAllLines(CFileDialog::open(owner, p)), "");
  editor.loop().runPending();
  EXPECT_TRUE(registryEmpty());
  ASSERT_FALSE(console.lines().empty());
  EXPECT_EQ(console.lines()[0], "Invalid file dialog mode.");
}

// The folder is remembered in the store the name picks and the next dialog
// starts there.
TEST_F(CFileDialogTest, FolderMemory) {
  test::AppDataFolders folders;
  folders.global();
  folders.local();
  struct Case {
    const char* memoryName;
    CAppData* store;
    const char* item;
  };
  const Case cases[] = {{"/last-bank-folder", g_appDataGlobal, "last-bank-folder"},
                        {"last-preset-folder", g_appDataLocal, "last-preset-folder"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.memoryName);
    const std::string chosen = stubs.tmp().makeFolder(std::string("chosen-") + c.item);
    stubs.add("zenity", chosen + "/name.cpf\n");
    CFileDialogParams p = params(CFileDialogParams::kModeOpen);
    p.folderMemoryName = CString(c.memoryName);
    run(p);
    CByteBuffer item;
    c.store->get(CString(c.item), item, kAppDataOpaque, 0, kAppDataTableLimit);
    EXPECT_GT(item.getSize(), 0);
    run(p);
    EXPECT_EQ(stubs.argsOf("zenity")[2], "--filename=" + chosen + "/");
  }
  // A damaged item (a string length beyond its bytes) is passed over: the
  // dialog opens at the default folder, and the item is logged once.
  CByteBuffer damaged;
  damaged.allocate(6);
  const uint8_t bytes[6] = {0xff, 0, 0, 0, 'a', 'b'};
  std::memcpy(damaged.getData(), bytes, 6);
  ASSERT_EQ(g_appDataLocal->store(CString("damaged"), damaged, nullptr, kAppDataOpaque), nullptr);
  CFileDialogParams p = params(CFileDialogParams::kModeOpen);
  p.folderMemoryName = CString("damaged");
  for (size_t i = 0; i < 2; ++i) {
    test::ConsoleCapture console;
    stubs.add("zenity", "/x/y/name.cpf\n");
    const size_t before = results.size();
    run(p);
    EXPECT_EQ(results.size(), before + 1);
    std::string log;
    for (const std::string& line : console.lines()) log += line + "\n";
    EXPECT_EQ(log.find("remembered folder is damaged") != std::string::npos, i == 0) << log;
  }
}

} // namespace
} // namespace zel
