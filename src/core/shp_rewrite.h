// Writing a new shp file with one image replaced by, or with one image appended from, the
// converted image record. Every old byte comes from a scratch copy of the loaded file, so the
// output may be the loaded file itself; every output is written whole or not at all.
#pragma once

#include <string>

#include "status.h"
#include "working_state.h"

namespace kestrup {

struct RewritePaths {
  std::string loaded;   // the loaded shp file (ShpFileName)
  std::string record;   // the converted image record (NewImagePath)
  std::string scratch;  // the scratch copy (TempShpPath)
  std::string output;   // the new file (OutShpName)
};

// The paths the GUI uses: ShpFileName, NewImagePath, TempShpPath, OutShpName.
RewritePaths PathsFromState(const WorkingState& state);

// The end of image number m's old record: the smallest image or palette offset in the table
// greater than I[m], or `fileSize` when there is none.
int64_t OldRecordEnd(const WorkingState& state, int m, int64_t fileSize);

// Replaces image `number` (1..count) of the loaded file, using the tables in `state`. With
// `useOldHeader` the image keeps its old 24-byte header. When the output is the loaded file, the
// in-memory tables are refreshed from the new table.
Status ReplaceImage(WorkingState& state, int number, const RewritePaths& paths, bool useOldHeader);

// Appends the record as one more image, reading the count and table from the loaded file. When
// the output is the loaded file, the in-memory tables are read again from it.
Status AppendImage(WorkingState& state, const RewritePaths& paths);

}  // namespace kestrup
