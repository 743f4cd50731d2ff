#include "Support/TextViewBed.h"

#include <gtest/gtest.h>

#include "Core/CCreatorTable.h"
#include "Other/CFont.h"
#include "Other/CImageSet.h"
#include "Support/DataSetLoad.h"
#include "Support/ObjectTree.h"
#include "Support/SyntheticFont.h"
#include "UI/CTextWrapper.h"
#include "UI/CViewArea.h"

namespace zel::test {

namespace {

const CCreatorRecord kTextViewCreators[] = {
    {"test:tv-dynlist", &TextViewDynList::create, &CObject::registerHandlers},
    {"test:tv-probe", &TextViewProbe::create, &TextViewProbe::registerHandlers},
    {"", nullptr, nullptr},
};

const char* const kTemplates = R"(<data-set>
  <template name="test:textview" creator="ui:textview" font-name="tvfont" disabled-paragraph-opacity="0.33"
            value-list-manual-tag="ui:value-list-manual" is-read-only="1" text-color="/Panel"
            text-color1="/Panel" text-color2="/Panel" dynamic-list-parent-id="-1"
            text-source-single-value="-1" selected-paragraph="-1" paragraph-click-edit-delay="0.5"
            interval-timer-tag="ui:interval-timer" editbox-popup-tag="test:editbox" editbox-placement="match"
            editbox-readout-placement="overlay" text-alignment="left"
            text-alignment-v="top"/>
  <template name="test:editbox" creator="ui:view">
    <ui:textview name="readout" placement="{readout-placement}" font-name="tvfont" is-read-only="0" title="{title}"
                 paragraph-index="{paragraph-index}" temp-editbox-owner="{temp-editbox-owner}"/>
  </template>
</data-set>)";

} // namespace

void TextViewProbe::registerHandlers(CClassTable& table) {
  CObject::registerHandlers(table);
  table.setEventHandler("popup-result", CArgsEventHandler([](CObject* o, CAttrMap& a) {
                          return static_cast<TextViewProbe*>(o)->record("popup-result", &a);
                        }));
  table.setEventHandler("change-key-focus", CArgsEventHandler([](CObject* o, CAttrMap& a) {
                          return static_cast<TextViewProbe*>(o)->record("change-key-focus", &a);
                        }));
  table.setEventHandler("popup-toggle", CArgsEventHandler([](CObject* o, CAttrMap& a) {
                          return static_cast<TextViewProbe*>(o)->record("popup-toggle", &a);
                        }));
  table.setEventHandler("key-press", CArgsEventHandler([](CObject* o, CAttrMap& a) {
                          return static_cast<TextViewProbe*>(o)->record("key-press", &a);
                        }));
  table.setEventHandler("reset-auto-click", CPlainEventHandler([](CObject* o) {
                          return static_cast<TextViewProbe*>(o)->record("reset-auto-click", nullptr);
                        }));
  table.setEventHandler("close-window", CPlainEventHandler([](CObject* o) {
                          return static_cast<TextViewProbe*>(o)->record("close-window", nullptr);
                        }));
  table.setEventHandler("focus-lost", CPlainEventHandler([](CObject* o) {
                          return static_cast<TextViewProbe*>(o)->record("focus-lost", nullptr);
                        }));
  table.setEventHandler("rename-check", CPlainEventHandler([](CObject* o) {
                          return static_cast<TextViewProbe*>(o)->record("rename-check", nullptr);
                        }));
}

CError* TextViewProbe::record(const char* event, CAttrMap* args) {
  std::string line = event;
  if (args)
    for (auto* node = args->first(); node; node = args->next(node))
      // What a listener's forwarding adds is left out.
      if (!node->key.equals("event-name") && !node->key.equals("sender"))
        line += " " + text(node->key) + "=" + text(node->value.getString());
  lines.push_back(line);
  return nullptr;
}

void TextViewDynList::getItems(int32_t listId, CStringArray& items_) {
  ++fills;
  if (listId == 1) {
    items_.add("sub");
    return;
  }
  for (size_t i = 0; i < items.size(); ++i) {
    items_.add(items[i].c_str());
    // As the product's sources do: a state only for an unavailable item.
    if (unavailable.count(int32_t(i)) > 0) writeItemState(listId, int32_t(i)).unavailable = true;
  }
}

