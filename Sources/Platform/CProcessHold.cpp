#include "Platform/CProcessHold.h"

namespace zel {

constinit std::atomic<int64_t> CProcessHold::s_count{0};

} // namespace zel
