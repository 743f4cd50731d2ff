#pragma once

#include <stdexcept>

namespace zel::tools {

// The one error the build-time tools raise: the message says what is wrong
// with the input and where; the programs print it and exit with status 1.
class ToolError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

} // namespace zel::tools
