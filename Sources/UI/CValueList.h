#pragma once
// "ui:value-list-manual": an ordered list of item texts that selectors,
// menus, control arrays, dynamic lists and text views read by name. Each item
// is kept twice: its title, cut before the last occurrence of the list's
// separator ("separator-char", a whole string), and its full text. The
// items come from an empty item "---" ("add-empty-value"), the paragraph
// children of the list, and what a derived class provides (fillValues),
// limited to "max-capacity" provided items (0: no limit); owners that fill a
// list themselves replace its items with setValues.
//
// "values-changed" is sent whenever the arrays change (a rebuild that yields
// the same items stays silent) and on every setValues; "value-list-ready"
// once, when the children exist.
//
// [main thread] Everything.

#include <cstdint>

#include "Core/CObject.h"
#include "Core/CStringArray.h"

namespace zel {

class CValueList : public CObject {
public:
  CValueList() = default;
  static CObject* create();
  // CObject's table, then the attribute "max-capacity" and the event
  // "update-values".
  static void registerHandlers(CClassTable& table);

  // Reads "add-empty-value", "is-add-manual-items" and "separator-char".
  [[nodiscard]] CError* init() override;
  // The first rebuild, then "value-list-ready".
  [[nodiscard]] CError* initChilds() override;

  [[nodiscard]] virtual CError* attrMaxCapacity(CAttrValue& value);
  [[nodiscard]] virtual CError* onUpdateValues();
  // Appends the items the class provides: the plain list its paragraphs,
  // unless they were put first already.
  [[nodiscard]] virtual CError* fillValues(CStringArray& items);

  // Rebuilds both arrays; a failing fillValues leaves them as they were.
  [[nodiscard]] CError* updateValues();
  // Titles and values become copies of texts, as they are; then
  // "values-changed", always.
  [[nodiscard]] CError* setValues(const CStringArray& texts);

  // Appends the paragraph texts among the children of source: a
  // "ui:textview-p" child gives its "content", then what "content" ("value")
  // and "ui:textview-br" ("[BR]") children before it gathered, then its own
  // children; other tags are not visited.
  static void fillParagraphs(CObject* source, CStringArray& items);

  const CStringArray& getTitles() const { return titles; }
  const CStringArray& getValues() const { return values; }
  int32_t getCount() const { return titles.count; }
  // Leading items the last rebuild added itself (empty and manual items).
  int32_t getFixedCount() const { return fixedCount; }

protected:
  ~CValueList() override = default;
  bool addsEmptyValue() const { return isAddEmptyValue; }
  const CString& getSeparator() const { return separator; }

private:
  int32_t fixedCount = 0;
  bool isAddEmptyValue = false;
  bool isAddManualItems = false;
  int32_t maxCapacity = 0;
  CString separator;
  CStringArray titles;
  CStringArray values;
};

// The empty item of lists.
inline constexpr const char* kEmptyItemText = "---";
// The separator item of lists and the mark of an unavailable item.
inline constexpr const char* kSeparatorItemText = "[IMG=is.button#HR:Action]";
inline constexpr const char* kUnavailableMark = "[N/A]";

// False for the separator item and for texts marked unavailable.
bool isSelectableItemText(const CString& text);
// available false: a selectable text gets the unavailable mark in front;
// available true: a marked text loses it. Other texts come back unchanged.
CString setItemTextAvailable(const CString& text, bool available);

} // namespace zel
