// info --json: the loaded file's count, largest frame and every image's offsets and header, as
// JSON for scripts.
#pragma once

#include <string>

#include "cli_common.h"
#include "core/byte_source.h"
#include "core/working_state.h"

namespace kestrup::cli {

// The JSON text for the file loaded into `state`, read from `in`: an object with "file",
// "count", "maxHeight" and "maxWidth" (the largest LastLine and LastCol, as the load reports
// them) and "images", an array in image order of objects with "number", "imageOffset",
// "paletteOffset" and the eight header fields. Leaves CurHeader as the last image's header.
std::string InfoJson(WorkingState& state, ByteSource& in, const std::string& path);

// Loads SHP and prints InfoJson on stdout. A file that cannot be opened or is refused prints
// nothing on stdout: the reason goes to stderr and the exit status is 1. A damaged file is
// described as read, with the load's damage warning on stderr.
int RunInfoJson(Context& ctx, const std::string& path);

}  // namespace kestrup::cli
