// Shp files with the parts that a folder round trip must keep: partial, shared and absent palette
// blocks, a record shared by two images, negative Left and Top, a frame larger than its box, an
// image outside the viewer's window and one whose codes reach past its box.
#pragma once

#include <cstdint>
#include <vector>

#include "core/working_state.h"
#include "support/fixtures.h"

namespace kestrup::testing {

// The coded lines of `lines` (palette indices, 255 transparent), one line each: skips for 255,
// runs for three or more equal indices, literals otherwise.
Bytes CodeLines(const std::vector<std::vector<uint8_t>>& lines);

// The varied file, 8 images:
//  1: 6 x 4, box 1..4 x 0..3, no block (full palette), runs and literals, a run of index 255
//  2: 5 x 3, its own block listing 5 and 9 (index 7 is used but not listed, so it shows black)
//  3: 5 x 3, the block of image 2
//  4: 8 x 5 frame, Left -2, Top -1 (shown shifted)
//  5: 20 x 10 frame, box 3..5 x 2..4, XOffs 7 and YOffs -3
//  6: Left 700: outside the viewer's window, no picture
//  7: the record of image 1 (same image offset)
//  8: 6 x 2 frame whose first line codes two pixels past Right
// The shared block lies right behind the table, ahead of every record.
Bytes VariedSpriteFile();

// One image as the viewer shows it ("Show Image #" without "Use Full Pal").
struct ShownImage {
  bool shown = false;  // false when the viewer refuses it
  ShpImageHeader header;
  Bytes indices;      // the frame over the export's size, rows top-down
  Palette palette{};  // CurPal as the viewer chose it
};

// Every image of a shp file, decoded by the viewer's own code.
std::vector<ShownImage> ShowAll(const Bytes& file);

}  // namespace kestrup::testing
