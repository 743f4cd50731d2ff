#include "AudioCreatorTable.h"

namespace zel {

// Keep the records sorted by tag; registration refuses a duplicate.
const CCreatorRecord g_audioCreatorTable[] = {
    {"", nullptr, nullptr},
};

} // namespace zel
