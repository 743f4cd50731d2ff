#pragma once
// The lines of an error as UTF-8, for comparing in tests; the error is deleted.

#include <string>
#include <vector>

#include "Core/CError.h"

namespace zel::test {

// Every line of the error as UTF-8; the error is deleted. Empty for null.
inline std::vector<std::string> takeLines(CError* error) {
  std::vector<std::string> lines;
  if (!error) return lines;
  for (const CString* line : error->lines) lines.emplace_back(reinterpret_cast<const char*>(line->toUTF8().getData()));
  delete error;
  return lines;
}

// The message line of the error, which is deleted; "" for null.
inline std::string takeMessage(CError* error) {
  const auto lines = takeLines(error);
  return lines.empty() ? std::string() : lines.front();
}

}  // namespace zel::test
