#pragma once
// TEMPORARY stand-in until the real error class lands on main.
#include "Core/CStringArray.h"
namespace zel {
class CError : public CCheckedObject {
public:
  CStringArray lines;
};
CError* makeError(CError* inner, const CString& sourcePath, int32_t line, const CString& context,
                  const CString& message, const CString& a1 = g_emptyString, const CString& a2 = g_emptyString,
                  const CString& a3 = g_emptyString, const CString& a4 = g_emptyString,
                  const CString& a5 = g_emptyString);
void printError(const CError* error);
#define ZEL_ERROR(inner, context, ...) ::zel::makeError((inner), __FILE__, __LINE__, (context), __VA_ARGS__)
#define ZEL_PASS_ERROR(error, context) ::zel::makeError((error), __FILE__, __LINE__, (context), ::zel::g_emptyString)
} // namespace zel
