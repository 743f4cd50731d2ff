#pragma once
// "ui:url-opener": opens its attribute "url" in the user's browser or mail
// program on "open-url". The address is handed to the window system's
// openUrl as one argument, never through a shell: blanks become "%20", and
// only http, https and mailto addresses are opened. A refused address or an
// opener that cannot be started is an error.
//
// [main thread] Everything.

#include "Core/CObject.h"

namespace zel {

class CURLOpener : public CObject {
public:
  static CObject* create();
  // The plain object's handlers and "open-url".
  static void registerHandlers(CClassTable& table);

  [[nodiscard]] virtual CError* onOpenUrl();

protected:
  ~CURLOpener() override = default;
};

} // namespace zel
