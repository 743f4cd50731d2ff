#pragma once
// "ui:last-check-date": a text view telling when the user last asked for the
// version-check page. "check" posts "open-url" to the url opener (the child
// "url-opener") and then stamps today's local date, kept in the product's
// own application data store as "last-check-date" and shown through the
// "title" taken at set-up, every "%date%" replaced. With no opener nothing
// is posted and nothing is stamped. Nothing shows before the first check.
// With no opener or an empty address, the row it stands in (the parent
// view, holding the check button) is hidden.
//
// The date is the month's English abbreviation, the day and the year
// ("Dec 3, 2026"), built without locale or shared buffer from `clock`.
//
// [main thread] Everything.

#include <ctime>

#include "Core/CString.h"
#include "Core/CTarget.h"
#include "UI/CTextView.h"

namespace zel {

class CURLOpener;

class CLastCheckDate : public CTextView {
public:
  CLastCheckDate() = default;

  static CObject* create();
  // The text view's table, then "check".
  static void registerHandlers(CClassTable& table);

  // The text view's, then the opener reference, the template and the
  // stored date.
  [[nodiscard]] CError* initChilds() override;
  [[nodiscard]] virtual CError* onCheck();
  // The template with the date, or empty without a date. The stored date is
  // shown as stored: braces in it are not expanded.
  [[nodiscard]] CError* updateTitle();

  // The local date of a calendar time as "Mon D, YYYY"; empty when the time
  // has no local form.
  static CString dateText(std::time_t when);

  // The calendar clock; tests set their own.
  static std::time_t (*clock)();

  CString date;
  CString titleTemplate;
  CTarget<CURLOpener*> urlOpener;

protected:
  ~CLastCheckDate() override = default;
};

} // namespace zel
