#pragma once
// Reads a text file of the framework's free-format syntax: C-style comments,
// backslash escapes, identifiers and quoted strings. The whole file is loaded
// at once and decoded in place, character by character, in one of four
// encodings; every error names the file, line and column of the offending
// character.
//
// Three levels: fetchChar (decoded characters with line bookkeeping; blanks
// at the start of a line are skipped), readChar (comments removed, escapes
// resolved) and the token readers parseId, parseStr and parseWord.
//
// Line feeds: with the settings of open, fetchChar never returns a line feed
// (it acts as a blank). The token readers clear both line-feed flags while
// they run, so that a line feed ends a token or is an error there, and put
// them back afterwards. A caller that reads lines clears both flags after
// open and then receives every line feed.
//
// Tab stops are every 4 columns; a carriage return is skipped but counts as a
// column. A character 0 in the data ends the text. After a token reader
// fails, its flags are not restored: stop reading after an error.
//
// No lock: all members run on [any thread] for a reader that thread owns.

#include <cstdint>

#include "Core/CArray.h"
#include "Core/CByteBuffer.h"
#include "Core/CCheckedObject.h"
#include "Core/CError.h"
#include "Core/CString.h"

namespace zel {

class CFileReader;

class CTextReader : public CCheckedObject {
public:
  // The encodings of open; any other value reads 16-bit units.
  enum : uint32_t {
    kUTF8 = 0,
    kUTF16 = 1,  // 2 bytes in native order per character; pairs are not joined
    kUTF32 = 2,  // 4 bytes in native order per character
    kLatin1 = 3, // one byte per character
  };

  // Where a token starts; names the reader's fileName.
  struct CPosition {
    uint32_t line = 0;
    uint32_t pos = 0;
    const CString* fileName = nullptr;
  };

  CTextReader() = default;
  virtual ~CTextReader() = default;
  CTextReader(const CTextReader&) = delete;
  CTextReader& operator=(const CTextReader&) = delete;

  // Loads the whole file from its start and decodes it with encoding;
  // noComments makes '/' an ordinary character. Errors of the reader are
  // passed on, and leave this reader empty.
  [[nodiscard]] CError* open(CFileReader& reader, bool noComments, uint32_t encoding);

  // The next character after line bookkeeping; 0 at the end.
  uint32_t fetchChar();
  // The next character with comments removed and escapes resolved; out 0 at
  // the end. "//$" starts a special comment, handed to handleSpecialComment.
  [[nodiscard]] CError* readChar(uint32_t& out);
  // An identifier: leading blanks skipped, then letters, '_', digits (not
  // first) and the caller's extra1 and extra2 (non-zero). start receives the
  // first character's position when given.
  [[nodiscard]] CError* parseId(CString& out, CPosition* start, uint32_t extra1, uint32_t extra2);
  // One string of one or more quoted parts in the same quote character (" or
  // '), blanks and line breaks allowed between parts. With allowUnquoted an
  // unquoted word (parseWord) is taken as well.
  [[nodiscard]] CError* parseStr(CString& out, CPosition* start, bool allowUnquoted);
  // Letters, digits, '-' and '_' up to any other character; a line feed ends
  // the word and is consumed. An empty word is no error.
  [[nodiscard]] CError* parseWord(CString& out, CPosition* start);

  // Called by readChar after "//$"; comments are not recognised meanwhile.
  // This one skips to the end of the line (the line feed included).
  [[nodiscard]] virtual CError* handleSpecialComment();

  // Gives a character back; the next fetch returns it with its position.
  void pushBack(uint32_t c);

  // The position of the character last fetched.
  uint32_t getLine() const { return line; }
  uint32_t getPos() const { return pos; }
  const CString& getFileName() const { return fileName; }
  // The last readChar result came from a backslash escape.
  bool wasEscaped() const { return escaped; }
  // The character last fetched is the first after a line feed (or the first
  // of the text).
  bool isAfterNewline() const { return currentAfterNewline; }

  // The next line feed is not returned by fetchChar.
  bool swallowNextLineFeed = true;
  // The value swallowNextLineFeed takes after each line feed.
  bool lineFeedsAreBlank = true;

private:
  struct CPushed {
    uint32_t c;
    uint32_t line;
    uint32_t pos;
    bool afterNewline;
  };

  uint32_t fromUTF8();
  uint32_t fromUTF16();
  uint32_t fromUTF32();
  uint32_t fromLatin1();
  // The decoded character, or 0 at the end; a decoded 0 ends the text for good.
  uint32_t endAt(uint32_t c);

  [[nodiscard]] CError* skipCommentBlock(const CPosition& at);
  // digits 4 or 8: exactly that many; -1: one or more. A value of 0 or above
  // 10FFFF is refused like a malformed escape.
  [[nodiscard]] CError* readHex(int32_t digits, uint32_t& out, const CPosition& at);
  CPosition here() const { return {line, pos, &fileName}; }
  void setLineFeedFlags(bool value) { swallowNextLineFeed = lineFeedsAreBlank = value; }
  // An error of this unit at a position: "(file '%1', line %2, pos %3)".
  [[nodiscard]] CError* errorAt(const char* message, const CPosition& at) const;

  bool atLineStart = true;
  bool noComments = false;
  bool currentAfterNewline = true;
  CString fileName;
  uint32_t (CTextReader::*charSource)() = &CTextReader::fromUTF8;
  CByteBuffer data;
  const uint8_t* cursor = nullptr;
  int32_t remaining = 0;
  uint32_t line = 1;
  uint32_t pos = 0;
  bool newlinePending = false;
  bool afterNewline = true;
  bool inSpecialComment = false;
  bool escaped = false;
  CArray<CPushed> pushback;
};

} // namespace zel
