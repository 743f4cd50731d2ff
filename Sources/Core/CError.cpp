#include "Core/CError.h"
#include <cstdio>
namespace zel {
CError* makeError(CError* e, const CString& path, int32_t line, const CString& context, const CString& m,
                  const CString& a1, const CString& a2, const CString& a3, const CString& a4, const CString& a5) {
  if (!e) e = new CError;
  if (m.isEmpty()) {
    if (e->lines.count == 0) e->lines.addEmpty();
  } else {
    const CString* args[5] = {&a1, &a2, &a3, &a4, &a5};
    int32_t blank = m.find(CString(" "));
    CString tmpl = m.charAt(0) == '@' && blank >= 0 ? m.mid(blank + 1) : m;
    e->lines.add(CString::formatArgs(tmpl, args, 5));
  }
  CString loc = path + "( " + CString::fromInt(line);
  loc += context.isEmpty() ? CString(" )") : " ) // " + context;
  e->lines.add(loc);
  return e;
}
void printError(const CError* e) {
  for (int32_t i = 0; i < e->lines.count; ++i) fprintf(stderr, "%s\n", e->lines[i]->narrowCopy().getText());
}
} // namespace zel