int32_t TextViewDynList::getSubListId(int32_t listId, int32_t item) {
  if (listId == -1) return 0;
  return listId == 0 && withSubList.count(item) ? 1 : -1;
}

CError* TextViewDynList::getItemEventParams(int32_t, int32_t item, CTreeMap<CString, CString>& params) {
  params.clear();
  params.findOrInsert(CString("item-param"))->value = CString::fromInt(item);
  return nullptr;
}

TextViewBed::TextViewBed(int32_t width, int32_t height) : ControlBed(width, height) {
  registerOnce(kTextViewCreators);
  registerSyntheticButtonSet();
  EXPECT_EQ(takeAllLines(loadBytes(editor.root(),
                                   compileText("<data-set><core:object name='is'><imageset name='button' "
                                               "file='synthetic:is.button'/></core:object></data-set>"),
                                   false, 0)),
            "");
  CFont* font = makeSyntheticFont(SyntheticStyle::regular);
  loadFont("tvfont", *font);
  delete font;
  EXPECT_EQ(takeAllLines(loadBytes(editor.root(), compileText(kTemplates), false, 0)), "");
}

CTextView* TextViewBed::view(const char* name, const Attributes& attributes, const CViewAreaRect& r, CView* parent,
                             const char* tag) {
  CTextView* v = add<CTextView>(tag, name, attributes, parent);
  if (v) place(v, r);
  return v;
}

CValueList* TextViewBed::valueList(const char* name, const std::vector<std::string>& items, const char* separator) {
  CAttrMap pending;
  pending.findOrInsert(CString("separator-char"))->value.setFromText(separator);
  CValueList* list = nullptr;
  EXPECT_EQ(takeAllLines(editor.root()->findObject(CString("ui"))->createChild(&list, CString("ui:value-list-manual"),
                                                                                 CString(name), false, &pending)),
            "");
  CStringArray texts;
  for (const std::string& item : items) texts.add(item.c_str());
  EXPECT_EQ(takeAllLines(list->setValues(texts)), "");
  return list;
}

TextViewProbe* TextViewBed::probe(const char* name) {
  TextViewProbe* p = nullptr;
  EXPECT_EQ(takeAllLines(editor.root()->findObject(CString("ui"))->createChild(&p, CString("test:tv-probe"),
                                                                                 CString(name), false, nullptr)),
            "");
  return p;
}

Attributes TextViewBed::removableWithMarks() {
  CImageSet marks;
  marks.setImage(0, syntheticImage(8, 8, 1.0, 0.0));
  marks.ranges.findOrInsert(CString("Remove"))->value = {0, 0};
  loadImageSet("marks", marks);
  return {{"is-paragraph-removable", "1"}, {"remove-paragraph-image-set", "marks"}, {"remove-paragraph-glyph", "Remove"}};
}

TextViewDynList* TextViewBed::dynList(const char* name) {
  TextViewDynList* list = nullptr;
  EXPECT_EQ(takeAllLines(editor.root()->findObject(CString("ui"))->createChild(&list, CString("test:tv-dynlist"),
                                                                                 CString(name), false, nullptr)),
            "");
  return list;
}

void TextViewBed::relayout(CTextView* view) {
  const CViewAreaRect r = view->viewArea->totalRect;
  EXPECT_EQ(takeAllLines(view->handleViewAreaUpdate(r, view->viewArea->clipRect)), "");
}

std::vector<std::string> TextViewBed::texts(CTextView* view) {
  std::vector<std::string> out;
  for (int32_t i = 0; i < view->textModel->getParagraphCount(); ++i)
    out.push_back(text(view->textModel->getParagraph(i).givenText));
  return out;
}

void TextViewBed::fillArgs(CAttrMap& map, const Attributes& args) {
  for (const auto& [k, v] : args) map.findOrInsert(CString(k))->value.setFromText(v.c_str());
}

std::string TextViewBed::run(CObject* object, const char* event, const Attributes& args) {
  CAttrMap map;
  fillArgs(map, args);
  return takeAllLines(object->runEvent(CString(event), map));
}

} // namespace zel::test
