/*
 * Turns a file dialog request into command lines for zenity and kdialog, starts the first one that
 * can run, and turns its exit status and output into an answer. The request's start folder is
 * settled once and shared by both command lines. The child's callback parses the result when the
 * program ends; a failure to start is posted to the main loop instead, so the caller's callback
 * runs later on either route.
 */
#include "Platform/CFileChooser.h"

#include <cerrno>
#include <cstdlib>
#include <memory>

#include "Platform/CChildProcess.h"

namespace zel {

namespace {

std::string titleOf(const CFileChooserRequest& request)
{
    if (!request.title.empty())
        return request.title;
    switch (request.mode) {
    case CFileDialogMode::save:
        return "Save";
    case CFileDialogMode::folder:
        return "Choose a Folder";
    default:
        return "Open";
    }
}

// The chooser's answer: exit 0 with paths, one a line; 1 is a cancel.
CFileDialogAnswer answerOf(const std::string& program, const CChildProcess::CResult& result)
{
    CFileDialogAnswer answer;
    // A cancel is not an error: the answer goes back without paths and with its status untouched.
    if (result.exited && result.code == 1)
        return answer;
    // A host that reaps every child takes the status: the output, complete
    // once the pipe closed, is the answer (none for a cancel).
    const bool succeeded = (result.exited && result.code == 0) || !result.statusKnown;
    // Cut output is refused even after a successful exit, since the list could lack paths or end
    // in the middle of one.
    if (!succeeded || result.outputCut) {
        answer.status = {kWindowSystemError,
                         result.outputCut ? "the file chooser " + program + " answered with too much text"
                         : result.exited  ? "the file chooser " + program + " failed (exit status " +
                                               std::to_string(result.code) + ")"
                                          : "the file chooser " + program + " ended without an answer"};
        return answer;
    }
    size_t start = 0;
    // Empty lines are skipped and a last line without a newline still counts: "/a\n\n/b" gives
    // "/a" and "/b". After that last line end is 6, the text's size, so start becomes 7 and the
    // loop stops.
    while (start < result.output.size()) {
        size_t end = result.output.find('\n', start);
        if (end == std::string::npos)
            end = result.output.size();
        if (end > start)
            answer.paths.push_back(result.output.substr(start, end - start));
        start = end + 1;
    }
    // Success without any path counts as not accepted, which also covers a cancel whose exit
    // status is unknown.
    answer.accepted = !answer.paths.empty();
    return answer;
}

void post(CFileDialogDone done, CFileDialogAnswer answer)
{
    CMainLoop::get().post([done = std::move(done), answer = std::move(answer)]() mutable { done(std::move(answer)); });
}

} // namespace

std::string CFileChooser::startFolder(const CFileChooserRequest& request)
{
    std::string folder = request.folder;
    if (folder.empty() || folder[0] != '/') {
        const char* home = std::getenv("HOME");
        folder = home && home[0] == '/' ? home : "/";
    }
    // The folder is absolute by now and so never empty, as back() needs. The closing '/' lets
    // callers append a file name directly.
    if (folder.back() != '/')
        folder += '/';
    return folder;
}

std::vector<std::string> CFileChooser::zenityArguments(const CFileChooserRequest& request, const std::string& folder)
{
    std::vector<std::string> args{"zenity", "--file-selection", "--title=" + titleOf(request)};
    switch (request.mode) {
    case CFileDialogMode::folder:
        args.push_back("--directory");
        break;
    case CFileDialogMode::save:
        args.push_back("--save");
        args.push_back("--confirm-overwrite");
        break;
    case CFileDialogMode::open:
        if (request.multiple) {
            args.push_back("--multiple");
            // One path a line is what answerOf splits on.
            args.push_back("--separator=\n");
        }
        break;
    }
    // Only a save proposes a file name; in the other modes the value ends in '/' and names just
    // the folder.
    args.push_back("--filename=" + folder + (request.mode == CFileDialogMode::save ? request.fileName : ""));
    if (request.mode != CFileDialogMode::folder)
        for (const CFileDialogFilter& filter : request.filters)
            args.push_back("--file-filter=" + (filter.description.empty() ? filter.extension : filter.description) +
                           " | *." + filter.extension);
    return args;
}

std::vector<std::string> CFileChooser::kdialogArguments(const CFileChooserRequest& request, const std::string& folder)
{
    std::vector<std::string> args{"kdialog", "--title", titleOf(request)};
    std::string filters;
    for (const CFileDialogFilter& filter : request.filters) {
        // All filters share one argument, joined by newlines with the pattern before the label, as
        // in "*.wav|Audio". No newline goes before the first.
        if (!filters.empty())
            filters += '\n';
        filters += "*." + filter.extension + "|" +
                   (filter.description.empty() ? filter.extension : filter.description);
    }
    switch (request.mode) {
    case CFileDialogMode::folder:
        args.push_back("--getexistingdirectory");
        args.push_back(folder);
        // Leaves early because neither the filters nor the multiple-selection options apply to a
        // folder.
        return args;
    case CFileDialogMode::save:
        args.push_back("--getsavefilename");
        args.push_back(folder + request.fileName);
        break;
    case CFileDialogMode::open:
        args.push_back("--getopenfilename");
        args.push_back(folder);
        break;
    }
    if (!filters.empty())
        args.push_back(filters);
    if (request.mode == CFileDialogMode::open && request.multiple) {
        args.push_back("--multiple");
        // Puts each chosen path on its own line, as answerOf expects.
        args.push_back("--separate-output");
    }
    return args;
}

void CFileChooser::run(const CFileChooserRequest& request, CFileDialogDone done)
{
    const std::string folder = startFolder(request);
    // Shared because a failed start must not use up the callback: the next program's lambda or the
    // error post still needs it.
    auto shared = std::make_shared<CFileDialogDone>(std::move(done));
    for (auto argv : {zenityArguments(request, folder), kdialogArguments(request, folder)}) {
        const std::string program = argv[0];
        std::string reason;
        int error = 0;
        auto child = CChildProcess::start(
            argv, true, [shared, program](const CChildProcess::CResult& result) { (*shared)(answerOf(program, result)); },
            reason, &error);
        if (child)
            return;
        // Not installed (or not runnable): the next one. Anything else is
        // this chooser's failure.
        if (error != ENOENT && error != EACCES) {
            CFileDialogAnswer answer;
            answer.status = {kWindowSystemError, reason};
            post(std::move(*shared), std::move(answer));
            return;
        }
    }
    // Reached only when both programs were missing or not executable.
    CFileDialogAnswer answer;
    answer.status = {kWindowSystemError, "no file chooser is installed: install zenity or kdialog"};
    post(std::move(*shared), std::move(answer));
}

} // namespace zel
