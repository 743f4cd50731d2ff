#pragma once
// The child run of the test host that releases its plug-in objects from an
// exit handler (VST3HostExit.cpp).

namespace host {

// The options that make the test host run as that child: the view made
// only, or attached to a window of the host's on the display and painted.
inline constexpr const char* kExitChildOption = "--exit-child";
inline constexpr const char* kExitChildAttachedOption = "--exit-child-attached";

// Opens the module, makes an instance, its controller and a view (attached
// when attach says so) and returns; the objects are released after exit
// began, the view removed first. 0 when all were made.
int runExitChild(bool attach);

} // namespace host
