// The plug-in library's main unit: process start-up when the host loads the
// library, shut-down when it unloads it. Built into the module only, never
// into zel_product, so that nothing else starts the process by linking it.

#include "Core/Application.h"
#include "Core/CConsoleStdErr.h"
#include "Core/CObject.h"
#include "Platform/CNotices.h"
#include "Platform/CKeptStatic.h"
#include "Platform/X11/CX11WindowSystem.h"
#include "ProductCreatorTables.h"
#include "ProductResourceTables.h"

namespace zel {
namespace {

// The plug-in's messages, the console's and the notices, go to standard
// error with the product's name. The console is never destroyed: lines may
// come until the last static of the library is gone, and it holds no
// resource.
union CConsoleStorage {
  constexpr CConsoleStorage() : console() {}
  ~CConsoleStorage() {}
  CConsoleStdErr console;
};
constinit CConsoleStorage s_consoleStorage;

// Attached before any other static of the library is made, so that no line
// of the library's is lost; the console holds them until start-up has read
// the product's name. At the library's end what is owed is written; a host
// that still holds objects may log from its exit handler, so the console
// stays attached then.
struct CConsoleLink {
  CConsoleLink() {
    g_consoleSink = &s_consoleStorage.console;
    CNotices::setSink([](std::string_view line) { s_consoleStorage.console.writeUTF8(line.data(), line.size()); });
  }
  ~CConsoleLink() {
    s_consoleStorage.console.flush();
    if (!CProcessHold::isHeld()) g_consoleSink = nullptr;
  }
};
__attribute__((init_priority(101))) CConsoleLink s_consoleLink;

// After start-up: the product's name from its data, else its code.
struct CConsoleStart {
  CConsoleStart() {
    CObject* project = g_sharedRoot ? g_sharedRoot->findObject(CString("project")) : nullptr;
    const CString name = project ? project->getAttrString("app-name").narrowCopy() : CString();
    s_consoleStorage.console.start(name.isEmpty() ? "QXR" : name.getText());
  }
};

// The product's tables must be chosen before start-up registers them.
struct CProductTables {
  CProductTables() {
    useProductCreatorTables();
    useProductResourceTables();
  }
};

// The editor's windows are X11 windows on the host's display (the tests,
// which never link this unit, keep the headless window system). The
// connection opens with the first window; without a display the editor's
// attach fails with the reason logged. An editor a host still holds at the
// library's end keeps the system (the host may close it from its own exit
// handler).
struct CDesktop {
  CDesktop() { CWindowSystem::install(&system.get()); }
  ~CDesktop() {
    if (!CProcessHold::isHeld()) CWindowSystem::install(nullptr);
  }
  CKeptStatic<CX11WindowSystem> system;
};

// Constructed in this order, destroyed in the reverse.
const CProductTables s_tables;
const CProcessLifetime s_lifetime;
const CConsoleStart s_consoleStart;
CDesktop s_desktop;

} // namespace
} // namespace zel
