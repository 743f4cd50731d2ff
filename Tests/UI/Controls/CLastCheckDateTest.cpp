// The last-check date: what shows before and after a check, the stored text
// and the template, and the version-check page reaching the opener.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Core/CAppData.h"
#include "Platform/CChildProcess.h"
#include "Support/AppDataFolders.h"
#include "Support/ControlBed.h"
#include "Support/DataSetLoad.h"
#include "Support/ObjectTree.h"
#include "Support/StubPrograms.h"
#include "UI/Controls/CLastCheckDate.h"

namespace zel {
namespace {

using test::takeAllLines;

// 2026-12-03 12:00 UTC: the 3rd in every time zone within 11 hours of UTC.
std::time_t decemberThird() { return 1796299200; }

struct SDateRig {
  SDateRig() { CLastCheckDate::clock = &decemberThird; }
  ~SDateRig() { CLastCheckDate::clock = oldClock; }

  // A date view with that title (set up at creation), with or without an
  // opener child; the reference finds the child at its first use.
  CLastCheckDate* add(const char* title, bool withOpener = true) {
    auto* view = bed.add<CLastCheckDate>("ui:last-check-date", "last-check", {{"title", title}});
    if (withOpener) {
      CAttrMap attributes;
      attributes.findOrInsert("url")->value.setFromText("https://example.com/check?v=1.0&p=QXR x");
      CObject* opener = nullptr;
      EXPECT_EQ(takeAllLines(view->createChild(&opener, CString("ui:url-opener"), CString("url-opener"), false,
                                               &attributes)),
                "");
    }
    return view;
  }
  std::string check(CLastCheckDate* view) {
    const std::string error = takeAllLines(view->runEvent(CString("check")));
    bed.editor.loop().runPending();
    EXPECT_TRUE(test::runUntil(bed.editor.loop(), [] { return CChildProcess::watchedCount() == 0; }));
    return error;
  }
  static std::string title(CLastCheckDate* view) { return test::text(view->getAttrString("title")); }
  std::string stored() { return test::text(folders.local().readString(CString("last-check-date"), CString())); }

  std::time_t (*oldClock)() = CLastCheckDate::clock;
  test::AppDataFolders folders;
  bool stores = (folders.local(), true);
  test::StubPrograms stubs;
  test::ControlBed bed;
};

TEST(CLastCheckDate, ChecksStampTheDateIntoTheTemplate) {
  SDateRig rig;
  rig.stubs.add("xdg-open");
  CLastCheckDate* view = rig.add("(last checked on %date%)");
  EXPECT_EQ(SDateRig::title(view), "");
  EXPECT_EQ(rig.check(view), "");
  EXPECT_EQ(rig.stored(), "Dec 3, 2026");
  EXPECT_EQ(SDateRig::title(view), "(last checked on Dec 3, 2026)");
  EXPECT_EQ(rig.stubs.argsOf("xdg-open"), std::vector<std::string>{"https://example.com/check?v=1.0&p=QXR%20x"});
  EXPECT_EQ(rig.check(view), "");
  EXPECT_EQ(rig.stored(), "Dec 3, 2026");
  view->release();

  // A later view reads the stored date; each "%date%" is replaced once.
  view = rig.add("%date% / %date%%date", false);
  EXPECT_EQ(SDateRig::title(view), "Dec 3, 2026 / Dec 3, 2026%date");
}

TEST(CLastCheckDate, StoredTextShowsAsStoredAndNoOpenerStampsNothing) {
  SDateRig rig;
  ASSERT_EQ(takeAllLines(rig.folders.local().writeString(CString("last-check-date"), CString("{x}"), nullptr)), "");
  CLastCheckDate* view = rig.add("on %date%", false);
  EXPECT_EQ(SDateRig::title(view), "on {x}");
  EXPECT_EQ(rig.check(view), "");
  EXPECT_EQ(rig.stored(), "{x}");
  EXPECT_EQ(SDateRig::title(view), "on {x}");
}

// Without an address to open there is nothing to check: the row the view
// stands in, with its check button, is hidden; with one it shows.
TEST(CLastCheckDate, NoAddressHidesItsRow) {
  for (const char* url : {"", "https://www.example.org"}) {
    SCOPED_TRACE(url);
    SDateRig rig;
    CView* row = rig.bed.add<CView>("ui:view", "row");
    ASSERT_NE(row, nullptr);
    const std::string xml = std::string("<data-set><ui:last-check-date name='last-check' title='on %date%'>") +
                            "<ui:url-opener name='url-opener' url='" + url + "'/></ui:last-check-date></data-set>";
    ASSERT_EQ(takeAllLines(test::loadBytes(row, test::compileText(xml), false, 0)), "");
    ASSERT_NE(row->findObject(CString(".last-check")), nullptr);
    EXPECT_EQ(row->getAttrBool("is-hidden"), *url == 0);
  }
}

TEST(CLastCheckDate, DateTextHasNoLeadingZeroAndEnglishMonths) {
  const struct {
    std::time_t when;
    const char* text;
  } cases[] = {{1796299200, "Dec 3, 2026"}, {1767268800, "Jan 1, 2026"}, {1784462400, "Jul 19, 2026"}};
  for (const auto& c : cases) EXPECT_EQ(test::text(CLastCheckDate::dateText(c.when)), c.text) << c.when;
}

} // namespace
} // namespace zel
