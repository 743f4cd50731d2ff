#include "Core/CError.h"

#include <cstdio>

#include "Core/CByteBuffer.h"
#include "Core/CConsole.h"

namespace zel {

namespace {

// The message text: all of it, or what follows the id ("@..." up to the
// first blank).
CString messageTemplate(const CString& message) {
  if (message.charAt(0) == '@') {
    const int32_t blank = message.find(CString(" "));
    if (blank >= 0) return message.mid(blank + 1);
  }
  return message;
}

} // namespace

CError* makeError(CError* inner, const CString& sourcePath, int32_t line, const CString& context,
                  const CString& message, const CString& a1, const CString& a2, const CString& a3,
                  const CString& a4, const CString& a5) {
  CError* error = inner ? inner : new CError;
  if (!message.isEmpty()) {
    const CString* args[5] = {&a1, &a2, &a3, &a4, &a5};
    error->lines.add(CString::formatArgs(messageTemplate(message), args, 5));
  } else if (error->lines.count == 0) {
    error->lines.addEmpty();
  }
  CString* location = error->lines.add(sourcePath);
  location->append("( ");
  location->append(CString::fromInt(line));
  if (context.isEmpty()) {
    location->append(" )");
  } else {
    location->append(" ) // ");
    location->append(context);
  }
  return error;
}

bool takeErrorText(CError* error, CString& out, bool allLines) {
  out.assign(g_emptyString);
  if (!error) return false;
  const int32_t n = allLines ? error->lines.count : (error->lines.count > 0 ? 1 : 0);
  for (int32_t i = 0; i < n; ++i) {
    out.append(*error->lines[i]);
    out.appendChar('\n');
  }
  delete error;
  return true;
}

CString errorText(const CError* error) {
  CString text;
  if (!error) return text;
  for (const CString* line : error->lines) {
    text.append(*line);
    text.appendChar('\n');
  }
  return text;
}

void printError(const CError* error) {
  if (!error) return;
  char buffer[1024];
  for (const CString* line : error->lines) {
    if (line->isWide())
      std::snprintf(buffer, sizeof buffer, "%s", line->narrowCopy().getText());
    else
      std::snprintf(buffer, sizeof buffer, "%s", line->getText());
    consoleWrite(buffer, true);
  }
}

void dropError(CError* error) {
  printError(error);
  delete error;
}

void printErrorToStdout(const CError* error) {
  if (!error) return;
  std::puts("");
  for (const CString* line : error->lines) {
    CByteBuffer utf8 = line->toUTF8();
    std::puts(reinterpret_cast<const char*>(utf8.getData()));
  }
}

} // namespace zel
