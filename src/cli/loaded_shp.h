// Steps that the commands working on one loaded shp file share: loading it without its report
// lines, and refusing an image number the file does not hold.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "cli_common.h"

namespace kestrup::cli {

// Loads SHP without reporting its lines, unless the file is refused: then they explain why.
// Returns the exit status when the command must end here.
std::optional<int> LoadQuietly(Context& ctx, const std::string& path);

// The same for a command that needs only the tables, not the largest frame (LoadShpTables).
std::optional<int> LoadTablesQuietly(Context& ctx, const std::string& path);

// Prints "No image #N" and returns exit status 1 when N is not 1 to the image count.
std::optional<int> RefuseMissingImage(Context& ctx, int32_t number);

}  // namespace kestrup::cli
