#pragma once
// The desktop's file dialog on Linux: an external chooser program, zenity,
// else kdialog, found through PATH and started without a shell
// (CChildProcess). Its answer, the chosen paths one a line, is read while the
// main loop runs, so the host's thread never waits for the user. A save asks
// before it replaces an existing file (zenity --confirm-overwrite; kdialog's
// save dialog asks by itself).
//
// The X11 backend's runFileDialog is this; the headless backend answers from
// canned answers instead.
//
// Everything runs on the [main thread].

#include <string>
#include <vector>

#include "Platform/CWindowSystem.h"

namespace zel {

class CFileChooser {
public:
    // Shows the dialog; done runs later on the main thread with the answer,
    // never inside this call. No chooser installed, a chooser that fails or
    // one that cannot be started: a failing status with the reason.
    static void run(const CFileChooserRequest& request, CFileDialogDone done);

    // The argument vectors of each chooser for request, starting in folder
    // (absolute).
    static std::vector<std::string> zenityArguments(const CFileChooserRequest& request, const std::string& folder);
    static std::vector<std::string> kdialogArguments(const CFileChooserRequest& request, const std::string& folder);
    // Where a dialog starts: request.folder when it is absolute, else the
    // home folder, else "/"; ends in '/'.
    static std::string startFolder(const CFileChooserRequest& request);
};

} // namespace zel
