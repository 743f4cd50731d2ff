#include "Core/CTextWriter.h"

#include "Core/CFileBase.h"

namespace zel {

CTextWriter::CTextWriter() : lineBreak("\n") {}

CTextWriter::~CTextWriter() {
  if (CError* e = flush()) {
    printError(e);
    delete e;
  }
}

CError* CTextWriter::open(const CString& path) {
  CError* e = flush();
  if (!e) e = file.open(path, false);
  if (!e) e = buffer.open(&file);
  return e ? ZEL_PASS_ERROR(e, g_emptyString) : nullptr;
}

CError* CTextWriter::openInherited(CFileBase& source) {
  CError* e = flush();
  if (!e) e = file.inherit(source);
  if (!e) e = buffer.open(&file);
  return e ? ZEL_PASS_ERROR(e, g_emptyString) : nullptr;
}

CError* CTextWriter::writeText(const CString& text, bool withLineBreak) {
  CError* e = text.isWide() ? buffer.writeText(text.getWideText(), false) : buffer.writeText(text.getText(), false);
  if (!e && withLineBreak) e = buffer.writeText(lineBreak.getText(), false);
  return e ? ZEL_PASS_ERROR(e, g_emptyString) : nullptr;
}

CError* CTextWriter::flush() {
  if (CError* e = buffer.flush()) return ZEL_PASS_ERROR(e, g_emptyString);
  return nullptr;
}

CError* CTextWriter::sync() {
  CError* e = buffer.flush();
  if (!e) e = file.flush();
  return e ? ZEL_PASS_ERROR(e, g_emptyString) : nullptr;
}

CError* CTextWriter::close(bool truncate) {
  CError* e = buffer.flush();
  if (!e && truncate) e = file.truncate();
  if (!e) e = file.close();
  return e ? ZEL_PASS_ERROR(e, g_emptyString) : nullptr;
}

} // namespace zel
