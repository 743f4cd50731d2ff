#pragma once
// One paragraph of a text model: its stored text (mark-up included) and the
// lines the layout made of it.
//
// [main thread] Owned by its model.

#include "Core/CArray.h"
#include "Core/CCheckedObject.h"
#include "Core/CString.h"
#include "Core/CStringArray.h"

namespace zel {

class CTextLine;

class CTextParagraph : public CCheckedObject {
public:
  CTextParagraph() = default;
  CTextParagraph(const CTextParagraph&) = delete;
  CTextParagraph& operator=(const CTextParagraph&) = delete;
  ~CTextParagraph() { clearLines(); }

  // Deletes the lines and their glyph storage.
  void clearLines();

  // Colour names of the IMG tags met by the last layout, by glyph colour index.
  CStringArray colors;
  // Sum of the heights of its lines.
  double height = 0.0;
  // The text came with the "[N/A]" mark.
  bool unavailable = false;
  CArray<CTextLine*> lines;
  // Top of its first line's slot, below the paragraph spacing that precedes it.
  double y = 0.0;
  // What editing and layout work on: the given text without the "[N/A]"
  // mark, cut to the model's max paragraph length.
  CString text;
  // The text exactly as given.
  CString givenText;
};

} // namespace zel
