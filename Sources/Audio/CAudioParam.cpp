#include "Audio/CAudioParam.h"

namespace zel {

CAudioParam::~CAudioParam() = default;

} // namespace zel
