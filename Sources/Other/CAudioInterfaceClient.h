#pragma once
// The parameter-interface client that the editor holds, with the audio facts of its instance.

#include "Other/CParamInterfaceClient.h"

namespace zel {

class CAudioInterfaceClient : public CParamInterfaceClient {
protected:
  ~CAudioInterfaceClient() override = default;
};

} // namespace zel
