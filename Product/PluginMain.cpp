// The plug-in library's main unit: process start-up when the host loads the
// library, shut-down when it unloads it. Built into the module only, never
// into zel_product, so that nothing else starts the process by linking it.

#include "Core/Application.h"
#include "Platform/CKeptStatic.h"
#include "Platform/X11/CX11WindowSystem.h"
#include "ProductCreatorTables.h"
#include "ProductResourceTables.h"

namespace zel {
namespace {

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
CDesktop s_desktop;

} // namespace
} // namespace zel
