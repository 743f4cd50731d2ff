#pragma once
// The child run of the test host that releases its plug-in objects from an
// exit handler (VST3HostExit.cpp).

namespace host {

// The option that makes the test host run as that child.
inline constexpr const char* kExitChildOption = "--exit-child";

// Opens the module, makes an instance, its controller and a view and
// returns; the objects are released after exit began. 0 when all were made.
int runExitChild();

} // namespace host
