#pragma once

namespace zel::tools {

// Runs a tool program's body: prints "<program>: <message>" for any exception
// (ToolError above all) and returns the exit status.
int runTool(const char* program, void (*body)(int argc, char** argv), int argc, char** argv);

} // namespace zel::tools
