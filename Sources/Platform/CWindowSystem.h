#pragma once
// The window system: windows, the pointer and cursor, the screens, a nested
// event pump and file dialogs, behind one process-wide object that is
// installed like the main loop. The framework calls nothing else of the
// desktop. Geometry is in screen points, origin at the top left of the main
// screen, y growing downwards. A failure is a code with a reason text, which
// the framework turns into its own error.
//
// Timers, deferred calls and thread hops are not here: they are the main
// loop's (CMainLoop).
//
// Backends: CHeadlessWindowSystem (memory windows, scripted input; every
// test installs it, and it is the default until a desktop backend is
// installed); the X11 one.
//
// Everything runs on the [main thread] unless a member says otherwise.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Platform/CMainLoop.h"
#include "Platform/CNativeWindow.h"
#include "Platform/CRawInput.h"

namespace zel {

class CRawInputSink;

// The outcome of a call that can fail: code 0 is success.
struct CWindowStatus {
    int32_t code = 0;
    std::string reason;
    bool ok() const { return code == 0; }
};

// Failure codes.
inline constexpr int32_t kWindowBadSize = 1;     // a side of 0 or less, or above kMaxWindowSide
inline constexpr int32_t kWindowNoParent = 2;    // embedding without a parent window
inline constexpr int32_t kWindowNoSink = 3;      // a window without a sink
inline constexpr int32_t kWindowSystemError = 4; // the desktop refused

// The largest window side in points a window system accepts.
inline constexpr double kMaxWindowSide = 16384;

// One screen: its whole frame and the part left to windows (without menu
// bars and docks), in points, and its backing scale.
struct CScreenInfo {
    CScreenRect frame;
    CScreenRect visibleFrame;
    double backingScale = 1.0;
};

// The pointer and the keys and buttons held, as the window system knows
// them now.
struct CDeviceState {
    CScreenPoint pointer;
    uint32_t buttons = 0; // kButton*Bit
    bool shift = false;
    bool control = false;
    bool alt = false;
};

enum class CFileDialogMode : uint8_t { open, save, folder };

// One file type a dialog offers, e.g. {"cpf", "Preset"}.
struct CFileDialogFilter {
    std::string extension; // without the dot
    std::string description;
};

struct CFileChooserRequest {
    CFileDialogMode mode = CFileDialogMode::open;
    std::string title;
    std::string folder;   // where it starts; empty: the system's choice
    std::string fileName; // save: the proposed name
    bool multiple = false; // open: more than one file may be chosen
    // The file types offered, in order; empty: every file.
    std::vector<CFileDialogFilter> filters;
};

// The user's answer: accepted false is a cancel (paths empty then); a
// failing status says the dialog could not be shown at all.
struct CFileDialogAnswer {
    bool accepted = false;
    std::vector<std::string> paths;
    CWindowStatus status;
};

using CFileDialogDone = std::function<void(CFileDialogAnswer answer)>;

class CWindowSystem {
public:
    virtual ~CWindowSystem() = default;

    // [any thread] The installed window system; without one a headless one
    // made on first use.
    static CWindowSystem& get();
    // [main thread] Makes system the process-wide one (null: back to the
    // default); returns the previously installed one or null.
    static CWindowSystem* install(CWindowSystem* system);
    // [any thread] The refusal of a window without a sink or of a size
    // outside 1 to kMaxWindowSide points a side; success otherwise.
    static CWindowStatus checkNewWindow(double width, double height, const CRawInputSink* sink);
    // [any thread] scale when finite and positive, 1 otherwise.
    static double usableScale(double scale);

    // A content view of size points inside the host's window parent (an
    // opaque handle of the host's window system). Null and status set on
    // failure.
    virtual std::unique_ptr<CNativeWindow> createEmbedded(uint64_t parent, double width, double height,
                                                          CRawInputSink* sink, CWindowStatus& status) = 0;
    // A top-level window whose content lies at frame; a child window is kept
    // above owner (which may be null for the other kinds) and moves with it.
    virtual std::unique_ptr<CNativeWindow> createTopLevel(const CScreenRect& frame, CWindowKind kind,
                                                          CNativeWindow* owner, CRawInputSink* sink,
                                                          CWindowStatus& status) = 0;

    // The pointer on the screen.
    virtual CScreenPoint pointerPosition() const = 0;
    // Moves the pointer; no input is delivered for the move.
    virtual void warpPointer(const CScreenPoint& to) = 0;
    virtual CDeviceState deviceState() const = 0;
    // Hides or shows the cursor over every window of the process.
    virtual void setCursorHidden(bool hidden) = 0;

    // Every screen, the main screen first.
    virtual std::vector<CScreenInfo> screens() const = 0;
    // The main screen's frame.
    virtual CScreenRect mainDisplayBounds() const = 0;
    // The visible frame of the first screen whose frame holds p; false when
    // none does.
    bool visibleFrameAt(const CScreenPoint& p, CScreenRect& out) const;

    // Delivers at most one pending input to its window's sink, waiting up to
    // maxWait for one; true when one was delivered.
    virtual bool pumpEvents(CMainLoop::Duration maxWait) = 0;
    // Ends a stand-alone editor's process loop; a plug-in never calls it.
    virtual void terminate() = 0;

    // Driving from a host's run loop, which watches the descriptor and
    // calls dispatchPending when it can be read and after every main-loop
    // pass. The descriptor of the connection to the display server, -1
    // while there is none (always, headless).
    virtual int eventDescriptor() const { return -1; }
    // One pass: handles every pending event, delivers the gathered exposes
    // and sends what is buffered to the server.
    virtual void dispatchPending() {}
    // The last editor has closed and its descriptor is no longer watched:
    // the connection to the display server ends unless a window still uses
    // it (the next window opens a new one).
    virtual void closeIdleConnection() {}

    // Shows a file dialog; done runs later on the main thread with the
    // answer, never inside this call.
    virtual void runFileDialog(const CFileChooserRequest& request, CFileDialogDone done) = 0;

    // Opens a web or mail address with the user's programs: xdg-open, found
    // through PATH and started without a shell, the address its one
    // argument. Only http:, https: and mailto: addresses with no control
    // characters are opened. Fails for a refused address or a start that
    // failed; a failure of xdg-open itself comes later and is a notice.
    // Every backend, the headless one too, opens through xdg-open.
    virtual CWindowStatus openUrl(const std::string& url);
    // Whether openUrl accepts the address.
    static bool isOpenableUrl(const std::string& url);
};

} // namespace zel
