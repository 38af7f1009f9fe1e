// The Steel Panthers header fix: measuring an image from its coded lines alone, what Show
// computes, and writing a header in place.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "byte_source.h"
#include "shp_load.h"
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
  Status status;       // not ok: "Could not open file %s" with ShpFileName
  bool shown = false;  // false when refused ("No image #N" reported)
  SpHeaderValues oldValues{};
  SpHeaderValues newValues{};
  int32_t width = 0;   // SpScanWidth
  int32_t height = 0;  // SpScanLines
};

// Show without the window: reports "No image #N" (also for a number outside 1..count),
// "#N SP Icon" and "cols C, lines L"; fills CurHeader, CurPal, ShpFrame and the scan results.
SpShowOutcome SpShow(WorkingState& state, int number, bool useFullPal, const ReportSink& report);

// SpShow reading the loaded file's bytes from `in`, for one image of many: ShpFrame is cleared
// through `session` (only where the images shown before may have written it) and what this one
// reached is noted there; the same frame, palette, scan results and report lines.
SpShowOutcome SpShow(WorkingState& state, ByteSource& in, int number, bool useFullPal,
                     const ReportSink& report, ShowSession& session);

// The New Left and Right (or Top and Bottom) after a click on a guide's up-down. Column:
// raising moves Left and Right down by one while Right is above 0, lowering moves them up by
// one while Left is below 0. Line: raising moves Top and Bottom up by one, lowering down by one.
struct GuidePair {
  int64_t first = 0;  // Left or Top
  int64_t last = 0;   // Right or Bottom
};
GuidePair StepColumnGuide(GuidePair leftRight, bool raised);
GuidePair StepRowGuide(GuidePair topBottom, bool raised);

// The lowest and highest value a 16-bit header field takes: -1 and 65535 both give the two bytes
// of all ones, so either reading of the field can be typed.
inline constexpr int64_t kSpField16Min = -32768;
inline constexpr int64_t kSpField16Max = 65535;

// Refuses a value that its field cannot hold: the four 16-bit fields (X Size, Y Size, X Offs,
// Y Offs) take kSpField16Min..kSpField16Max, the four 32-bit fields any 32-bit value. The
// message names the field ("X Size"), the value and the range.
Status CheckSpHeaderValues(const SpHeaderValues& values);

// Writes the 24 header bytes of image `number` of ShpFileName over its old header: four 16-bit
// fields and four 32-bit fields. The file changes whole or not at all. A value its field cannot
// hold (CheckSpHeaderValues), a number outside 1..count ("No image #N"), a file that changed
// since it was loaded, or a header that does not lie whole in the file behind its table, is
// refused and nothing is written; a failed write is reported. The loaded file's stamp follows
// the write.
Status WriteSpHeader(WorkingState& state, int number, const SpHeaderValues& values);

}  // namespace kestrup
