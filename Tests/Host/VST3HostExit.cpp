// A host that keeps an instance, its controller and a view in static
// storage and releases them from its own exit handler, after the module's
// static objects are gone (a host whose tear-down order differs from the
// module's): a child run of this program does that and must end cleanly,
// also with the view still attached to a window of the host's (the editor
// then closes in that handler).

#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "HostDisplay.h"
#include "HostEditorDriver.h"
#include "HostExitChild.h"
#include "HostModule.h"
#include "HostObjects.h"
#include "pluginterfaces/gui/iplugview.h"
#include "pluginterfaces/vst/ivstcomponent.h"
#include "pluginterfaces/vst/ivsteditcontroller.h"

extern char** environ;

namespace host {

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace {

// Plain pointers: nothing of these is destroyed with the statics.
IComponent* s_component = nullptr;
IEditController* s_controller = nullptr;
IPlugView* s_view = nullptr;
CHostApplication* s_context = nullptr;
CHostDisplay* s_display = nullptr;
CRunLoop* s_runLoop = nullptr;
CPlugFrame* s_frame = nullptr;

void releaseAtExit() {
  if (s_view) {
    if (s_display) s_view->removed();
    s_view->setFrame(nullptr);
    s_view->release();
  }
  if (s_frame) s_frame->release();
  if (s_runLoop) s_runLoop->release();
  if (s_controller) s_controller->release();
  if (s_component) {
    s_component->terminate();
    s_component->release();
  }
  if (s_context) s_context->release();
  delete s_display;
}

} // namespace

int runExitChild(bool attach) {
  // Registered before the module is opened, so it runs after the module's
  // static objects are destroyed.
  std::atexit(releaseAtExit);
  const std::string error = openModule();
  if (!error.empty()) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 2;
  }
  IPtr<IPluginFactory> factory(module().getPluginFactory(), false);
  PClassInfo info;
  if (!factory || factory->getClassInfo(0, &info) != kResultOk) return 3;
  if (factory->createInstance(info.cid, IComponent::iid, reinterpret_cast<void**>(&s_component)) != kResultOk ||
      !s_component)
    return 4;
  s_context = new CHostApplication();
  if (s_component->initialize(static_cast<IHostApplication*>(s_context)) != kResultOk) return 5;
  if (s_component->queryInterface(IEditController::iid, reinterpret_cast<void**>(&s_controller)) != kResultOk)
    return 6;
  s_view = s_controller->createView(ViewType::kEditor);
  if (!s_view) return 7;
  if (!attach) return 0;
  if (!missingDisplay().empty()) return 8;
  s_display = new CHostDisplay();
  s_runLoop = new CRunLoop();
  s_frame = new CPlugFrame(IPtr<CRunLoop>(s_runLoop));
  if (s_view->setFrame(s_frame) != kResultTrue) return 9;
  const xcb_window_t parent = s_display->makeParent(0, 0, 1280, 400);
  if (s_view->attached(reinterpret_cast<void*>(uintptr_t(parent)), kPlatformTypeX11EmbedWindowID) != kResultOk)
    return 10;
  CHostEditorDriver driver(*s_display, *s_runLoop, parent);
  driver.runUntilPainted(620, 168);
  return 0;
}

namespace {

// The child's run with option: its exit code 0, nothing from the sanitizers;
// the plug-in's first line, written before its console knew the product's
// name, reached standard error all the same.
void expectCleanChildExit(const char* option) {
  char output[] = "/tmp/zel-vst3host-exit-XXXXXX";
  const int fd = mkstemp(output);
  ASSERT_GE(fd, 0);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fd, STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, fd, STDERR_FILENO);
  char self[] = "/proc/self/exe";
  std::string flag = option;
  char* argv[] = {self, flag.data(), nullptr};
  pid_t child = 0;
  const int spawned = posix_spawn(&child, self, &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  close(fd);
  ASSERT_EQ(spawned, 0);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  std::ifstream in(output);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::remove(output);
  ASSERT_TRUE(WIFEXITED(status)) << "signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0) << "\n" << text;
  EXPECT_EQ(WEXITSTATUS(status), 0) << text;
  EXPECT_EQ(text.find("Sanitizer"), std::string::npos) << text;
  EXPECT_EQ(text.find("runtime error"), std::string::npos) << text;
  EXPECT_NE(text.find("QXR: Initializing application...\n"), std::string::npos) << text;
}

TEST(VST3HostExit, ObjectsReleasedAfterTheModulesStatics) { expectCleanChildExit(kExitChildOption); }

TEST(VST3HostEditorExit, ViewAttachedAtExit) {
  ZEL_REQUIRE_DISPLAY();
  expectCleanChildExit(kExitChildAttachedOption);
}

} // namespace
} // namespace host
