#pragma once
// Errors are returned, never thrown: a fallible operation returns a CError
// pointer, null on success. An error is its lines: the message first, then one
// location line per code level that passed it on. Whoever receives a non-null
// error owns it and passes it up, prints it, turns it into text or deletes it
// (plain `delete`; the block goes back to the pools).
//
// Messages are written "@zelstr_<Class>_<method>_<Name> <text>": the id up to
// the first blank names the message in the source and never reaches the lines;
// the text may hold "%1".."%5" for the arguments and "%%" for '%'.
//
// Everything here runs on [any thread]: an error belongs to one owner at a time.

#include <cstdint>

#include "Core/CCheckedObject.h"
#include "Core/CString.h"
#include "Core/CStringArray.h"

namespace zel {

class CError : public CCheckedObject {
public:
  CStringArray lines;
};

// Creates an error (inner null) or extends `inner`, which is returned. A
// non-empty message adds the message line; an empty one adds an empty line
// only to a new error, so that the first line is always the message. Then the
// location line: "path( line )", or "path( line ) // context" with a context.
// Never returns null.
[[nodiscard]] CError* makeError(CError* inner, const CString& sourcePath, int32_t line, const CString& context,
                  const CString& message, const CString& a1 = g_emptyString,
                  const CString& a2 = g_emptyString, const CString& a3 = g_emptyString,
                  const CString& a4 = g_emptyString, const CString& a5 = g_emptyString);

// Raises (inner null) or extends an error at the calling line:
//   return ZEL_ERROR(nullptr, g_emptyString, "@zelstr_CFoo_read_EOF End at %1.", CString::fromInt(pos));
// context is the object's full name in object code, else g_emptyString; up to
// five CString arguments follow the message.
#define ZEL_ERROR(inner, context, ...) ::zel::makeError((inner), __FILE__, __LINE__, (context), __VA_ARGS__)
// Passes a callee's error up with this line's location only:
//   if (CError* e = load()) return ZEL_PASS_ERROR(e, getFullName());
#define ZEL_PASS_ERROR(error, context) \
  ::zel::makeError((error), __FILE__, __LINE__, (context), ::zel::g_emptyString)

// False for a null error (out becomes empty). Otherwise out becomes the first
// line, or with allLines every line, each followed by '\n'; the error is
// deleted.
bool takeErrorText(CError* error, CString& out, bool allLines);
// Every line followed by '\n'; the error stays with the caller.
CString errorText(const CError* error);
// Writes every line (8-bit, cut to 1,023 bytes) to the log through
// consoleWrite. The error stays with the caller; null writes nothing.
void printError(const CError* error);
// printError, then deletes the error: how a caller that cannot pass it on drops it.
void dropError(CError* error);
// Writes a line feed, then every line as UTF-8, to the standard output.
void printErrorToStdout(const CError* error);

} // namespace zel
