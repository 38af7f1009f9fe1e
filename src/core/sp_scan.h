// The Steel Panthers header fix: measuring an image from its coded lines alone, what Show
// computes, and writing a header in place.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "byte_source.h"
#include "status.h"
#include "working_state.h"

namespace kestrup {

// Decodes image n's lines (every line from column 0, the first at line 0) into ShpFrame until
// the code byte that lies at image n + 1's offset or the end of the file; sets SpScanWidth and
// SpScanLines. Stores outside the frame are dropped; the counts are still computed.
void ScanSpImage(ByteSource& in, WorkingState& state, int n);

// The eight header values in field order: X Size (LastLine), Y Size (LastCol), X Offs, Y Offs,
// Left, Top, Right, Bottom.
using SpHeaderValues = std::array<int64_t, 8>;

struct SpShowOutcome {
  Status status;        // not ok: "Could not open file %s" with ShpFileName
  bool shown = false;   // false when refused ("No image #N" reported)
  SpHeaderValues oldValues{};
  SpHeaderValues newValues{};
  int32_t width = 0;    // SpScanWidth
  int32_t height = 0;   // SpScanLines
};

// Show without the window: reports "No image #N" (also for a number outside 1..count),
// "#N SP Icon" and "cols C, lines L"; fills CurHeader, CurPal, ShpFrame and the scan results.
SpShowOutcome SpShow(WorkingState& state, int number, bool useFullPal, const ReportSink& report);

// Writes the 24 header bytes of image `number` in place ("r+b"): four 16-bit fields (low 16 bits)
// and four 32-bit fields. A number outside 1..count is refused and nothing is written.
Status WriteSpHeader(const WorkingState& state, int number, const SpHeaderValues& values);

}  // namespace kestrup
