#include "UI/Controls/CLastCheckDate.h"

#include <cstdio>

#include "Core/CAppData.h"
#include "Core/CAppDataLocal.h"
#include "UI/CURLOpener.h"

namespace zel {

namespace {

const CString kItemName("last-check-date");

std::time_t systemTime() { return std::time(nullptr); }

} // namespace

std::time_t (*CLastCheckDate::clock)() = &systemTime;

CObject* CLastCheckDate::create() { return createObject<CLastCheckDate>(); }

void CLastCheckDate::registerHandlers(CClassTable& table) {
  CTextView::registerHandlers(table);
  ZEL_EVENT_HANDLER(table, "check", CLastCheckDate, onCheck);
}

CError* CLastCheckDate::initChilds() {
  if (CError* e = CTextView::initChilds()) return ZEL_PASS_ERROR(e, getFullName());
  urlOpener.init(this, CString(".url-opener"));
  urlOpener.required = true;
  titleTemplate = getAttrString("title");
  date = g_appDataLocal ? g_appDataLocal->readString(kItemName, CString()) : CString();
  if (CError* e = updateTitle()) return ZEL_PASS_ERROR(e, getFullName());
  // Without an address there is nothing to check: the row it stands in,
  // with the check button, is hidden.
  CURLOpener* opener = urlOpener.resolve();
  if ((!opener || opener->getAttrString("url").trim().isEmpty()) && parentCView)
    if (CError* e = parentCView->setAttrInt(CString("is-hidden"), 1, 1)) return ZEL_PASS_ERROR(e, getFullName());
  return nullptr;
}

CError* CLastCheckDate::updateTitle() {
  CString title;
  if (!date.isEmpty()) {
    title = titleTemplate;
    const CString key("%date%");
    // Continue after each inserted date, so a date is never replaced again.
    for (int32_t at = title.find(key, 0); at >= 0; at = title.find(key, at + date.getLength()))
      title.replace(at, key.getLength(), date);
  }
  if (CError* e = setAttrString(CString("title"), title, 1)) return ZEL_PASS_ERROR(e, getFullName());
  return nullptr;
}

CString CLastCheckDate::dateText(std::time_t when) {
  static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  std::tm local{};
  if (!localtime_r(&when, &local) || local.tm_mon < 0 || local.tm_mon > 11) return CString();
  char text[64];
  std::snprintf(text, sizeof text, "%s %d, %lld", kMonths[local.tm_mon], local.tm_mday,
                static_cast<long long>(local.tm_year) + 1900);
  return CString(text);
}

CError* CLastCheckDate::onCheck() {
  CURLOpener* opener = urlOpener.resolve();
  if (!opener) return nullptr;
  CAttrMap args;
  opener->postToBridge(getFullName(), CString("open-url"), args);
  const CString today = dateText(clock());
  if (!today.isEmpty()) {
    date = today;
    if (g_appDataLocal)
      if (CError* e = g_appDataLocal->writeString(kItemName, date, this)) return ZEL_PASS_ERROR(e, getFullName());
  }
  if (CError* e = updateTitle()) return ZEL_PASS_ERROR(e, getFullName());
  return nullptr;
}

} // namespace zel
