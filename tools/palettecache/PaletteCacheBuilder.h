#pragma once
// The palette cache the product ships: the user interface's palette is
// loaded on its own, every colour made ready and recomputed once, and the
// palette's own saveCache writes the item into a local settings store made
// in a work folder. What the store wrote is the embedded default
// "AppDataLocal_ui-palette-cache", so that a first start draws the product's
// colours without building a ramp. The same run can write the palette's
// record for the shared palette parameter's embedded default.
//
// The palette and colour creators are registered here, so the builder links
// below the product library that embeds its output.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zel::tools {

// The local store's item holding the palette record the shared palette
// parameter starts from ("AppDataLocal_" + this, embedded).
inline constexpr const char* kDefaultRecordItem = "uicolor-palette";

// The store's item file for the palette of the user-interface text (one
// "ui:dynamic-palette" under an object named "ui"); with defaultRecord,
// also the item file of the palette's record of its colours as they stand.
// workFolder must be an empty folder; the store's files are left in it.
// Throws ToolError.
std::vector<std::uint8_t> buildPaletteCache(std::string_view userInterfaceText, const std::string& workFolder,
                                            std::vector<std::uint8_t>* defaultRecord = nullptr);

} // namespace zel::tools
