// The checks an image record file passes before it is spliced into a shp file, so that a picture
// or a whole shp file given in its place is refused instead of written as a corrupt image.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "status.h"
#include "working_state.h"

namespace kestrup {

class ByteSource;

// Checks that `in` holds an image record: at least 25 bytes whose coded lines, from byte 24,
// parse as whole codes up to the last byte, which ends an EndOfLine. On success `lines` is the
// number of EndOfLine codes. Failure: "<name> is not an image record: <reason>."
Status CheckImageRecord(ByteSource& in, const std::string& name, int64_t* lines);

// The same for a file ("Could not open file %s." when it does not open).
Status CheckImageRecordFile(const std::string& path, int64_t* lines);

// Checks the record file before replacing image `number` (with `useOldHeader`, also that the old
// header asks for as many lines, Bottom - Top + 1, as the record holds) or, with `number` 0,
// before appending it. `source` names where the record came from in the line-count message
// (empty: "the image record PATH"). On failure the message says why and nothing may be written.
Status CheckRecordForSplice(const WorkingState& state, const std::string& recordPath, int number,
                            bool useOldHeader, const std::string& source = {});

// The same for a record given as its bytes, named `name` in the messages.
Status CheckRecordForSplice(const WorkingState& state, const std::vector<uint8_t>& record,
                            const std::string& name, int number, bool useOldHeader,
                            const std::string& source = {});

}  // namespace kestrup
