/*
 * Calls a tool's body and maps the outcome to an exit status: 0 on return, 1 on an exception.
 */
#include "common/ToolMain.h"

#include <exception>
#include <iostream>

namespace zel::tools {

int runTool(const char* program, void (*body)(int argc, char** argv), int argc, char** argv) {
  try {
    body(argc, argv);
    return 0;
  } catch (const std::exception& error) {
    std::cerr << program << ": " << error.what() << '\n';
    return 1;
  }
}

} // namespace zel::tools
