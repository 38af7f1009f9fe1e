// Writing a new shp file with one image replaced by, or with one image appended from, the
// converted image record. The output is a new file put in place of the old one only once it is
// complete, so it may be the loaded file itself; the loaded file is locked against other
// Kestrup writers from the first byte read to the last written, and a loaded file that changed
// since its tables were read is refused.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "status.h"
#include "working_state.h"

namespace kestrup {

struct RewritePaths {
  std::string loaded;   // the loaded shp file (ShpFileName)
  std::string record;   // the converted image record (NewImagePath)
  std::string scratch;  // empty: the old bytes are read from the loaded file in one pass; else a
                        // scratch copy of it made first and read from (TempShpPath)
  std::string output;   // the new file (OutShpName)
};

// The paths the GUI uses: ShpFileName, NewImagePath, TempShpPath, OutShpName.
RewritePaths PathsFromState(const WorkingState& state);

// The image offset of the first entry after image m (1-based) whose image offset is greater than
// I[m]; nullopt when no entry up to the image count has one.
std::optional<int32_t> NextImageOffset(const WorkingState& state, int m);

// The end of image number m's old record: the smallest image or palette offset in the table
// greater than I[m], or `fileSize` when there is none.
int64_t OldRecordEnd(const WorkingState& state, int m, int64_t fileSize);

// What replacing image `number` does to a loaded file of `fileSize` bytes with a record of
// `newLength` bytes.
struct ReplacePlan {
  int64_t oldLength = 0;    // bytes from I[number] that the new record takes the place of
  int64_t lengthDelta = 0;  // newLength - oldLength: the shift of every offset behind the image
};

// Checks that image `number` can be replaced (1..count, a table ascending up to it, a record
// inside the file behind the table, offsets that stay 32-bit) and fills NewImageOffsets and
// NewPaletteOffsets. On failure the message says why and nothing may be written.
Status PlanReplacement(WorkingState& state, int number, int64_t newLength, int64_t fileSize,
                       bool useOldHeader, ReplacePlan* plan);

// Replaces image `number` (1..count) of the loaded file, using the tables in `state`, which must
// still describe it (else "File %s has changed since it was loaded; ..."). With `useOldHeader`
// the image keeps its old 24-byte header. When the output is the loaded file, the in-memory
// tables are refreshed from the new table.
Status ReplaceImage(WorkingState& state, int number, const RewritePaths& paths, bool useOldHeader);

// The same with the new record given as its bytes (a picture converted in memory), so that no
// file holds it; `paths.record` then only names it in messages.
Status ReplaceImage(WorkingState& state, int number, const RewritePaths& paths, bool useOldHeader,
                    const std::vector<uint8_t>& record);

// Appends the record as one more image, reading the count and table from the loaded file, which,
// when it is the file loaded into `state`, must not have changed since. The new entry names
// `paletteOffset` (an offset in the loaded file, or 0 for no block: the palette the record was
// converted for), or without it the block of the image that was last. When the output is the
// loaded file, the in-memory tables are read again from it.
Status AppendImage(WorkingState& state, const RewritePaths& paths,
                   std::optional<int32_t> paletteOffset = std::nullopt);

// The same with the new record given as its bytes; `paths.record` then only names it.
Status AppendImage(WorkingState& state, const RewritePaths& paths,
                   const std::vector<uint8_t>& record,
                   std::optional<int32_t> paletteOffset = std::nullopt);

}  // namespace kestrup
