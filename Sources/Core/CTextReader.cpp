#include "Core/CTextReader.h"

#include <cstring>

#include "Core/CFileReader.h"

namespace zel {

namespace {

constexpr uint32_t kTab = 9;
constexpr uint32_t kLineFeed = 10;
constexpr uint32_t kReturn = 13;

bool isDigit(uint32_t c) { return c >= '0' && c <= '9'; }
bool isLetter(uint32_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

int32_t hexDigit(uint32_t c) {
  if (isDigit(c)) return int32_t(c - '0');
  if (c >= 'a' && c <= 'f') return int32_t(c - 'a' + 10);
  if (c >= 'A' && c <= 'F') return int32_t(c - 'A' + 10);
  return -1;
}

CString decimal(uint32_t value) { return CString::fromInt64(int64_t(value)); }

} // namespace

CError* CTextReader::errorAt(const char* message, const CPosition& at) const {
  return ZEL_ERROR(nullptr, g_emptyString, message, *at.fileName, decimal(at.line), decimal(at.pos));
}

CError* CTextReader::open(CFileReader& reader, bool noCommentsFlag, uint32_t encoding) {
  data.setSize(0);
  cursor = nullptr;
  remaining = 0;
  pushback.count = 0;
  fileName = reader.getPath();
  noComments = noCommentsFlag;
  switch (encoding) {
    case kUTF8: charSource = &CTextReader::fromUTF8; break;
    case kUTF32: charSource = &CTextReader::fromUTF32; break;
    case kLatin1: charSource = &CTextReader::fromLatin1; break;
    default: charSource = &CTextReader::fromUTF16; break;
  }
  uint32_t size = 0;
  CError* e = reader.setPosition(0);
  if (!e) e = reader.getSizeInt(size);
  if (!e) {
    data.allocate(size);
    e = reader.read(data.getData(), int32_t(size));
  }
  if (e) {
    data.setSize(0);
    return ZEL_PASS_ERROR(e, g_emptyString);
  }
  cursor = data.getData();
  remaining = int32_t(size);
  atLineStart = true;
  line = 1;
  pos = 0;
  newlinePending = false;
  afterNewline = true;
  currentAfterNewline = true;
  inSpecialComment = false;
  escaped = false;
  setLineFeedFlags(true);
  return nullptr;
}

// --- character sources -------------------------------------------------------

uint32_t CTextReader::endAt(uint32_t c) {
  if (c == 0) remaining = 0;
  return c;
}

uint32_t CTextReader::fromUTF8() {
  while (remaining > 0) {
    const uint32_t b = cursor[0];
    int32_t n;
    uint32_t c;
    if (b < 0x80) {
      n = 1;
      c = b;
    } else if ((b & 0xE0) == 0xC0) {
      n = 2;
      c = b & 0x1F;
    } else if ((b & 0xF0) == 0xE0) {
      n = 3;
      c = b & 0x0F;
    } else if ((b & 0xF8) == 0xF0) {
      n = 4;
      c = b & 0x07;
    } else {
      // A stray continuation byte or 0xF8 to 0xFF: decoding starts again at
      // the next byte.
      ++cursor;
      --remaining;
      continue;
    }
    // A sequence cut off by the end of the data ends the text.
    if (remaining < n) return 0;
    for (int32_t i = 1; i < n; ++i) c = (c << 6) | (cursor[i] & 0x3F);
    cursor += n;
    remaining -= n;
    return endAt(c);
  }
  return 0;
}

uint32_t CTextReader::fromUTF16() {
  if (remaining < 2) return 0;
  uint16_t unit;
  std::memcpy(&unit, cursor, 2);
  cursor += 2;
  remaining -= 2;
  return endAt(unit);
}

uint32_t CTextReader::fromUTF32() {
  if (remaining < 4) return 0;
  uint32_t unit;
  std::memcpy(&unit, cursor, 4);
  cursor += 4;
  remaining -= 4;
  return endAt(unit);
}

uint32_t CTextReader::fromLatin1() {
  if (remaining < 1) return 0;
  --remaining;
  return endAt(*cursor++);
}

// --- characters ----------------------------------------------------------------

void CTextReader::pushBack(uint32_t c) { pushback.add({c, line, pos, currentAfterNewline}); }

uint32_t CTextReader::fetchChar() {
  for (;;) {
    uint32_t c;
    if (pushback.count > 0) {
      const CPushed& back = pushback[--pushback.count];
      c = back.c;
      line = back.line;
      pos = back.pos;
      afterNewline = back.afterNewline;
    } else {
      c = (this->*charSource)();
      if (c == 0) return 0;
      if (newlinePending) {
        ++line;
        pos = 1;
        newlinePending = false;
      } else {
        ++pos;
      }
    }
    if (c == kReturn) continue;
    currentAfterNewline = afterNewline;
    if (c == kTab) {
      pos += (0u - pos) & 3;
      if (atLineStart) continue;
      return c;
    }
    if (c == kLineFeed) {
      newlinePending = true;
      afterNewline = true;
      atLineStart = true;
      const bool returned = !swallowNextLineFeed;
      swallowNextLineFeed = lineFeedsAreBlank;
      if (returned) return c;
      continue;
    }
    if (atLineStart && c == ' ') continue;
    atLineStart = false;
    afterNewline = false;
    return c;
  }
}

CError* CTextReader::readChar(uint32_t& out) {
  for (;;) {
    const uint32_t c = fetchChar();
    if (c == '/' && !noComments && !inSpecialComment) {
      const CPosition slash = here();
      const bool slashAfterNewline = currentAfterNewline;
      const bool blank = lineFeedsAreBlank;
      // Line feeds count inside comments.
      setLineFeedFlags(false);
      const uint32_t c2 = fetchChar();
      if (c2 == '*') {
        if (CError* e = skipCommentBlock(slash)) return ZEL_PASS_ERROR(e, g_emptyString);
        setLineFeedFlags(blank);
        continue;
      }
      if (c2 == '/') {
        uint32_t c3 = fetchChar();
        if (c3 == '$') {
          inSpecialComment = true;
          CError* e = handleSpecialComment();
          inSpecialComment = false;
          if (e) return ZEL_PASS_ERROR(e, g_emptyString);
        } else {
          while (c3 != kLineFeed && c3 != 0) c3 = fetchChar();
        }
        setLineFeedFlags(blank);
        continue;
      }
      setLineFeedFlags(blank);
      pushBack(c2);
      line = slash.line;
      pos = slash.pos;
      currentAfterNewline = slashAfterNewline;
      escaped = false;
      out = '/';
      return nullptr;
    }
    if (c != '\\') {
      escaped = false;
      out = c;
      return nullptr;
    }
    const CPosition backslash = here();
    const bool blank = lineFeedsAreBlank;
    setLineFeedFlags(false);
    const uint32_t e = fetchChar();
    setLineFeedFlags(blank);
    escaped = true;
    switch (e) {
      case 'b': out = 8; return nullptr;
      case 'n': out = kLineFeed; return nullptr;
      case 'r': out = kReturn; return nullptr;
      case 't': out = kTab; return nullptr;
      case 'u':
      case 'U':
      case 'x':
        if (CError* error = readHex(e == 'u' ? 4 : e == 'U' ? 8 : -1, out, backslash))
          return ZEL_PASS_ERROR(error, g_emptyString);
        return nullptr;
      case ' ':
      case kTab:
        // The rest of the line is blank: its line feed is dropped.
        swallowNextLineFeed = true;
        continue;
      case kLineFeed:
        // The line feed is consumed right here; the next one stays.
        continue;
      case 0:
        return errorAt("@zelstr_CTextReader_readChar_PrematureEOF Premature end of file (file '%1', line %2, pos %3).",
                       backslash);
      default: out = e; return nullptr;
    }
  }
}

CError* CTextReader::skipCommentBlock(const CPosition& at) {
  uint32_t c = fetchChar();
  for (;;) {
    if (c == 0)
      return errorAt("@zelstr_CTextReader_skipCommentBlock_UnfinishedComment Unfinished comment (file '%1', line "
                     "%2, pos %3).",
                     at);
    if (c != '*') {
      c = fetchChar();
      continue;
    }
    do c = fetchChar();
    while (c == '*');
    if (c == '/') {
      atLineStart = true;
      return nullptr;
    }
  }
}

CError* CTextReader::readHex(int32_t digits, uint32_t& out, const CPosition& at) {
  uint32_t value = 0;
  int32_t count = 0;
  bool tooLarge = false;
  for (;;) {
    const uint32_t c = fetchChar();
    const int32_t digit = hexDigit(c);
    if (digit >= 0) {
      value = value * 16 + uint32_t(digit);
      tooLarge = tooLarge || value > 0x10FFFF;
      if (++count == digits) break;
      continue;
    }
    if (digits > 0)
      return errorAt("@zelstr_CTextReader_readHex_InvalidHexValue Invalid hexadecimal value (file '%1', line %2, "
                     "pos %3).",
                     at);
    pushBack(c);
    if (count > 0) break;
    return errorAt("@zelstr_CTextReader_readHex_EmptyHexValue Empty hexadecimal value (file '%1', line %2, pos %3).",
                   at);
  }
  // 0 is the end of the text, and no character lies above 10FFFF.
  if (value == 0 || tooLarge)
    return errorAt("@zelstr_CTextReader_readHex_InvalidHexValue Invalid hexadecimal value (file '%1', line %2, pos "
                   "%3).",
                   at);
  out = value;
  return nullptr;
}

CError* CTextReader::handleSpecialComment() {
  for (uint32_t c = fetchChar(); c != kLineFeed && c != 0; c = fetchChar()) {
  }
  return nullptr;
}

// --- tokens ----------------------------------------------------------------------

CError* CTextReader::parseId(CString& out, CPosition* start, uint32_t extra1, uint32_t extra2) {
  out = g_emptyString;
  const bool blank = lineFeedsAreBlank;
  setLineFeedFlags(false);
  atLineStart = true;
  CPosition first;
  for (bool isFirst = true;; isFirst = false) {
    uint32_t c;
    if (CError* e = readChar(c)) return ZEL_PASS_ERROR(e, g_emptyString);
    if (isFirst) {
      first = here();
      if (start) *start = first;
    }
    if (isDigit(c)) {
      if (isFirst)
        return ZEL_ERROR(nullptr, g_emptyString,
                         "@zelstr_CTextReader_parseId_InvalidChar Invalid character '%1' encountered (file '%2', "
                         "line %3, pos %4).",
                         decimal(c), fileName, decimal(first.line), decimal(first.pos));
      out.appendCodePoint(c);
    } else if (isLetter(c) || c == '_' || (c != 0 && (c == extra1 || c == extra2))) {
      out.appendCodePoint(c);
    } else {
      if (isFirst)
        return errorAt("@zelstr_CTextReader_parseId_prematureEOF Premature end of file (file '%1', line %2, pos %3).",
                       first);
      // A line feed that acts as a blank ends the identifier with it.
      if (!(c == kLineFeed && blank)) pushBack(c);
      setLineFeedFlags(blank);
      return nullptr;
    }
  }
}

CError* CTextReader::parseStr(CString& out, CPosition* start, bool allowUnquoted) {
  out = g_emptyString;
  const bool outerNoComments = noComments;
  const bool blank = lineFeedsAreBlank;
  setLineFeedFlags(false);
  uint32_t quote = '"';
  for (int32_t parts = 0;; ++parts) {
    atLineStart = true;
    // Between parts.
    for (;;) {
      uint32_t c;
      if (CError* e = readChar(c)) return ZEL_PASS_ERROR(e, g_emptyString);
      if ((c == '"' || c == '\'') && (parts == 0 || c == quote)) {
        quote = c;
        if (parts == 0 && start) *start = here();
        noComments = true;
        break;
      }
      if (parts == 0) {
        if (!allowUnquoted)
          return errorAt("@zelstr_CTextReader_parseStr_StringStartExpected String's starting quote expected (file "
                         "'%1', line %2, pos %3).",
                         here());
        pushBack(c);
        setLineFeedFlags(blank);
        if (CError* e = parseWord(out, start)) return ZEL_PASS_ERROR(e, g_emptyString);
        return nullptr;
      }
      if (c == kLineFeed && blank) continue;
      pushBack(c);
      setLineFeedFlags(blank);
      return nullptr;
    }
    // Inside quotes.
    for (;;) {
      uint32_t c;
      if (CError* e = readChar(c)) return ZEL_PASS_ERROR(e, g_emptyString);
      if (c == quote && !escaped) {
        noComments = outerNoComments;
        break;
      }
      if (c == 0)
        return errorAt("@zelstr_CTextReader_parseStr_PrematureEOF Premature end of file when reading string (file "
                       "'%1', line %2, pos %3).",
                       here());
      if (c == kLineFeed && !escaped)
        return errorAt("@zelstr_CTextReader_parseStr_UnfinishedLine Unfinished line when reading string (file '%1', "
                       "line %2, pos %3).",
                       here());
      out.appendCodePoint(c);
    }
  }
}

CError* CTextReader::parseWord(CString& out, CPosition* start) {
  out = g_emptyString;
  const bool blank = lineFeedsAreBlank;
  setLineFeedFlags(false);
  for (bool isFirst = true;; isFirst = false) {
    uint32_t c;
    if (CError* e = readChar(c)) return ZEL_PASS_ERROR(e, g_emptyString);
    if (isFirst && start) *start = here();
    if (c == 0 || c == kLineFeed) break;
    if (isDigit(c) || isLetter(c) || c == '-' || c == '_') {
      out.appendCodePoint(c);
      continue;
    }
    pushBack(c);
    break;
  }
  setLineFeedFlags(blank);
  return nullptr;
}

} // namespace zel
