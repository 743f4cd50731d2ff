// Reads arbitrary bytes as a text file: the first byte picks the encoding,
// whether comments count, and a script of token reads; the rest is the file.
// Checks that every read ends, that no character comes from outside the
// file's bytes, and that positions only move forward by lines.

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "Core/CError.h"
#include "Core/CFileReader.h"
#include "Core/CTextReader.h"

using namespace zel;

namespace {

void check(bool condition) {
  if (!condition) std::abort();
}

// One file per process, rewritten for every input.
const char* filePath() {
  static char path[64];
  if (!path[0]) std::snprintf(path, sizeof path, "/tmp/zel-textreader-fuzz-%d.txt", int(getpid()));
  return path;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2 || size > 1 << 16) return 0;
  const uint8_t mode = data[0];
  const uint8_t script = data[1];
  FILE* out = std::fopen(filePath(), "wb");
  if (!out) return 0;
  std::fwrite(data + 2, 1, size - 2, out);
  std::fclose(out);

  CFileReader file;
  check(file.open(CString(filePath()), false) == nullptr);
  // The open file stays readable; nothing is left in /tmp when the run ends.
  unlink(filePath());
  CTextReader reader;
  check(reader.open(file, mode & 4, mode & 3) == nullptr);
  if (mode & 8) reader.swallowNextLineFeed = reader.lineFeedsAreBlank = false;

  // Each step reads at least one character unless the text ended, so the
  // number of steps is bounded by the characters in the file.
  uint32_t lastLine = 1;
  for (size_t step = 0; step < size * 4 + 8; ++step) {
    CString token;
    CTextReader::CPosition start;
    CError* e = nullptr;
    uint32_t c = 1;
    switch ((script >> (step % 4 * 2)) & 3) {
      case 0: e = reader.parseId(token, &start, '-', '.'); break;
      case 1: e = reader.parseStr(token, &start, mode & 16); break;
      case 2: e = reader.parseWord(token, &start); break;
      default: break;
    }
    if (!e) e = reader.readChar(c);
    check(reader.getLine() >= lastLine);
    lastLine = reader.getLine();
    check(token.getLength() <= int32_t(size));
    if (e) {
      delete e;
      break;
    }
    if (c == 0) {
      check(reader.fetchChar() == 0);
      break;
    }
  }
  return 0;
}
