#pragma once
// A bench for text views: the control bed with the synthetic regular font
// loaded as "tvfont" (ascent 10, descent 4; see SyntheticFont.h) and the
// synthetic image set as "is.button", the
// templates "test:textview" (the editor data's defaults, left and top
// aligned, text in "/Panel") and "test:editbox" (a view holding an
// editable "readout"), a probe object that records the events run on it,
// and a dynamic list the test fills.
//
// Tags: "test:tv-probe", "test:tv-dynlist".

#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "Support/ControlBed.h"
#include "UI/CDynListObject.h"
#include "UI/CTextView.h"
#include "UI/CValueList.h"

namespace zel::test {

// Records "<event> <name>=<text> ..." (arguments in key order, without the
// "event-name" and "sender" a listener's forwarding adds) for the events a
// text view runs on other objects or raises on itself.
class TextViewProbe : public CObject {
public:
  static CObject* create() { return createObject<TextViewProbe>(); }
  static void registerHandlers(CClassTable& table);

  [[nodiscard]] CError* record(const char* event, CAttrMap* args);
  std::vector<std::string> lines;

protected:
  ~TextViewProbe() override = default;
};

// A dynamic list of one level (list 0 under the root item), whose items
// may be unavailable and may open list 1.
class TextViewDynList : public CDynListObject {
public:
  static CObject* create() { return createObject<TextViewDynList>(); }
  void getItems(int32_t listId, CStringArray& items) override;
  int32_t getSelectedItem(int32_t listId) override { return listId == 0 ? selected : -1; }
  int32_t getSubListId(int32_t listId, int32_t item) override;
  [[nodiscard]] CError* getItemEventParams(int32_t listId, int32_t item, CTreeMap<CString, CString>& params) override;

  std::vector<std::string> items;
  std::set<int32_t> unavailable;
  // Items of list 0 that open list 1.
  std::set<int32_t> withSubList;
  int32_t selected = -1;
  // getItems calls.
  int32_t fills = 0;

protected:
  ~TextViewDynList() override = default;
};

class TextViewBed : public ControlBed {
public:
  explicit TextViewBed(int32_t width = 200, int32_t height = 100);

  // A "test:textview" (or tag) under parent, placed at r.
  CTextView* view(const char* name, const Attributes& attributes = {}, const CViewAreaRect& r = {0, 0, 100, 60},
                  CView* parent = nullptr, const char* tag = "test:textview");
  // A value list "ui.<name>" holding the items.
  CValueList* valueList(const char* name, const std::vector<std::string>& items, const char* separator = "");
  TextViewProbe* probe(const char* name);
  // Loads the image set "marks" whose range "Remove" is an 8 x 8 glyph, and
  // gives the attributes that make a view's paragraphs removable with it.
  Attributes removableWithMarks();
  TextViewDynList* dynList(const char* name);
  // Lays the view out again (layout update with the area as it is).
  static void relayout(CTextView* view);

  // The stored texts of the paragraphs.
  static std::vector<std::string> texts(CTextView* view);
  // Runs an event with arguments given as name, text pairs.
  static std::string run(CObject* object, const char* event, const Attributes& args = {});
  static void fillArgs(CAttrMap& map, const Attributes& args);
};

} // namespace zel::test
